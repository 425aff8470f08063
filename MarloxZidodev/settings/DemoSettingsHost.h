#pragma once
// A settings host for runs that touch nothing of the system (the screenshot modes, demo data):
// no sources, no queue, no notifications, no keyring, no server; every action does nothing.
// Tests derive from it and record what they need. Main thread only.
#include "settings/SettingsHost.h"

namespace marlox::zidodev {

class DemoSettingsHost : public SettingsHost {
    Q_OBJECT
public:
    using SettingsHost::SettingsHost;

    bool isDemo() const override { return true; }
    std::optional<std::string> firstSelectedSourceName() const override { return std::nullopt; }
    std::map<std::string, std::string> effectiveElementValues() const override { return {}; }
    std::int64_t transferCounter() const override { return 1; }
    void setQueueStrategy(QueueStrategy) override {}
    std::optional<std::string> notificationsUnavailable() const override { return std::nullopt; }
    std::optional<std::string> notificationProblem() const override { return std::nullopt; }
    void requestNotificationPermission() override {}
    std::optional<std::string> crashReportLastResult() const override { return std::nullopt; }
    bool crashReportLastResultIsProblem() const override { return false; }
    bool hasTelemetry() const override { return false; }
    void recordInitialConsent(bool) override {}
    void startCrashReportFlush() override {}
    void applyCrashReportConsent(bool) override {}
    void countNotificationsSwitchedOff() override {}
    std::optional<Language> languageOverride() const override { return std::nullopt; }
    Language deviceLanguage() const override { return Language::en; }
    bool languageRelaunchNeeded() const override { return false; }
    void chooseLanguage(std::optional<Language>) override {}
    void openURL(const std::string&) override {}
    std::filesystem::path applicationSupportFolder() const override { return {}; }
    std::string defaultReportLogoPNG() const override { return {}; }
    std::optional<std::string> chooseFile(const std::string&, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override { return std::nullopt; }
    void applyReceiptPlacement() override {}
    void openSheet(Sheet) override {}
    void saveWorkspace(const std::string&) override {}
    void runWorkspace(const std::string&, const std::string&) override {}
    void removeWorkspace(const std::string&) override {}
    void applySecondaryLogRoot() override {}
    void setWritesLogJSONToDestination(bool) override {}
    bool quickActionInstalled() const override { return false; }
    std::optional<std::string> quickActionError() const override { return std::nullopt; }
    void refreshQuickAction() override {}
    void installQuickAction() override {}
    void removeQuickAction() override {}
    std::optional<std::string> httpApiError() const override { return std::nullopt; }
    void setHTTPAPIEnabled(bool) override {}
    std::string ensureHTTPAPIToken() override { return {}; }
    void regenerateHTTPAPIToken() override {}
    void openDashboard() override {}
    std::optional<std::string> tokenKeepingProblem() const override { return std::nullopt; }
    std::vector<EventRecord> recentEvents() const override { return {}; }
    void testEventScript(EventName) override {}
};

}  // namespace marlox::zidodev
