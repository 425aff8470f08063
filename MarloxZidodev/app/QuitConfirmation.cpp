#include "app/QuitConfirmation.h"

#include "model/AppModel.h"
#include "queue/TransferManager.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

std::optional<QuitQuestion> quitQuestion(int busyTransfers, const std::vector<std::string>& busyTools,
                                         int reportsWritten) {
    if (busyTransfers == 0 && busyTools.empty() && reportsWritten == 0) return std::nullopt;
    QuitQuestion q;
    q.keepRunning = tx("Keep Running");
    q.quitAnyway = tx("Quit Anyway");
    QStringList parts;
    if (busyTransfers > 0) {
        q.message = tx("Quit while transfers are running?");
        parts << tx("%lld transfers are still copying or waiting. Quitting now stops them mid-copy, and whatever they "
                    "had not finished will have to be added again after relaunching.",
                    {busyTransfers});
    } else if (!busyTools.empty()) {
        q.message = tx("Quit while a tool is running?");
    } else {
        q.message = tx("Quit while reports are being written?");
    }
    if (!busyTools.empty()) {
        std::string titles;
        for (const auto& title : busyTools) titles += (titles.empty() ? "" : ", ") + title;
        parts << tx("Still running: %@. Quitting now stops the work part-way, and a Card Check or Speed Test leaves "
                    "its scratch data on the card until Marlox Vudoduz next sees the card.",
                    {titles});
    }
    // Quitting before the clip details land leaves records that say the details are pending.
    if (reportsWritten > 0)
        parts << tx("Reports are still being written for %lld finished transfers. Quitting now leaves their records "
                    "saying the clip details are pending.",
                    {reportsWritten});
    q.information = parts.join("\n\n");
    return q;
}

int reportsBeingWritten(const TransferManager& manager) {
    int count = 0;
    for (const auto& t : manager.transfers()) {
        const auto badge = manager.postDelivery(t.id);
        if (manager.isClipProbeRunning(t.id) || (badge && badge->isWorking())) ++count;
    }
    return count;
}

std::optional<QuitQuestion> quitQuestion(AppModel& model, const std::vector<std::string>& busyToolTitles) {
    return quitQuestion(model.busyTransferCount(), busyToolTitles, reportsBeingWritten(model.manager()));
}

}  // namespace marlox::zidodev
