#pragma once
// The question asked before quitting while work runs: transfers queued, running or verifying, a
// tool at work, or the paperwork of delivered transfers (clip probes, record rewrites) still
// being written. None when nothing would be cut short. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace marlox {
class TransferManager;
}

namespace marlox::zidodev {

class AppModel;

struct QuitQuestion {
    QString message;
    QString information;
    QString keepRunning;
    QString quitAnyway;
};

// `busyTools` are the titles of the tools at work, in their order.
std::optional<QuitQuestion> quitQuestion(int busyTransfers, const std::vector<std::string>& busyTools,
                                         int reportsBeingWritten);

// Delivered transfers whose clip probe runs or whose record still waits for its details.
int reportsBeingWritten(const TransferManager& manager);

// The question for the model's state now; none when the model quits without asking.
std::optional<QuitQuestion> quitQuestion(AppModel& model, const std::vector<std::string>& busyToolTitles);

}  // namespace marlox::zidodev
