#pragma once
// A settings record with every field away from its default, fixed ids and dates, so that a
// round trip or a written document shows every key; and a small builder of stored documents.
#include <string>

#include "model/OrganizePrefs.h"

namespace marlox::test {

inline zidodev::OrganizePrefs everyFieldSet() {
    using namespace marlox::zidodev;
    OrganizePrefs p;
    p.folderFormat = "{YYYY}-{MM}-{DD}/{Source Name}";
    p.renameFormat = "{Label}_{Counter}";
    p.elements = {TransferElement{"E1", "Label", "A001", TransferElement::Kind::text, {}, false},
                  TransferElement{"E2", "Unit", "Main", TransferElement::Kind::dropdown, {"Main", "Second"}, true}};
    p.ignore = IgnoreRules{{"thm", ".xml"}, true, {"._"}, true, true};
    p.queueMode = QueueStrategy::singleTransfer;
    p.effectiveDate = EffectiveDatePrefs{1767225600.5, 240};
    p.presets = {Preset("P1", "Day", "{Source Name}", "", {}, IgnoreRules::none, CopyMode::pro, "off")};
    p.proAlgo = HashAlgorithm::md5;
    p.doubleReadback = true;
    p.reuseManifest = false;
    p.writeHashFile = true;
    p.writeClassicMHL = true;
    p.writeASCMHL = false;
    p.writeFingerprints = false;
    p.reportShowLogo = false;
    p.clipAwareness = false;
    p.nativeNotifications = false;
    p.eventScripts.set(EventScriptConfig{"echo done >> /tmp/log", true}, EventName::transferDone);
    p.s3Configs = {S3Config("B1", "Rushes", "eu-central-1", "rushes", "day1/", "AKIAEXAMPLE",
                            std::string("https://s3.example.com"))};
    p.autoSourceMatch = true;
    p.autoSourcePatterns = "A*";
    p.moveSameVolume = true;
    p.alsoLegacyChecksum = true;
    p.legacyChecksum = ChecksumKind::c4;
    p.reportLogoPath = "/home/dit/.local/share/marlox-zidodev/report-logo.png";
    p.recentDestinationFolders = {"/media/dit/RAID/Day01", "/media/dit/T7"};
    p.verifyOverride = VerificationOverride{true, "UNTITLED", CopyMode::verified};
    p.bundleIgnore = "AVCHD<2MB;PRIVATE<1MB";
    p.hiddenDisks = {"Recovery"};
    p.cameraThumbnailCount = 3;
    p.cameraLUTPath = "/luts/show.cube";
    p.cameraLookID = "custom";
    p.cameraLookUserSet = true;
    p.cameraReelLookOverrides = {{"A001", "none"}};
    p.cameraModelLookOverrides = {{"ALEXA 35", "logc4"}};
    p.cameraModelLUTPaths = {{"ALEXA 35", "/luts/a35.cube"}};
    p.cameraProduction = {{"Production", "Night Train"}, {"DOP", "Aino"}};
    p.autoCameraReportAfterZidodev = false;
    p.autoTransferReportAfterZidodev = false;
    p.cameraTablesWithReport = true;
    p.checkMediaAfterZidodev = true;
    p.autoProxiesAfterZidodev = true;
    p.proxyCodec = "hevc";
    p.proxyLongestEdge = 1280;
    p.proxyBakeLook = false;
    p.proxyPresets = {ProxyPreset{"X1", "Dailies", ProxyRecipe{ProxyRecipe::Codec::h264, 1280, true}}};
    p.proxyOutputFolder = "/media/dit/RAID/Proxies";
    p.proxyNameTemplate = "{Source Name}_proxy";
    p.proxyMeasuredRates = {{"h264|1280", ProxyMeasuredRate{3600.5, 1800.25, 12}}};
    p.safeEraseBackupRoots = {"/media/dit/RAID"};
    p.safeEraseVerifyMode = "fingerprint";
    p.fakeFormattedCards = {
        FakeFormattedRecord{"/dev/sdc", "A001", 256'000'000'000, momentFromReferenceDate(790000000.25),
                            SafeErase::CardIdentity{"6A1B-2C3D", "A001", "SD Card", "0x1234", 256'000'000'000, "sdc"}}};
    p.offerEjectAfterZidodev = false;
    p.offerSafeEraseAfterZidodev = true;
    p.autoStartOnCardInsert = true;
    p.cameraReportLocation = "custom";
    p.cameraReportCustomFolder = "/media/dit/RAID/Reports";
    p.cameraReportNameFormat = "{Source Name} report";
    p.transferReportFormat = "both";
    p.transferReportLocation = "documents";
    p.transferLogEnabled = false;
    p.transferLogLocation = "besideMedia";
    p.cameraReportFormat = "html";
    p.reportPageSize = "a4";
    p.clockFormat = "twentyFourHour";
    p.reportLanguage = "de";
    p.httpApiEnabled = true;
    p.httpApiPort = 9000;
    p.httpApiToken = "0123456789abcdef0123456789abcdef";
    p.crossVolumeMove = true;
    p.continueExistingFolder = false;
    p.secondaryLogRoot = "/media/dit/RAID/logs";
    p.logJSONToDestination = true;
    p.workspaces = {SavedWorkspace{"W1", "Stage 4", R"([{"command":"setPreferences"}])"}};
    p.safeEraseOnboardingSeen = true;
    p.sealFormat = "mhl";
    p.sealChecksum = ChecksumKind::sha1;
    p.sealDirectoryHashes = false;
    p.compareByContent = false;
    p.remoteDashboard = false;
    p.nearbyStatus = false;
    p.shareCatalog = true;
    p.catalogPendingDelete = true;
    p.catalogRemovedAt = momentFromReferenceDate(790000100.5);
    p.sendCrashReports = false;
    p.acceptedAgreementVersion = "1.1";
    p.acceptedAgreementDate = momentFromReferenceDate(789000000);
    p.reportMailRecipients = "dit@example.com";
    return p;
}

}  // namespace marlox::test
