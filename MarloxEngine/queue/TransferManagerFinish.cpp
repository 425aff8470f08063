// The end of a transfer's road: its final state and warnings, the cascade handoff, the record,
// the events, the sweep of secondaries whose primary cannot deliver, and all-idle.
#include "queue/TransferManager.h"

#include <algorithm>
#include <filesystem>

#include "sources/CascadeExpectation.h"

namespace marlox {

namespace {

bool sameEnglish(const EngineText& text, const std::vector<EngineText>& texts) {
    for (const EngineText& other : texts) {
        if (other.english() == text.english()) return true;
    }
    return false;
}

}  // namespace

void TransferManager::finishThen(const std::string& id, std::shared_ptr<const TransferOutcome> shared,
                                 std::function<void()> then) {
    const TransferOutcome& outcome = *shared;
    auto found = indexOf(id);
    if (!found || transfers_[*found].state.isTerminal() || entryPart(id, &Entry::endingAs)) {
        releaseOffThread(std::move(shared));
        if (then) then();
        return;
    }
    const std::size_t index = *found;

    Transfer copy = transfers_[index];
    entries_[id].writtenBytes = outcome.copiedBytes;
    TransferStats& stats = copy.stats;
    // A short copy can read its files back between two ticks of the pump: its last report still
    // holds the read-back coverage that proves it.
    if (const auto box = entryPart(id, &Entry::progressBox)) {
        if (const auto report = box->latest(); report && report->phase == TransferPhase::verify) {
            if (report->verifiedBytes == 0 && report->verifyTotalBytes == 0) {
                stats.verifyTotalBytes = std::max(stats.verifyTotalBytes, report->totalBytes);
                stats.verifiedBytes = std::max(stats.verifiedBytes, report->copiedBytes);
            } else {
                stats.verifyTotalBytes = std::max(stats.verifyTotalBytes, report->verifyTotalBytes);
                stats.verifiedBytes = std::max(stats.verifiedBytes, report->verifiedBytes);
            }
        }
    }
    stats.copiedFiles = outcome.copiedFiles;
    stats.totalFiles = std::max(stats.totalFiles, outcome.totalFiles);
    stats.totalBytes = std::max(stats.totalBytes, outcome.totalBytes);
    stats.errors = outcome.errors;
    stats.skipped = outcome.skipped;
    stats.renamed = outcome.renamed;
    stats.speed = 0;
    stats.eta = 0;
    stats.scanIncomplete = outcome.scanIncomplete;
    stats.unstableFiles = std::max(stats.unstableFiles, static_cast<std::int64_t>(outcome.unstableRels.size()));

    copy.warningTexts = outcome.warningTexts;
    if (auto note = suppressedMoveNote(id)) copy.warningTexts.push_back(*note);
    for (const EngineText& note : enqueueNotes(id)) {
        if (!sameEnglish(note, copy.warningTexts)) copy.warningTexts.push_back(note);
    }
    if (outcome.destPathFinal && !outcome.destPathFinal->empty()) copy.destPath = *outcome.destPathFinal;

    switch (outcome.disposition) {
    case TransferOutcome::Disposition::failed:
        copy.state = TransferState::failed;
        copy.failure = outcome.failure ? *outcome.failure : EngineText("Transfer failed", {});
        break;
    case TransferOutcome::Disposition::canceled: copy.state = TransferState::canceled; break;
    case TransferOutcome::Disposition::done: {
        std::optional<EngineText> cascade;
        if (copy.handoff) {
            cascade = CascadeExpectation::missingText(outcome.onlyMissing, copy.source.path);
            if (!cascade) {
                cascade = CascadeExpectation::shortfallText(copy.handoff->expectedFiles, outcome.totalFiles,
                                                            copy.source.path);
            }
        }
        if (!cascade) {
            copy.state = TransferState::done;
            stats.copiedBytes = stats.totalBytes;
            stats.verifiedBytes = stats.verifyTotalBytes;
            stats.phase = TransferPhase::verify;
        } else {
            copy.state = TransferState::failed;
            copy.failure = *cascade;
            copy.warningTexts.push_back(*cascade);
        }
        break;
    }
    }
    if (copy.state != TransferState::done && outcome.skipped >= 1) {
        stats.copiedBytes = std::min(stats.copiedBytes, outcome.copiedBytes);
    }

    TrailStep trail;
    entries_[id].cardTrailNotes.clear();
    if (copy.state == TransferState::done) {
        rememberDelivery(id, outcome);
        trail = cardTrailStep(copy, shared);
    } else {
        trail = deliveredNamesStep(copy, shared);
    }

    // The transfer keeps its running state until its trail and record are on disk: whoever is
    // told it ended (the list, the transitions, the finished observer, the events, a secondary
    // reading its folder) may read them.
    entries_[id].endingAs = copy.state;
    writeRecordThenConclude(std::move(copy), std::move(shared), std::move(trail), true, std::move(then));
}

void TransferManager::endWithoutRun(std::size_t index, const TransferOutcome& outcome) {
    Transfer ended = transfers_.at(index);
    ended.state = outcome.disposition == TransferOutcome::Disposition::canceled ? TransferState::canceled
                                                                                : TransferState::failed;
    ended.failure = outcome.failure;
    ended.stats.speed = 0;
    ended.stats.eta = 0;
    entries_[ended.id].endingAs = ended.state;
    writeRecordThenConclude(std::move(ended), std::make_shared<const TransferOutcome>(outcome), {}, false, {});
}

void TransferManager::concludeFinish(Transfer ended, std::shared_ptr<const TransferOutcome> shared,
                                     const Recorded& recorded, bool ran, const std::function<void()>& then) {
    const TransferOutcome& outcome = *shared;
    const std::string id = ended.id;
    auto found = indexOf(id);
    entries_[id].endingAs.reset();
    if (!found) {
        releaseOffThread(std::move(shared));
        if (then) then();
        return;
    }
    if (ended.state == TransferState::done) {
        entries_[id].cardTrailNotes = recorded.trailNotes;
        ended.warningTexts.insert(ended.warningTexts.end(), recorded.trailNotes.begin(), recorded.trailNotes.end());
    }
    const bool log = recorded.logged;
    const WrittenLog& written = recorded.written;
    if (log) adoptWritten(ended, recorded);
    const Milestone before = milestone(*found);
    transfers_[*found] = ended;
    publish();
    if (auto at = indexOf(id)) reportTransition(id, before, milestone(*at));
    if (log) settleZidodevGroup(ended);
    if (ended.state == TransferState::done) handOffToSecondaries(ended);

    // Appends a warning both to the value handed on and to the listed transfer.
    auto addWarning = [&](const EngineText& warning) {
        ended.warningTexts.push_back(warning);
        if (auto at = indexOf(id)) {
            transfers_[*at].warningTexts.push_back(warning);
            publish();
        }
    };
    if (log) {
        if (ran && written.requestedDestJSON && !written.destJSONPath) { addWarning(Logs::destinationLogUnwritten()); }
        if (written.requestedText && !written.textPath) { addWarning(Logs::destinationReceiptUnwritten()); }
        if (written.requestedSecondary && !written.secondaryJSONPath) { addWarning(Logs::secondaryLogUnwritten()); }
    }

    if (ended.state == TransferState::done) {
        if (hooks_.startClipProbe) {
            hooks_.startClipProbe(ended, outcome);
        } else if (recorded.clipsPending) {
            startClipProbe(ended, shared);
        }
    }

    {
        Entry& entry = entries_[id];
        entry.cancelBox.reset();
        entry.progressBox.reset();
        entry.consentBox.reset();
    }

    if (onTransferFinished) onTransferFinished(ended);

    if (onEvent) {
        const std::string basePath = ended.source.path;
        for (const auto& [failures, status] : {std::pair{&outcome.verifyFailures, "verify-failed"},
                                               std::pair{&outcome.unstableFailures, "source-unstable"}}) {
            const auto payloads = EventPayload::verificationIssues(eventPayload(ended, status, outcome), *failures,
                                                                   basePath, status, verificationIssueEventCap);
            for (const EventPayload& payload : payloads) fire(EventName::verificationIssue, payload);
        }
        if (ended.state == TransferState::done) {
            fire(EventName::transferDone, eventPayload(ended, "done", outcome));
        } else if (ended.state == TransferState::failed) {
            fire(EventName::transferFailed, eventPayload(ended, "failed", outcome));
        }
    }

    if (isDeadDependent(id)) {
        // Its primary was restarted while this record was written: it follows the primary again.
        const auto primary = ended.dependsOn ? transfer(*ended.dependsOn) : std::nullopt;
        const bool revived =
            primary && primary->state != TransferState::failed && primary->state != TransferState::canceled;
        if (auto at = indexOf(id); at && revived) {
            requeue(*at);
            reviveDeadDependents(id);
        }
    }
    if (ended.state != TransferState::done) failDeadDependents();
    fireAllIdleIfDone();
    releaseOffThread(std::move(shared));
    if (then) then();
}

void TransferManager::rememberDelivery(const std::string& id, const TransferOutcome& outcome) {
    const bool hasSecondary = std::ranges::any_of(transfers_, [&](const Transfer& t) { return t.dependsOn == id; });
    Entry& entry = entries_[id];
    if (!hasSecondary) {
        entry.deliveredRels.reset();
        entry.deliveredNames.clear();
        return;
    }
    std::vector<std::string> delivered = outcome.transferredRels;
    delivered.insert(delivered.end(), outcome.skippedDestinationRels.begin(), outcome.skippedDestinationRels.end());
    if (static_cast<std::int64_t>(delivered.size()) == outcome.totalFiles) {
        entry.deliveredRels = std::move(delivered);
    } else {
        entry.deliveredRels.reset();
    }
    if (auto t = transfer(id)) entry.deliveredNames = deliveredCardNames(*t, outcome);
}

void TransferManager::handOffToSecondaries(const Transfer& primary) {
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        const Transfer& t = transfers_[i];
        if (t.dependsOn == primary.id && !t.state.isTerminal() && !entryPart(t.id, &Entry::endingAs))
            handOff(i, primary);
    }
}

void TransferManager::failDeadDependents() {
    // A dependent of a dead dependent follows once that one has ended.
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        const Transfer& t = transfers_[i];
        if (t.state != TransferState::queued || !t.dependsOn || t.handoff || entryPart(t.id, &Entry::endingAs))
            continue;
        const auto primary = transfer(*t.dependsOn);
        std::optional<EngineText> text;
        if (!primary) {
            text = EngineText("Primary transfer is no longer in the queue, so there is nothing to copy from", {});
        } else if (primary->state == TransferState::failed || primary->state == TransferState::canceled) {
            text = EngineText("Primary transfer did not complete", {});
        }
        if (!text) continue;

        entries_[t.id].deadDependent = true;
        TransferOutcome outcome(TransferOutcome::Disposition::failed);
        outcome.failure = *text;
        endWithoutRun(i, outcome);
    }
}

void TransferManager::fireAllIdleIfDone() {
    if (idleFired_ || transfers_.empty()) return;
    if (std::ranges::any_of(transfers_, [](const Transfer& t) { return !t.state.isTerminal(); })) return;
    idleFired_ = true;
    EventPayload payload;
    payload.status = "idle";
    fire(EventName::allIdle, payload);
}

}  // namespace marlox
