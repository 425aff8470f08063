#pragma once
// A settings host whose services a test sets up and whose calls it reads back: notifications,
// crash reports, the language, folder and file choosers, sheets, workspaces, the quick action,
// the HTTP API and the event hooks. Everything else is the demo host's.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Prefs.h"
#include "settings/DemoSettingsHost.h"

namespace marlox::test {

class RecordingSettingsHost : public zidodev::DemoSettingsHost {
public:
    using DemoSettingsHost::DemoSettingsHost;

    // What the services report.
    std::optional<std::string> unavailable, problem, crashResult, quickError, apiError, keepingProblem;
    bool crashProblem = false, telemetry = true, installed = false, relaunch = false;
    std::optional<Language> override_;
    Language device = Language::en;
    std::optional<std::string> chosenFile, chosenFolder;
    std::filesystem::path supportFolder;
    std::string defaultLogo;
    int tokensMade = 0;
    std::vector<EventRecord> events;
    // Every call, in order: "chooseLanguage de", "openURL …", "testEventScript disk-added", …
    std::vector<std::string> log;

    std::optional<std::string> notificationsUnavailable() const override { return unavailable; }
    std::optional<std::string> notificationProblem() const override { return problem; }
    void requestNotificationPermission() override { log.push_back("requestNotificationPermission"); }
    std::optional<std::string> crashReportLastResult() const override { return crashResult; }
    bool crashReportLastResultIsProblem() const override { return crashProblem; }
    bool hasTelemetry() const override { return telemetry; }
    void recordInitialConsent(bool on) override {
        log.push_back(std::string("recordInitialConsent ") + (on ? "true" : "false"));
    }
    void startCrashReportFlush() override { log.push_back("startCrashReportFlush"); }
    void countNotificationsSwitchedOff() override { log.push_back("countNotificationsSwitchedOff"); }
    std::optional<Language> languageOverride() const override { return override_; }
    Language deviceLanguage() const override { return device; }
    bool languageRelaunchNeeded() const override { return relaunch; }
    void chooseLanguage(std::optional<Language> language) override {
        log.push_back("chooseLanguage " + (language ? std::string(language->rawValue()) : std::string("none")));
        relaunch = language != override_;
        override_ = language;
        emit changed();
    }
    void openURL(const std::string& url) override { log.push_back("openURL " + url); }
    std::filesystem::path applicationSupportFolder() const override { return supportFolder; }
    std::string defaultReportLogoPNG() const override { return defaultLogo; }
    std::optional<std::string> chooseFile(const std::string&, const std::vector<std::string>&) override {
        log.push_back("chooseFile");
        return chosenFile;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        log.push_back("chooseFolder");
        return chosenFolder;
    }
    void openSheet(Sheet sheet) override {
        log.push_back(sheet == Sheet::report ? "openSheet report" : "openSheet proxies");
    }
    void saveWorkspace(const std::string& name) override { log.push_back("saveWorkspace " + name); }
    void runWorkspace(const std::string& name, const std::string&) override { log.push_back("runWorkspace " + name); }
    void removeWorkspace(const std::string& id) override { log.push_back("removeWorkspace " + id); }
    bool quickActionInstalled() const override { return installed; }
    std::optional<std::string> quickActionError() const override { return quickError; }
    void refreshQuickAction() override { log.push_back("refreshQuickAction"); }
    void installQuickAction() override { log.push_back("installQuickAction"); }
    void removeQuickAction() override { log.push_back("removeQuickAction"); }
    std::optional<std::string> httpApiError() const override { return apiError; }
    std::string ensureHTTPAPIToken() override {
        if (prefs().data().httpApiToken.empty()) {
            ++tokensMade;
            prefs().update([](zidodev::OrganizePrefs& p) { p.httpApiToken = "0123456789abcdef0123456789abcdef"; });
        }
        return prefs().data().httpApiToken;
    }
    void regenerateHTTPAPIToken() override {
        log.push_back("regenerateHTTPAPIToken");
        prefs().update([](zidodev::OrganizePrefs& p) { p.httpApiToken = "fedcba9876543210fedcba9876543210"; });
    }
    void openDashboard() override { log.push_back("openDashboard"); }
    std::optional<std::string> tokenKeepingProblem() const override { return keepingProblem; }
    std::vector<EventRecord> recentEvents() const override { return events; }
    void testEventScript(EventName event) override {
        log.push_back("testEventScript " + std::string(event.rawValue()));
    }
};

}  // namespace marlox::test
