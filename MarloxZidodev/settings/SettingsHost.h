#pragma once
// What the General, Reports and Automation tabs and the preset editor need of the running
// application beyond the settings store: the queue, notifications, crash reports, the interface
// language, the report and log folders, saved workspaces, the quick action, the loopback HTTP
// API and the event hooks. The application implements it over its model; tests and the
// screenshot mode use their own. Everything is called on the main thread; an implementation
// that waits on the disk, the keyring or a tool does so on a worker and announces the result
// through `changed`.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "automation/EventRecord.h"
#include "model/QueueTypes.h"
#include "text/Language.h"

namespace marlox::zidodev {

class SettingsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SettingsHost() override = default;

    // Demo runs edit the record in memory and touch nothing of the system.
    virtual bool isDemo() const = 0;

    // --- Preset editor previews ------------------------------------------------------------------
    // The name of the first selected source, when one is selected.
    virtual std::optional<std::string> firstSelectedSourceName() const = 0;
    // The element values in effect for the next transfer (the previews' production values).
    virtual std::map<std::string, std::string> effectiveElementValues() const = 0;
    // The queue's transfer counter, what {Counter} expands to now.
    virtual std::int64_t transferCounter() const = 0;

    // --- General -----------------------------------------------------------------------------------
    virtual void setQueueStrategy(QueueStrategy strategy) = 0;
    // Why desktop notifications cannot be shown at all (no notification service); none when they can.
    virtual std::optional<std::string> notificationsUnavailable() const = 0;
    // Why the last notification could not be shown; none when it could.
    virtual std::optional<std::string> notificationProblem() const = 0;
    // Asks once per run whether notifications may be shown; later calls do nothing.
    virtual void requestNotificationPermission() = 0;
    virtual std::optional<std::string> crashReportLastResult() const = 0;
    virtual bool crashReportLastResultIsProblem() const = 0;
    virtual bool hasTelemetry() const = 0;
    virtual void recordInitialConsent(bool enabled) = 0;
    virtual void startCrashReportFlush() = 0;
    virtual void applyCrashReportConsent(bool enabled) = 0;
    // Counts the notifications switch leaving its default.
    virtual void countNotificationsSwitchedOff() = 0;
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
    virtual std::optional<std::string> chooseFile(const std::string& prompt, const std::vector<std::string>& patterns) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& message) = 0;
    // Hands the queue the receipt placement the report settings now give.
    virtual void applyReceiptPlacement() = 0;
    enum class Sheet { report, proxies };
    // Closes the settings and shows the sheet in their place.
    virtual void openSheet(Sheet sheet) = 0;

    // --- Automation --------------------------------------------------------------------------------
    // Captures the current set-up under the typed name (nothing for a blank name).
    virtual void saveWorkspace(const std::string& typedName) = 0;
    virtual void runWorkspace(const std::string& name, const std::string& actionsJSON) = 0;
    virtual void removeWorkspace(const std::string& id) = 0;
    // The queue's mirror folder and JSON receipt follow the stored settings.
    virtual void applySecondaryLogRoot() = 0;
    virtual void setWritesLogJSONToDestination(bool on) = 0;
    virtual bool quickActionInstalled() const = 0;
    virtual std::optional<std::string> quickActionError() const = 0;
    // Reads again whether the quick action is installed.
    virtual void refreshQuickAction() = 0;
    virtual void installQuickAction() = 0;
    virtual void removeQuickAction() = 0;
    virtual std::optional<std::string> httpApiError() const = 0;
    virtual void setHTTPAPIEnabled(bool enabled) = 0;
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
    // Anything above that a tab shows changed.
    void changed();
};

}  // namespace marlox::zidodev
