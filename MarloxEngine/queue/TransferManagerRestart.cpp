// Stopping, restarting and clearing transfers, and the cascade handoff they share with finishing.
#include "queue/TransferManager.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <pthread.h>

#include "naming/Tokens.h"
#include "queue/MoveEligibility.h"
#include "queue/TransferManagerDetail.h"
#include "text/Bidi.h"

namespace marlox {

using namespace queue_detail;

// MARK: Cancel, resume, clear

void TransferManager::cancel(const std::string& id) {
    auto index = indexOf(id);
    if (!index) return;
    if (auto box = cancelBox(id)) box->cancel();
    if (transfers_[*index].state != TransferState::queued || entryPart(id, &Entry::endingAs)) return;

    const Transfer& t = transfers_[*index];
    claims_.releaseClaim(t.destName, t.destRoot, id);
    endWithoutRun(*index, TransferOutcome(TransferOutcome::Disposition::canceled));
}

std::optional<EngineText> TransferManager::resume(const std::string& id) {
    auto index = indexOf(id);
    if (!index) return std::nullopt;
    if (!transfers_[*index].isResumable()) return std::nullopt;
    if (auto refusal = cardIdentityRefusal(transfers_[*index])) return refusal;
    if (auto refusal = folderBusyRefusal(id)) return refusal;
    idleFired_ = false;
    requeue(*index);
    reviveDeadDependents(id);
    revokeMoveConsents();
    schedule();
    return std::nullopt;
}

std::optional<EngineText> TransferManager::folderBusyRefusal(const std::string& id) const {
    auto index = indexOf(id);
    if (!index) return std::nullopt;
    const std::string name = claimedFolderName(*index);
    if (claims_.isClaimedByOther(name, transfers_[*index].destRoot, id)) {
        return EngineText(
            "“%@” is being written by another transfer now, so this one was not restarted: two transfers never "
            "write into one folder at once. Retry it once that transfer has finished.",
            {Bidi::isolated(name)});
    }
    for (const Transfer& t : transfers_) {
        if (t.dependsOn == id && t.state == TransferState::failed && isDeadDependent(t.id)) {
            if (auto refusal = folderBusyRefusal(t.id)) return refusal;
        }
    }
    return std::nullopt;
}

void TransferManager::requeue(std::size_t index) {
    const std::string id = transfers_[index].id;
    const Milestone before = milestone(index);
    {
        Transfer& t = transfers_[index];
        t.state = TransferState::queued;
        t.failure.reset();
        t.warningTexts.clear();
        t.stats.speed = 0;
        t.stats.eta = 0;
        t.stats.phase = TransferPhase::copy;
    }
    publish();
    reportTransition(id, before, milestone(index));
    {
        TransferStats& stats = transfers_[index].stats;
        stats.verifiedBytes = 0;
        stats.verifyTotalBytes = 0;
        stats.copiedBytes = 0;
        stats.provenBytes = 0;
    }
    publish();

    {
        Entry& entry = entries_[id];
        entry.cancelBox = std::make_shared<CancelBox>();
        entry.progressBox = std::make_shared<ProgressBox>();
        entry.consentBox = std::make_shared<ConsentBox>();
        entry.suppressedMoveNote.reset();
        entry.writtenLog.reset();
        entry.writtenBytes.reset();
        entry.deadDependent = false;
    }

    const std::string name = claimedFolderName(index);
    const std::string destRoot = transfers_[index].destRoot;
    auto holder = claims_.folderClaimHolder(name, destRoot);
    if (holder && *holder != id) {
        reserveAgain(index);
    } else {
        claims_.bind(name, destRoot, id);
    }

    if (const auto dependsOn = transfers_[index].dependsOn) {
        if (auto primary = transfer(*dependsOn)) {
            Transfer& t = transfers_[index];
            if (t.handoff) t.source = t.handoff->origin;
            t.handoff.reset();
            publish();
            if (primary->state == TransferState::done) handOff(index, *primary);
        }
    }
}

void TransferManager::reviveDeadDependents(const std::string& id) {
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        const Transfer& t = transfers_[i];
        if (t.dependsOn == id && t.state == TransferState::failed && isDeadDependent(t.id)) {
            const std::string secondary = t.id;
            requeue(i);
            reviveDeadDependents(secondary);
        }
    }
}

void TransferManager::handOff(std::size_t index, const Transfer& primary) {
    Transfer& t = transfers_.at(index);
    const std::string id = t.id;
    const TransferSource origin = t.originSource();
    t.handoff = Transfer::CascadeHandoff{origin, primary.stats.totalFiles};
    t.source = TransferSource(origin.name, primary.destPath);
    publish();

    Entry& entry = entries_[id];
    const auto primaryEntry = entries_.find(primary.id);
    if (primaryEntry != entries_.end() && primaryEntry->second.deliveredRels) {
        const bool intoFolder = standardized(primary.destPath) != standardized(primary.destRoot);
        const std::string prefix = primary.destName + "/";
        std::set<std::string> readSet;
        for (const std::string& rel : *primaryEntry->second.deliveredRels) {
            readSet.insert(intoFolder && startsWith(rel, prefix) ? rel.substr(prefix.size()) : rel);
        }
        entry.cascadeReadSet = std::move(readSet);
    } else {
        entry.cascadeReadSet.reset();
    }

    // When two card keys share one delivered name, the first key in card-key order is kept.
    std::map<std::string, std::string> swapped;
    for (const auto& [key, value] : entryPart(primary.id, &Entry::deliveredNames)) swapped.try_emplace(value, key);
    entry.cascadeCardKeys = std::move(swapped);
}

void TransferManager::clearFinished() {
    std::vector<std::string> ended;
    for (const Transfer& t : transfers_) {
        if (t.state.isTerminal()) ended.push_back(t.id);
    }
    if (ended.empty()) return;
    for (const std::string& id : ended) forget(id);
    std::erase_if(transfers_, [](const Transfer& t) { return t.state.isTerminal(); });
    publish();
    // A held record of a group whose fellow member just left can no longer complete.
    refreshPostDeliveryFromWriter();
}

void TransferManager::forget(const std::string& id) {
    entries_.erase(id);
    enqueueRecordWork([id](TransferRecordWriter& writer) { writer.forget(id); });
    // A probe still running counts as landed, releasing its waiters; it finds no record later.
    if (clipProbeTasks_.count(id) > 0) {
        clipProbeLanded(id);
    } else {
        clipProbeLandedIds_.erase(id);
    }
    if (postDeliveryWork_.erase(id) > 0 && onPostDeliveryChanged) onPostDeliveryChanged(postDeliveryWork_);
}

}  // namespace marlox
