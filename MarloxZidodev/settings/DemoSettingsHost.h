#pragma once
// The settings window's stand-in for the application model where there is none: the screenshot
// mode's demo sample volumes and selection, a roll counter of its own, and no services. The
// services a reset would re-apply are only noted (in `calls`), as a demo leaves them alone; the
// notification, crash-report, language, quick-action, API and hook services are absent and their
// actions do nothing. Tests derive from it and record what they need. Main thread only.
#include <string>
#include <vector>

#include "settings/SettingsHost.h"

namespace marlox::zidodev {

class DemoSettingsHost : public SettingsHost {
    Q_OBJECT
public:
    explicit DemoSettingsHost(Prefs& prefs, bool demo = true, QObject* parent = nullptr);

    // The demo's mounted volumes, two cards selected as sources and one drive as destination.
    static std::vector<Volume> sampleVolumes();
    void useSampleSelection();

    Prefs& prefs() override { return prefs_; }
    bool isDemo() const override { return demo_; }
    std::int64_t counter() const override { return counter_; }
    void setCounter(std::int64_t value) override;
    void setQueueStrategy(QueueStrategy strategy) override;
    void setWritesLogJSONToDestination(bool on) override;
    void closeSettings() override;
    bool isSignedIn() const override { return signedIn_; }
    CopyMode mode() const override { return mode_; }
    void applyCrashReportConsent(bool on) override;
    void applyReceiptPlacement() override;
    void setHTTPAPIEnabled(bool on) override;
    void applySecondaryLogRoot() override;
    void restartStatusHeartbeat() override;
    void remoteDashboardChanged() override;
    void refreshNearbyStatus() override;
    void stopSharingCatalog() override;
    void notifyActionFailed(const std::string& title, const std::string& body) override;
    std::vector<Volume> volumes() const override { return volumes_; }
    std::vector<Volume> selectedSources() const override;
    std::vector<std::string> destinationRoots() const override;
    std::optional<std::string> label(const std::string& sourcePath) const override;
    std::optional<Preset> presetInEffect(const std::string& sourcePath) const override;
    std::map<std::string, std::string> typedElementValues() const override { return typedValues_; }
    std::map<std::string, std::string> productionValues() const override;
    std::map<std::string, std::string> exampleElementValues() const override;
    std::vector<std::string> mountedDiskNames() const override;
    void hideDisk(const std::string& name) override;
    void unhideDisk(const std::string& name) override;
    void importPreset() override;
    void exportPreset(const Preset& preset) override;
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
    void openSheet(Sheet) override {}
    void saveWorkspace(const std::string&) override {}
    void runWorkspace(const std::string&, const std::string&) override {}
    void removeWorkspace(const std::string&) override {}
    bool quickActionInstalled() const override { return false; }
    std::optional<std::string> quickActionError() const override { return std::nullopt; }
    void refreshQuickAction() override {}
    void installQuickAction() override {}
    void removeQuickAction() override {}
    std::optional<std::string> httpApiError() const override { return std::nullopt; }
    std::string ensureHTTPAPIToken() override { return {}; }
    void regenerateHTTPAPIToken() override {}
    void openDashboard() override {}
    std::optional<std::string> tokenKeepingProblem() const override { return std::nullopt; }
    std::vector<EventRecord> recentEvents() const override { return {}; }
    void testEventScript(EventName) override {}

    // What the demo (or a test) puts in place.
    void setVolumes(std::vector<Volume> volumes);
    void setSelection(std::vector<std::string> sources, std::vector<std::string> destinations);
    void setSignedIn(bool signedIn);
    void setMode(CopyMode mode);
    void setLabel(const std::string& sourcePath, const std::string& label);
    void setTypedElementValues(std::map<std::string, std::string> values);

    struct Notice {
        std::string title, body;
        friend bool operator==(const Notice&, const Notice&) = default;
    };
    const std::vector<Notice>& notices() const { return notices_; }
    // Service calls in order, e.g. "setQueueStrategy singleSource", "applyReceiptPlacement".
    const std::vector<std::string>& calls() const { return calls_; }
    std::vector<std::string> sourcePaths() const { return sources_; }
    std::vector<std::string> destinationPaths() const { return destinations_; }

private:
    Prefs& prefs_;
    bool demo_;
    std::int64_t counter_ = 1;
    bool signedIn_ = false;
    CopyMode mode_ = CopyMode::pro;
    std::vector<Volume> volumes_;
    std::vector<std::string> sources_, destinations_;
    std::map<std::string, std::string> labels_;
    std::map<std::string, std::string> typedValues_;
    std::vector<Notice> notices_;
    std::vector<std::string> calls_;
};

}  // namespace marlox::zidodev
