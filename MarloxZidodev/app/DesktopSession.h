#pragma once
// The desktop around the model: bringing the window forward, quitting through the one quit
// path, and the system services the window's subsystem keeps (notifications, the run hold).
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "model/ModelServices.h"

class QWidget;

namespace marlox::zidodev {

class AppToolHost;

class DesktopSession : public Desktop {
public:
    struct Hooks {
        std::function<QWidget*()> window;
        std::function<void()> quit;  // the quit path without the question
        std::function<void(const std::string&, const std::string&)> notify;
        std::function<void(bool)> holdRun;
    };
    explicit DesktopSession(Hooks hooks) : hooks_(std::move(hooks)) {}

    void activate() override;
    void terminate() override;
    bool openDashboard(const std::string& url) override;
    void postSystemNotification(const std::string& title, const std::string& body) override;
    void askAboutLink(const LinkQuestion& question, std::function<void(bool)> answer) override;
    void holdRun(bool active) override;

private:
    Hooks hooks_;
};

// The model's after-offload hooks as far as this build has them: the tools that count as
// running are the ones the tool host reports.
class ToolAwareAfterOffload : public AfterOffload {
public:
    explicit ToolAwareAfterOffload(std::function<std::vector<std::string>()> runningTools)
        : runningTools_(std::move(runningTools)) {}
    std::vector<std::string> busyTools() override { return runningTools_ ? runningTools_() : std::vector<std::string>{}; }

private:
    std::function<std::vector<std::string>()> runningTools_;
};

}  // namespace marlox::zidodev
