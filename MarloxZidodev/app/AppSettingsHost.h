#pragma once
// The settings window over the application model: every setting goes through the model's
// settings store, every service a tab re-applies through the model's own action, and the file
// panels are modal to the main window; notifications and crash reports go to the application's
// notifier and crash reporter. Subsystems this build does not have (the account, catalog sharing,
// the nearby status) answer as absent, as in the demo. Main thread only.
#include <functional>

#include "settings/SettingsHost.h"

class QWidget;

namespace marlox::zidodev {

class AppLanguageSettings;
class AppModel;
class CrashReporter;
class Notifier;

class AppSettingsHost final : public SettingsHost {
    Q_OBJECT
public:
    // The ways out of the window, replaceable so tests record them instead of showing a panel.
    struct Panels {
        // Opens an address in the default browser.
        std::function<void(const std::string& url)> openURL;
        std::function<std::optional<std::string>(const std::string& prompt, const std::vector<std::string>& patterns)>
            chooseFile;
        std::function<std::optional<std::string>(const std::string& prompt, const std::string& message)> chooseFolder;
        std::function<void()> importPreset;
        std::function<void(const Preset&)> exportPreset;
    };

    // Panels left empty are the platform's, modal to `window()`. The notifier and the crash
    // reporter outlive the host.
    AppSettingsHost(AppModel& model, AppLanguageSettings& language, Notifier& notifier, CrashReporter& crashReporter,
                    Panels panels = {}, QObject* parent = nullptr);

    // The window the panels are modal to.
    void setWindow(QWidget* window) { window_ = window; }
    QWidget* window() const { return window_; }

    Prefs& prefs() override;
    bool isDemo() const override;
    std::int64_t counter() const override;
    void setCounter(std::int64_t value) override;
    void setQueueStrategy(QueueStrategy strategy) override;
    void setWritesLogJSONToDestination(bool on) override;
    void closeSettings() override;
    bool isSignedIn() const override { return false; }
    CopyMode mode() const override;
    void applyCrashReportConsent(bool on) override;
    void applyReceiptPlacement() override;
    void setHTTPAPIEnabled(bool on) override;
    void applySecondaryLogRoot() override;
    void restartStatusHeartbeat() override;
    void remoteDashboardChanged() override {}
    void refreshNearbyStatus() override {}
    void stopSharingCatalog() override;
    void notifyActionFailed(const std::string& title, const std::string& body) override;
    std::optional<std::string> notificationsUnavailable() const override;
    std::optional<std::string> notificationProblem() const override;
    void requestNotificationPermission() override;
    std::optional<std::string> crashReportLastResult() const override;
    bool crashReportLastResultIsProblem() const override;
    bool hasTelemetry() const override;
    void recordInitialConsent(bool enabled) override;
    void startCrashReportFlush() override;
    std::vector<Volume> volumes() const override;
    std::vector<Volume> selectedSources() const override;
    std::vector<std::string> destinationRoots() const override;
    std::optional<std::string> label(const std::string& sourcePath) const override;
    std::optional<Preset> presetInEffect(const std::string& sourcePath) const override;
    std::map<std::string, std::string> typedElementValues() const override;
    std::map<std::string, std::string> productionValues() const override;
    std::map<std::string, std::string> exampleElementValues() const override;
    std::vector<std::string> mountedDiskNames() const override;
    void hideDisk(const std::string& name) override;
    void unhideDisk(const std::string& name) override;
    void importPreset() override;
    void exportPreset(const Preset& preset) override;

    std::optional<Language> languageOverride() const override;
    Language deviceLanguage() const override;
    bool languageRelaunchNeeded() const override;
    void chooseLanguage(std::optional<Language> language) override;
    void openURL(const std::string& url) override;

    std::filesystem::path applicationSupportFolder() const override;
    std::string defaultReportLogoPNG() const override { return {}; }
    std::optional<std::string> chooseFile(const std::string& prompt, const std::vector<std::string>& patterns) override;
    std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& message) override;
    void openSheet(Sheet sheet) override;

    void saveWorkspace(const std::string& typedName) override;
    void runWorkspace(const std::string& name, const std::string& actionsJSON) override;
    void removeWorkspace(const std::string& id) override;
    bool quickActionInstalled() const override;
    std::optional<std::string> quickActionError() const override;
    void refreshQuickAction() override;
    void installQuickAction() override;
    void removeQuickAction() override;
    std::optional<std::string> httpApiError() const override;
    std::string ensureHTTPAPIToken() override;
    void regenerateHTTPAPIToken() override;
    void openDashboard() override;
    std::optional<std::string> tokenKeepingProblem() const override;
    std::vector<EventRecord> recentEvents() const override;
    void testEventScript(EventName event) override;

private:
    // Announces the queue's counter when it moved since last announced.
    void publishCounter();

    AppModel& model_;
    AppLanguageSettings& language_;
    Notifier& notifier_;
    CrashReporter& crashReporter_;
    Panels panels_;
    QWidget* window_ = nullptr;
    std::int64_t lastCounter_;
};

}  // namespace marlox::zidodev
