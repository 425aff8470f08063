// The runs of started transfers: a fan-out group copied in one read of its source, a single
// transfer through the copy runner, each on a copy thread of its own that shares only its
// transfers' boxes with the queue; and the free space each run may use.
#include "queue/TransferManager.h"

#include <algorithm>
#include <filesystem>

#include "base/FreedMemory.h"
#include "copy/FanOutCopy.h"
#include "queue/EngineCopyRunner.h"
#include "queue/MoveEligibility.h"
#include "queue/TransferManagerDetail.h"
#include "text/Bidi.h"

namespace marlox {

using namespace queue_detail;

void TransferManager::markRunning(std::size_t index) {
    const std::string id = transfers_[index].id;
    const Milestone before = milestone(index);
    transfers_[index].state = TransferState::running;
    publish();
    // Observers of the list run inside publish(), so the transfer is looked up again.
    if (auto at = indexOf(id)) {
        transfers_[*at].stats.phase = TransferPhase::copy;
        publish();
    }
    if (auto at = indexOf(id)) reportTransition(id, before, milestone(*at));
    Entry& entry = entries_[id];
    entry.startTime = platform_.now();
    entry.movedBytes = -1;
    entry.stillTicks = 0;
}

bool TransferManager::queuedAsMove(const std::string& id) const {
    const auto queued = entryPart(id, &Entry::options);
    return queued && (queued->moveWhenSameVolume || queued->crossVolumeMove);
}

void TransferManager::recordMoveNote(const std::string& id) {
    entries_[id].suppressedMoveNote = MoveEligibility::verdict(id, transfers_).noteText();
}

void TransferManager::runGroup(const std::vector<std::string>& ids) {
    std::vector<std::string> started;
    std::vector<FanOutDestination> destinations;
    for (const std::string& id : ids) {
        auto index = indexOf(id);
        if (!index) continue;
        if (auto box = cancelBox(id); box && box->cancelled()) continue;
        if (transfers_[*index].state.isTerminal()) continue;
        const std::string destRoot = transfers_[*index].destRoot;
        markRunning(*index);  // observers run here and may change the list
        // A fan-out never moves: a member that asked to gets the shared-source note.
        if (queuedAsMove(id)) recordMoveNote(id);
        Entry& entry = entries_[id];
        auto cancelBox = ensured(entry.cancelBox);
        auto progressBox = ensured(entry.progressBox);
        started.push_back(id);
        destinations.push_back(FanOutDestination{
            fs::path(destRoot), destinationCapacity(destRoot, id), [cancelBox] { return cancelBox->cancelled(); },
            [progressBox](const CopyProgress& progress) { progressBox->store(progress); }});
    }

    // The run ends for the scheduler once every member has taken its end state. Outcomes are
    // shared from the copy thread: their per-file lists are never copied on this thread.
    using Outcomes = std::map<std::string, std::shared_ptr<const TransferOutcome>>;
    auto deliver = [ids](TransferManager& manager, Outcomes outcomes) {
        auto left = std::make_shared<std::size_t>(ids.size());
        auto memberEnded = [&manager, left] {
            if (--*left == 0) manager.runEnded();
        };
        if (ids.empty()) return manager.runEnded();
        for (const std::string& id : ids) {
            auto it = outcomes.find(id);
            manager.finishThen(id,
                               it != outcomes.end()
                                   ? std::move(it->second)
                                   : std::make_shared<const TransferOutcome>(TransferOutcome::Disposition::canceled),
                               memberEnded);
        }
    };
    auto first = started.empty() ? std::nullopt : transfer(started.front());
    if (!first) return deliver(*this, {});

    // One member speaks for all: the grouping admitted only members that agree on the source,
    // the folder name, the effective options and the organize settings.
    CopyEngine::FanOutRequest request;
    const TransferOptions options = effectiveOptions(first->id);
    request.source = first->source.path;
    request.destinations = std::move(destinations);
    request.folderName = first->destName;
    applyProofOptions(options, request);
    request.organize = organizeSpec(first->id);
    auto copy = hooks_.fanOutCopy ? hooks_.fanOutCopy : CopyEngine::performFanOutCopy;
    // Every member ends with the same outcome when the copy gives none of its own.
    auto allOf = [started](const TransferOutcome& outcome) {
        const auto shared = std::make_shared<const TransferOutcome>(outcome);
        Outcomes outcomes;
        for (const std::string& id : started) outcomes.emplace(id, shared);
        return outcomes;
    };
    std::weak_ptr<Anchor> weak = anchor_;
    try {
        platform_.startThread(
            "marlox-fanout", [executor = executor_, weak, copy, started, request = std::move(request), deliver, allOf] {
                Outcomes outcomes;
                try {
                    std::vector<CopyResult> results = copy(request);
                    for (std::size_t i = 0; i < std::min(started.size(), results.size()); ++i) {
                        outcomes.emplace(started[i], std::make_shared<const TransferOutcome>(std::move(results[i])));
                    }
                } catch (...) { outcomes = allOf(runFailedOutcome(caughtText())); }
                returnFreedMemory();
                executor->post([weak, outcomes = std::move(outcomes), deliver]() mutable {
                    if (auto anchor = weak.lock(); anchor && anchor->manager)
                        deliver(*anchor->manager, std::move(outcomes));
                });
            });
    } catch (...) { deliver(*this, allOf(runNotStartedOutcome(caughtText()))); }
}

void TransferManager::runSingle(const std::string& id) {
    auto deliver = [this, id](TransferOutcome outcome) {
        finishThen(id, std::make_shared<const TransferOutcome>(std::move(outcome)), [this] { runEnded(); });
    };
    auto index = indexOf(id);
    if (!index) return deliver(TransferOutcome(TransferOutcome::Disposition::canceled));
    if (auto box = cancelBox(id); box && box->cancelled()) {
        TransferOutcome outcome(TransferOutcome::Disposition::canceled);
        outcome.totalFiles = transfers_[*index].stats.totalFiles;
        return deliver(outcome);
    }
    const Transfer t = transfers_[*index];
    markRunning(*index);  // observers run here and may change the list

    TransferOptions options = effectiveOptions(id);
    options.destinationCapacity = destinationCapacity(t.destRoot, id);
    if (t.handoff) options.only = cascadeReadSet(id).value_or(std::set<std::string>{});

    if (queuedAsMove(id) && !options.moveWhenSameVolume && !options.crossVolumeMove) recordMoveNote(id);

    std::optional<OrganizeSpec> spec = organizeSpec(id);
    if (t.handoff && spec) spec = spec->mirroring();

    Entry& entry = entries_[id];
    auto cancelBox = ensured(entry.cancelBox);
    auto progressBox = ensured(entry.progressBox);
    auto consent = ensured(entry.consentBox);
    if (!MoveEligibility::verdict(id, transfers_).isAllowed()) consent->withdraw();

    if (auto refusal = hooks_.bucketRefusal ? hooks_.bucketRefusal(t) : bucketRefusal(t)) {
        TransferOutcome outcome(TransferOutcome::Disposition::failed);
        outcome.failure = *refusal;
        return deliver(outcome);
    }
    // Built here as a value; the copy thread owns it for the run.
    std::shared_ptr<DestinationFS> destFS = bucketFileSystem(t.destRoot);

    // The copy thread gets values and the boxes only; its result comes back through the executor.
    std::weak_ptr<Anchor> weak = anchor_;
    try {
        platform_.startThread(
            "marlox-copy", [executor = executor_, runner = runner_, weak, id, source = fs::path(t.source.path),
                            destRoot = fs::path(t.destRoot), folderName = t.destName, options, spec, cancelBox,
                            progressBox, consent, destFS] {
                TransferOutcome outcome(TransferOutcome::Disposition::failed);
                try {
                    outcome = runner->run(
                        source, destRoot, folderName, options, spec, destFS.get(),
                        [cancelBox] { return cancelBox->cancelled(); }, [consent] { return consent->allowed(); },
                        [progressBox](const CopyProgress& progress) { progressBox->store(progress); });
                } catch (...) { outcome = runFailedOutcome(caughtText()); }
                // Shared, so the executor's thread never copies the run's per-file lists.
                executor->post([weak, id,
                                outcome = std::make_shared<const TransferOutcome>(std::move(outcome))]() mutable {
                    if (auto anchor = weak.lock(); anchor && anchor->manager) {
                        TransferManager& manager = *anchor->manager;
                        manager.finishThen(id, std::move(outcome), [&manager] { manager.runEnded(); });
                    }
                });
            });
    } catch (...) { deliver(runNotStartedOutcome(caughtText())); }
}

DestinationCapacity TransferManager::destinationCapacity(const std::string& destRoot, const std::string& id) {
    if (!startsWith(destRoot, "/")) {
        if (auto at = destRoot.find("://"); at != std::string::npos) {
            const std::string scheme = destRoot.substr(0, at);
            if (!scheme.empty() && scheme.find('/') == std::string::npos) {
                return DestinationCapacity::unknowable(
                    EngineText("“%@://” destinations report no free space", {scheme}));
            }
        }
    }
    auto freeBytes = platform_.freeBytes(destRoot);
    if (!freeBytes) {
        return DestinationCapacity::unknowable(
            EngineText("the volume behind %@ would not report its free space", {Bidi::isolated(destRoot)}));
    }
    const auto device = platform_.deviceOf(destRoot);
    if (!device) return DestinationCapacity::free(*freeBytes);

    // Every other unfinished transfer on the same device claims what it may still write. A
    // transfer whose copy has not scanned its source yet shows no total, so its claim is the
    // size of its source measured now; counting only reported totals let two runs started in
    // one batch both pass the space check and fill the drive part way.
    std::vector<SpacePreflight::Claim> claims;
    for (const Transfer& other : transfers_) {
        if (other.id == id) continue;
        if (other.state != TransferState::queued && !other.state.isActive()) continue;
        if (other.stats.phase == TransferPhase::verify) continue;
        std::int64_t expected = other.stats.totalBytes;
        std::optional<std::int64_t>& measured = entries_[other.id].expectedBytes;
        if (!measured) measured = platform_.sourceBytes(other.source.path);
        if (measured) expected = std::max(expected, *measured);
        const std::int64_t remaining = saturatingSubtract(expected, other.stats.dealtWithBytes());
        claims.push_back({other.destRoot, std::max<std::int64_t>(0, remaining)});
    }
    // Claims to this same root count too: two transfers into one root share its free space.
    std::int64_t others = 0;
    for (const auto& domain : SpacePreflight::claimsByDomain(claims, platform_.deviceOf)) {
        if (domain.domain == device) others = domain.bytes;
    }
    return DestinationCapacity::free(std::max<std::int64_t>(0, saturatingSubtract(*freeBytes, others)));
}

}  // namespace marlox
