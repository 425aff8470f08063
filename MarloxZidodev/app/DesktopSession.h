#pragma once
// The desktop around the model: bringing the window forward, quitting through the one quit
// path, and the system services the window's subsystem keeps (notifications, the run hold).
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "model/CardLedgerRecorder.h"
#include "model/ModelServices.h"
#include "model/ToolActivity.h"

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

// The model's after-offload hooks as far as this build has them: the tools at work are those the
// tool host counts and those registered with the tool activity; newly mounted cards are swept of
// leftover scratch data; a finished card is written to the card ledger.
class ToolAwareAfterOffload : public AfterOffload {
public:
    struct Hooks {
        std::function<std::vector<std::string>()> runningTools;  // the tool host's names
        std::function<void(const std::string& title, const std::string& body)> notify;
        bool demo = false;
    };
    explicit ToolAwareAfterOffload(Hooks hooks);

    std::vector<std::string> busyTools() override;
    void sweepLeftoverScratch(const std::set<std::string>& previous, const std::vector<Volume>& current) override;
    void recordInCardLedger(const Volume& volume) override;

    ToolActivity& toolActivity() { return activity_; }
    CardLedgerRecorder& ledgerRecorder() { return recorder_; }

private:
    Hooks hooks_;
    ToolActivity activity_;
    CardLedgerRecorder recorder_;
};

}  // namespace marlox::zidodev
