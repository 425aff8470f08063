#pragma once
// What the settings window needs of the application model: the settings store, the queue's roll
// counter and strategy, the services a tab's reset re-applies, the selection and volumes the
// previews and the Disks tab read, the file actions of the Presets tab, and what the General,
// Reports and Automation tabs show and do (notifications, crash reports, the interface language,
// the report and log folders, saved workspaces, the quick action, the loopback HTTP API and the
// event hooks). The window talks to nothing else, so the application model, the demo and the
// tests each stand behind it. Main thread only; `changed` and `counterChanged` are emitted there.
// An implementation that waits on the disk, the keyring or a tool does so on a worker and
// announces the result through `changed`.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "automation/EventRecord.h"
#include "model/CopyMode.h"
#include "model/QueueTypes.h"
#include "model/Volume.h"
#include "naming/TransferElement.h"
#include "presets/Preset.h"
#include "text/Language.h"

namespace marlox::zidodev {

class Prefs;

class SettingsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SettingsHost() override = default;

    virtual Prefs& prefs() = 0;
    virtual bool isDemo() const = 0;

    // The queue's roll counter behind {Counter}; setCounter stores any value below 1 as 1.
    virtual std::int64_t counter() const = 0;
    virtual void setCounter(std::int64_t value) = 0;
    virtual void setQueueStrategy(QueueStrategy strategy) = 0;
    virtual void setWritesLogJSONToDestination(bool on) = 0;

    // Dismisses the settings sheet when it is the open one.
    virtual void closeSettings() = 0;
    // While the account holds a sign-in token.
    virtual bool isSignedIn() const = 0;
    // The copy mode chosen in the window.
    virtual CopyMode mode() const = 0;

    // Services mirroring settings, re-applied by a tab's reset.
    virtual void applyCrashReportConsent(bool on) = 0;
    virtual void applyReceiptPlacement() = 0;
    virtual void setHTTPAPIEnabled(bool on) = 0;
    virtual void applySecondaryLogRoot() = 0;
    virtual void restartStatusHeartbeat() = 0;
    virtual void remoteDashboardChanged() = 0;
    virtual void refreshNearbyStatus() = 0;
    virtual void stopSharingCatalog() = 0;

    // An in-app notice of kind actionFailed.
    virtual void notifyActionFailed(const std::string& title, const std::string& body) = 0;

    // Volumes and the selection.
    virtual std::vector<Volume> volumes() const = 0;
    // Selected sources in selection order (the first folder source when no volume is selected).
    virtual std::vector<Volume> selectedSources() const = 0;
    // Paths of the selected destinations that resolve to a volume.
    virtual std::vector<std::string> destinationRoots() const = 0;
    // The label typed for a source, else the card name of the preset claiming it.
    virtual std::optional<std::string> label(const std::string& sourcePath) const = 0;
    // The preset in effect for a source (picked or claiming), if any.
    virtual std::optional<Preset> presetInEffect(const std::string& sourcePath) const = 0;
    // Element values typed in the transfer panel, by element name.
    virtual std::map<std::string, std::string> typedElementValues() const = 0;
    // The production fields' non-blank values (Production, Client, Director, DP, Location).
    virtual std::map<std::string, std::string> productionValues() const = 0;
    // A value for every named settings element: typed, else its default, else its first choice,
    // else "Ziraro" for an element called client, else its own name.
    virtual std::map<std::string, std::string> exampleElementValues() const = 0;
    // That rule over the elements of `elements` and the values typed in the transfer panel.
    static std::map<std::string, std::string> exampleValues(const std::vector<TransferElement>& elements,
                                                            const std::map<std::string, std::string>& typed);
    // Names offered by the Disks tab's menu, and hiding or showing a disk by name.
    virtual std::vector<std::string> mountedDiskNames() const = 0;
    virtual void hideDisk(const std::string& name) = 0;
    virtual void unhideDisk(const std::string& name) = 0;

    // Presets tab file actions: panels, errors as notices.
    virtual void importPreset() = 0;
    virtual void exportPreset(const Preset& preset) = 0;

    // --- General -----------------------------------------------------------------------------------
    // The notification service and the crash reporter; a host without them keeps these defaults,
    // which report nothing and do nothing.
    // Why desktop notifications cannot be shown at all (no notification service); none when they can.
    virtual std::optional<std::string> notificationsUnavailable() const { return std::nullopt; }
    // Why the last notification could not be shown; none when it could.
    virtual std::optional<std::string> notificationProblem() const { return std::nullopt; }
    // Asks once per run whether notifications may be shown; later calls do nothing.
    virtual void requestNotificationPermission() {}
    virtual std::optional<std::string> crashReportLastResult() const { return std::nullopt; }
    virtual bool crashReportLastResultIsProblem() const { return false; }
    virtual bool hasTelemetry() const { return false; }
    virtual void recordInitialConsent(bool enabled) { (void)enabled; }
    virtual void startCrashReportFlush() {}
    // Counts the notifications switch leaving its default.
    virtual void countNotificationsSwitchedOff() {}
    virtual std::optional<Language> languageOverride() const = 0;
    virtual Language deviceLanguage() const = 0;
    virtual bool languageRelaunchNeeded() const = 0;
    virtual void chooseLanguage(std::optional<Language> language) = 0;
    // Opens an address in the default browser.
    virtual void openURL(const std::string& url) = 0;

    // --- Reports -----------------------------------------------------------------------------------
    // Where the custom report logo is kept (the application's data folder).
    virtual std::filesystem::path applicationSupportFolder() const = 0;
    // The shipped default logo as PNG bytes; empty when it cannot be read.
    virtual std::string defaultReportLogoPNG() const = 0;
    // A modal chooser for one existing file or folder; none when the person cancels.
    virtual std::optional<std::string> chooseFile(const std::string& prompt,
                                                  const std::vector<std::string>& patterns) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& message) = 0;
    enum class Sheet { report, proxies };
    // Closes the settings and shows the sheet in their place.
    virtual void openSheet(Sheet sheet) = 0;

    // --- Automation --------------------------------------------------------------------------------
    // Captures the current set-up under the typed name (nothing for a blank name).
    virtual void saveWorkspace(const std::string& typedName) = 0;
    virtual void runWorkspace(const std::string& name, const std::string& actionsJSON) = 0;
    virtual void removeWorkspace(const std::string& id) = 0;
    virtual bool quickActionInstalled() const = 0;
    virtual std::optional<std::string> quickActionError() const = 0;
    // Reads again whether the quick action is installed.
    virtual void refreshQuickAction() = 0;
    virtual void installQuickAction() = 0;
    virtual void removeQuickAction() = 0;
    virtual std::optional<std::string> httpApiError() const = 0;
    // The stored token; a new one is made and stored when there is none.
    virtual std::string ensureHTTPAPIToken() = 0;
    virtual void regenerateHTTPAPIToken() = 0;
    virtual void openDashboard() = 0;
    // Why the API token cannot be kept across launches (no keyring); none when it can.
    virtual std::optional<std::string> tokenKeepingProblem() const = 0;
    // Newest first, at most 20.
    virtual std::vector<EventRecord> recentEvents() const = 0;
    // Fires the event once with sample data and the event's stored command switched on.
    virtual void testEventScript(EventName event) = 0;

signals:
    // Selection, volumes, copy mode, sign-in or a service state a tab shows changed.
    void changed();
    void counterChanged(qint64 counter);
};

}  // namespace marlox::zidodev
