#include "settings/SettingsReset.h"

#include "model/Prefs.h"
#include "settings/SettingsHost.h"

namespace marlox::zidodev {

namespace {

// Copies one field of a new install's record into the stored document.
template <class Field>
void restore(Prefs& prefs, Field OrganizePrefs::*field) {
    static const OrganizePrefs defaults;
    prefs.update([&](OrganizePrefs& p) { p.*field = defaults.*field; });
}

}  // namespace

void resetSettingsTab(SettingsView::Tab tab, SettingsHost& host) {
    using Tab = SettingsView::Tab;
    Prefs& prefs = host.prefs();
    const OrganizePrefs defaults;
    switch (tab) {
    case Tab::general:
        restore(prefs, &OrganizePrefs::clockFormat);
        restore(prefs, &OrganizePrefs::autoSourceMatch);
        restore(prefs, &OrganizePrefs::autoSourcePatterns);
        restore(prefs, &OrganizePrefs::autoStartOnCardInsert);
        restore(prefs, &OrganizePrefs::offerEjectAfterZidodev);
        restore(prefs, &OrganizePrefs::offerSafeEraseAfterZidodev);
        restore(prefs, &OrganizePrefs::queueMode);
        host.setQueueStrategy(prefs.data().queueMode);
        restore(prefs, &OrganizePrefs::nativeNotifications);
        restore(prefs, &OrganizePrefs::effectiveDate);
        restore(prefs, &OrganizePrefs::sendCrashReports);
        host.applyCrashReportConsent(prefs.data().sendCrashReports);
        break;
    case Tab::organize:
        restore(prefs, &OrganizePrefs::folderFormat);
        restore(prefs, &OrganizePrefs::renameFormat);
        restore(prefs, &OrganizePrefs::elements);
        restore(prefs, &OrganizePrefs::ignore);
        restore(prefs, &OrganizePrefs::bundleIgnore);
        host.setCounter(1);
        break;
    case Tab::verification:
        restore(prefs, &OrganizePrefs::verifyOverride);
        restore(prefs, &OrganizePrefs::proAlgo);
        restore(prefs, &OrganizePrefs::doubleReadback);
        restore(prefs, &OrganizePrefs::reuseManifest);
        restore(prefs, &OrganizePrefs::writeFingerprints);
        restore(prefs, &OrganizePrefs::writeHashFile);
        restore(prefs, &OrganizePrefs::writeClassicMHL);
        restore(prefs, &OrganizePrefs::writeASCMHL);
        restore(prefs, &OrganizePrefs::alsoLegacyChecksum);
        restore(prefs, &OrganizePrefs::legacyChecksum);
        restore(prefs, &OrganizePrefs::moveSameVolume);
        restore(prefs, &OrganizePrefs::continueExistingFolder);
        restore(prefs, &OrganizePrefs::crossVolumeMove);
        restore(prefs, &OrganizePrefs::sealFormat);
        restore(prefs, &OrganizePrefs::sealChecksum);
        restore(prefs, &OrganizePrefs::sealDirectoryHashes);
        break;
    case Tab::reports:
        restore(prefs, &OrganizePrefs::reportShowLogo);
        restore(prefs, &OrganizePrefs::reportLogoPath);
        restore(prefs, &OrganizePrefs::reportMailRecipients);
        restore(prefs, &OrganizePrefs::reportPageSize);
        restore(prefs, &OrganizePrefs::reportLanguage);
        restore(prefs, &OrganizePrefs::autoTransferReportAfterZidodev);
        restore(prefs, &OrganizePrefs::transferReportFormat);
        restore(prefs, &OrganizePrefs::transferReportLocation);
        restore(prefs, &OrganizePrefs::transferLogEnabled);
        restore(prefs, &OrganizePrefs::transferLogLocation);
        restore(prefs, &OrganizePrefs::autoCameraReportAfterZidodev);
        restore(prefs, &OrganizePrefs::cameraReportFormat);
        restore(prefs, &OrganizePrefs::cameraReportLocation);
        restore(prefs, &OrganizePrefs::cameraReportCustomFolder);
        restore(prefs, &OrganizePrefs::cameraReportNameFormat);
        restore(prefs, &OrganizePrefs::clipAwareness);
        restore(prefs, &OrganizePrefs::autoProxiesAfterZidodev);
        restore(prefs, &OrganizePrefs::proxyCodec);
        restore(prefs, &OrganizePrefs::proxyLongestEdge);
        restore(prefs, &OrganizePrefs::proxyBakeLook);
        host.applyReceiptPlacement();
        break;
    case Tab::automation:
        host.setHTTPAPIEnabled(false);
        restore(prefs, &OrganizePrefs::httpApiPort);
        restore(prefs, &OrganizePrefs::secondaryLogRoot);
        host.applySecondaryLogRoot();
        restore(prefs, &OrganizePrefs::logJSONToDestination);
        if (!host.isDemo()) host.setWritesLogJSONToDestination(prefs.data().logJSONToDestination);
        restore(prefs, &OrganizePrefs::eventScripts);
        break;
    case Tab::disks: restore(prefs, &OrganizePrefs::hiddenDisks); break;
    case Tab::presets: restore(prefs, &OrganizePrefs::presets); break;
    case Tab::account:
        if (prefs.data().remoteDashboard != defaults.remoteDashboard) {
            restore(prefs, &OrganizePrefs::remoteDashboard);
            host.restartStatusHeartbeat();
            host.remoteDashboardChanged();
        }
        if (prefs.data().nearbyStatus != defaults.nearbyStatus) {
            restore(prefs, &OrganizePrefs::nearbyStatus);
            host.refreshNearbyStatus();
        }
        if (prefs.data().shareCatalog != defaults.shareCatalog) host.stopSharingCatalog();
        break;
    }
}

}  // namespace marlox::zidodev
