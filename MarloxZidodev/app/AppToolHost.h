#pragma once
// The tools' view of the application model: the demo flag, the verification settings, the
// running-tool count (which the quit question, automation and the run hold read), and the
// folder and save panels. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "model/ToolHost.h"

class QWidget;

namespace marlox::zidodev {

class AppModel;

class AppToolHost : public ToolHost {
public:
    explicit AppToolHost(AppModel& model) : model_(model) {}

    bool isDemo() const override;
    VerifyToolSettings verifySettings() const override;
    void storeVerifySettings(const VerifyToolSettings& settings) override;
    void toolBegan(std::string_view tool) override;
    void toolEnded(std::string_view tool) override;
    std::vector<std::filesystem::path> choose(const ChooserRequest& request) override;
    std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest& request) override;

    // The tools running now, by name, each once however often it began.
    std::vector<std::string> runningTools() const;
    // The window the panels are modal to.
    void setWindow(QWidget* window) { window_ = window; }

private:
    AppModel& model_;
    std::map<std::string, int, std::less<>> running_;
    QWidget* window_ = nullptr;
};

}  // namespace marlox::zidodev
