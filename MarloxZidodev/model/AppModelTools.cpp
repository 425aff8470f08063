// Housekeeping around the queue and the window (the transfers list and panel, the copy mode,
// clearing and restarting, the run hold, the one open sheet) and the Tools menu's guards.
#include <QPointer>

#include <algorithm>

#include "model/AppModel.h"
#include "model/ModelText.h"
#include "queue/MoveEligibility.h"

namespace marlox::zidodev {

namespace {

// A transfer that is not done whose source or destination is the path, lies inside it or
// holds it. Failed and canceled transfers count: they can be resumed.
bool stillNeeds(const Transfer& t, const std::string& path) {
    if (t.state == TransferState::done) return false;
    auto related = [&](const std::string& other) {
        return !other.empty() && (MoveEligibility::contains(path, other) || MoveEligibility::contains(other, path));
    };
    return related(t.source.path) || related(t.destRoot) || related(t.destPath);
}

}  // namespace

void AppModel::setMode(CopyMode mode) {
    const CopyMode previous = mode_;
    mode_ = mode;
    if (!demo_) defaults_->set("copyMode", std::string(mode.rawValue()));
    if (mode != previous && mode != CopyMode::pro) services_.usage->record("settingChangedFromDefault", "verification");
    touch();
}

void AppModel::setTransfersExpanded(bool expanded) {
    const bool previous = transfersExpanded_;
    transfersExpanded_ = expanded;
    if (previous && !expanded) transfersCollapsedSeq_ = ++collapseSeqCounter_;
    touch();
}

void AppModel::setTransferPanelOpen(bool open) {
    const bool previous = transferPanelOpen_;
    transferPanelOpen_ = open;
    if (previous && !open) {
        panelCollapsedSeq_ = ++collapseSeqCounter_;
        if (!autoStartAwaitingReview_.empty()) {
            autoStartAwaitingReview_.clear();
            services_.afterOffload->restartStatusHeartbeat();
        }
    }
    touch();
}

void AppModel::setDialogs(Dialogs dialogs) {
    dialogs_ = dialogs;
    touch();
}

int AppModel::busyTransferCount() const {
    return static_cast<int>(std::count_if(manager_->transfers().begin(), manager_->transfers().end(), [](const Transfer& t) {
        return t.state == TransferState::queued || t.state.isActive();
    }));
}

void AppModel::refreshRunHold() {
    if (demo_) return;
    services_.desktop->holdRun(busyTransferCount() > 0 || !services_.afterOffload->busyTools().empty());
}

void AppModel::clearFinishedTransfers() {
    manager_->clearFinished();
    if (manager_->transfers().empty() && transfersExpanded_) setTransfersExpanded(false);
    services_.afterOffload->restartStatusHeartbeat();
    touch();
}

void AppModel::resumeTransfer(const std::string& id) {
    if (auto refusal = manager_->resume(id)) {
        notify(AppNotification::Kind::actionFailed, say("The restart did not start."), refusal->app());
        return;
    }
    forgetSourceNotice(id);
    statusVerificationIssues_.forget(id);
    NativeNotificationPolicy::rearm(id, notifications_->postedIssueKeys());
    services_.afterOffload->restartStatusHeartbeat();
    touch();
}

void AppModel::forgetSourceNotice(const std::string& transferId) {
    const auto t = manager_->transfer(transferId);
    if (!t || t->state.isTerminal()) return;
    const TransferSource origin = t->handoff ? t->handoff->origin : t->source;
    const auto identity = manager_->cardIdentity(transferId);
    notifiedSources_.erase(origin.path + '\x1f' + (identity ? identity->volumeUUID.value_or("") : std::string()));
}

// --- Sheets and the Tools menu -------------------------------------------------------------------

std::string AppModel::toolTitle(ActiveSheet sheet) {
    switch (sheet) {
        case ActiveSheet::settings: return say("Settings");
        case ActiveSheet::report: return say("Day Report");
        case ActiveSheet::cameraReports: return say("Camera Reports");
        case ActiveSheet::safeErase: return say("Safe Erase");
        case ActiveSheet::verifyFolder: return say("Verify · Seal · Compare");
        case ActiveSheet::speedTest: return say("Speed Test");
        case ActiveSheet::cardCheck: return say("Card Check");
        case ActiveSheet::catalog: return say("Catalog");
        case ActiveSheet::restore: return say("Restore from Timeline");
        case ActiveSheet::proxies: return say("Proxies");
        case ActiveSheet::recovery: return say("Recovery");
    }
    return {};
}

void AppModel::showSheet(ActiveSheet sheet, bool show) {
    const auto previous = activeSheet_;
    if (show) activeSheet_ = sheet;
    else if (activeSheet_ == sheet) activeSheet_.reset();
    recordToolOpened(previous);
    touch();
}

void AppModel::recordToolOpened(std::optional<ActiveSheet> previous) {
    if (!activeSheet_ || activeSheet_ == previous) return;
    static const std::map<ActiveSheet, std::string> names{
        {ActiveSheet::report, "dayReport"},       {ActiveSheet::cameraReports, "cameraReport"},
        {ActiveSheet::safeErase, "safeErase"},    {ActiveSheet::verifyFolder, "verifyFolder"},
        {ActiveSheet::speedTest, "speedTest"},    {ActiveSheet::cardCheck, "cardCheck"},
        {ActiveSheet::catalog, "catalog"},        {ActiveSheet::restore, "selectiveRestore"},
        {ActiveSheet::proxies, "proxies"}};
    if (auto it = names.find(*activeSheet_); it != names.end()) services_.usage->record("toolOpened", it->second);
}

std::optional<std::string> AppModel::dialogOpenRefusal() const {
    if (dialogs_.browsing || dialogs_.s3Dialog || dialogs_.health || dialogs_.renaming || dialogs_.postOffloadPrompt ||
        dialogs_.safeEraseConfirm)
        return say("Finish the dialog that is open in the window first.");
    return std::nullopt;
}

std::optional<std::string> AppModel::toolOpenRefusal(ActiveSheet tool) const {
    if (activeSheet_ && *activeSheet_ != tool)
        return say("%@ is open. Close it first: opening another tool would end what it is doing.",
                   {toolTitle(*activeSheet_)});
    return dialogOpenRefusal();
}

void AppModel::openTool(ActiveSheet tool) {
    if (auto refusal = toolOpenRefusal(tool)) {
        notify(AppNotification::Kind::actionFailed, say("%@ did not open", {toolTitle(tool)}), *refusal);
        return;
    }
    showSheet(tool, true);
}

std::vector<std::string> AppModel::stillNeeded(const std::vector<std::string>& candidates) const {
    std::vector<std::string> out;
    for (const auto& path : candidates) {
        const auto& transfers = manager_->transfers();
        if (std::any_of(transfers.begin(), transfers.end(), [&](const Transfer& t) { return stillNeeds(t, path); }))
            out.push_back(path);
    }
    return out;
}

std::vector<std::string> AppModel::sourcesStillNeeded() const {
    std::vector<std::string> candidates = sourcePaths_;
    for (const auto& f : folderSources_) candidates.push_back(f.path);
    return stillNeeded(candidates);
}

std::vector<std::string> AppModel::destinationsStillNeeded() const { return stillNeeded(destinationPaths_); }

std::optional<std::string> AppModel::clearSourcesRefusal() const {
    if (auto refusal = dialogOpenRefusal()) return refusal;
    const std::size_t candidates = sourcePaths_.size() + folderSources_.size();
    if (candidates == 0) return say("There are no sources to clear.");
    if (sourcesStillNeeded().size() == candidates)
        return say("Every source is still needed by a transfer that is running, waiting, or can be resumed from it.");
    return std::nullopt;
}

std::optional<std::string> AppModel::clearDestinationsRefusal() const {
    if (auto refusal = dialogOpenRefusal()) return refusal;
    if (destinationPaths_.empty()) return say("There are no destinations to clear.");
    if (destinationsStillNeeded().size() == destinationPaths_.size())
        return say("Every destination is still needed by a transfer that is writing to it or can be resumed into it.");
    return std::nullopt;
}

std::optional<std::string> AppModel::clearFinishedRefusal() const {
    const auto& transfers = manager_->transfers();
    if (std::any_of(transfers.begin(), transfers.end(), [](const Transfer& t) { return t.state.isTerminal(); }))
        return std::nullopt;
    return say("No transfer has finished yet.");
}

void AppModel::clearSources() {
    if (auto refusal = clearSourcesRefusal()) {
        notify(AppNotification::Kind::actionFailed, say("Sources not cleared"), *refusal);
        return;
    }
    auto kept = sourcesStillNeeded();
    const std::set<std::string> keep(kept.begin(), kept.end());
    for (const auto& p : std::vector<std::string>(sourcePaths_))
        if (!keep.count(p)) unassign(p);
    for (const auto& f : std::vector<FolderSource>(folderSources_))
        if (!keep.count(f.path)) removeFolderSource(f.path);
    if (kept.empty()) return;
    std::sort(kept.begin(), kept.end());
    std::string names;
    for (const auto& p : kept) {
        const auto l = label(p);
        names += (names.empty() ? "" : ", ") +
                 isolated(SourceLabel::display(sourceName(p).value_or(lastComponent(p)), l.empty() ? std::nullopt : std::optional(l)));
    }
    notify(AppNotification::Kind::assignment, say("Kept %@: a transfer still needs it.", {names}));
}

void AppModel::clearDestinations() {
    if (auto refusal = clearDestinationsRefusal()) {
        notify(AppNotification::Kind::actionFailed, say("Destinations not cleared"), *refusal);
        return;
    }
    auto kept = destinationsStillNeeded();
    const std::set<std::string> keep(kept.begin(), kept.end());
    for (const auto& p : std::vector<std::string>(destinationPaths_))
        if (!keep.count(p)) unassign(p);
    if (kept.empty()) return;
    std::sort(kept.begin(), kept.end());
    std::string names;
    for (const auto& p : kept) {
        const auto v = volume(p);
        names += (names.empty() ? "" : ", ") + isolated(v ? v->name : lastComponent(p));
    }
    notify(AppNotification::Kind::assignment, say("Kept %@: a transfer still needs it.", {names}));
}

// --- Updates ---------------------------------------------------------------------------------------

void AppModel::checkForUpdates() {
    if (checkingForUpdates_) return;
    checkingForUpdates_ = true;
    manualUpdateMessage_.reset();
    touch();
    QPointer<AppModel> self(this);
    services_.updates->check([self](UpdateService::Availability availability) {
        if (!self) return;
        self->checkingForUpdates_ = false;
        self->manualUpdateMessage_ = availability.message;
        if (availability.kind == UpdateService::Availability::Kind::newer) {
            self->updateAvailable_ = availability;
            self->showUpdateSheet_ = true;
        }
        self->touch();
    });
}

}  // namespace marlox::zidodev
