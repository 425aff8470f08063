// The scheduler of the transfer queue: batches by strategy, the last checks before a start,
// the single runs on copy threads, and the free space each run may use.
#include "TransferManager.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <pthread.h>

#include "Bidi.h"
#include "MoveEligibility.h"
#include "Tokens.h"
#include "TransferManagerDetail.h"

namespace marlox {

using namespace queue_detail;

// MARK: Scheduler

void TransferManager::schedule() {
    if (schedulerRunning_) return;
    startPumpIfNeeded();
    schedulerRunning_ = true;
    post([](TransferManager& manager) { manager.schedulerStep(); });
}

void TransferManager::startPumpIfNeeded() {
    if (pumpHandle_) return;
    std::weak_ptr<Anchor> weak = anchor_;
    pumpHandle_ = executor_->postAfter(std::chrono::milliseconds(0), [weak] {
        if (auto anchor = weak.lock(); anchor && anchor->manager) anchor->manager->pumpTick();
    });
}

void TransferManager::pumpTick() {
    if (!schedulerRunning_ && !hasActive()) {
        pumpHandle_.reset();
        return;
    }
    publishProgress();
    std::weak_ptr<Anchor> weak = anchor_;
    pumpHandle_ = executor_->postAfter(pumpPeriod, [weak] {
        if (auto anchor = weak.lock(); anchor && anchor->manager) anchor->manager->pumpTick();
    });
}

void TransferManager::stopPumpIfIdle() {
    if (schedulerRunning_ || hasActive()) return;
    if (pumpHandle_) pumpHandle_->cancel();
    pumpHandle_.reset();
}

void TransferManager::schedulerStep() {
    auto batch = pickRunnable();
    if (!batch) {
        windDown();
        return;
    }
    start(*batch);
}

void TransferManager::windDown() {
    failDeadDependents();
    fireAllIdleIfDone();
    schedulerRunning_ = false;
    stopPumpIfIdle();
}

void TransferManager::runEnded() {
    if (--batchPending_ == 0) post([](TransferManager& manager) { manager.schedulerStep(); });
}

std::optional<std::vector<std::string>> TransferManager::pickRunnable() {
    failDeadDependents();
    std::vector<const Transfer*> candidates;
    for (const Transfer& t : transfers_) {
        if (t.state != TransferState::queued) continue;
        if (t.dependsOn && !t.handoff) continue;
        candidates.push_back(&t);
    }
    if (candidates.empty()) return std::nullopt;

    std::vector<std::string> batch;
    switch (strategy.value()) {
        case QueueStrategy::off:
            for (const Transfer* t : candidates) batch.push_back(t->id);
            break;
        case QueueStrategy::singleSource:
            for (const Transfer* t : candidates) {
                if (t->source.path == candidates.front()->source.path) batch.push_back(t->id);
            }
            break;
        case QueueStrategy::singleDestination: {
            std::set<std::string> roots;
            for (const Transfer* t : candidates) {
                if (roots.insert(t->destRoot).second) batch.push_back(t->id);
            }
            break;
        }
        case QueueStrategy::singleTransfer:
            batch.push_back(candidates.front()->id);
            break;
    }
    return batch;
}

void TransferManager::start(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        auto t = transfer(id);
        if (!t || t->state != TransferState::queued) continue;
        if (auto refusal = cardIdentityRefusal(*t)) {
            TransferOutcome outcome(TransferOutcome::Disposition::failed);
            outcome.failure = *refusal;
            finish(id, outcome);
            continue;
        }
        if (destinationRecordConflicts(*t)) {
            if (auto index = indexOf(id)) reserveAgain(*index);
        }
        adoptRecordedNames(id);
    }

    std::vector<std::string> batch;
    for (const std::string& id : ids) {
        auto index = indexOf(id);
        if (index && !transfers_[*index].state.isTerminal()) batch.push_back(id);
    }

    // Every transfer runs singly, each run beginning as a task of its own: the queue has no
    // fan-out copy yet to read one source once for several local destinations.
    batchPending_ = static_cast<int>(batch.size());
    if (batchPending_ == 0) {
        post([](TransferManager& manager) { manager.schedulerStep(); });
        return;
    }
    for (const std::string& id : batch) {
        post([id](TransferManager& manager) { manager.runSingle(id); });
    }
}

std::optional<EngineText> TransferManager::cardIdentityRefusal(const Transfer& t) const {
    if (t.dependsOn) return std::nullopt;
    const TransferSource& source = t.originSource();
    if (isRemote(source.path)) return std::nullopt;
    if (!source.volumeUUID) return std::nullopt;
    const std::string recorded = lowered(trimmed(*source.volumeUUID));
    if (recorded.empty()) return std::nullopt;
    auto presentUUID = volumeUUID(source.path);
    if (!presentUUID) return std::nullopt;
    const std::string present = lowered(trimmed(*presentUUID));
    if (present.empty()) return std::nullopt;
    if (present != recorded) return cardChangedText();
    return std::nullopt;
}

void TransferManager::reserveAgain(std::size_t index) {
    Transfer& t = transfers_.at(index);
    const std::string id = t.id;
    const std::string destRoot = t.destRoot;
    std::optional<OrganizeSpec> spec = organizeSpec(id);
    const std::string base = lookup(reservationBases_, id).value_or(t.destName);

    claims_.releaseClaim(claimedFolderName(index), destRoot, id);

    if (spec && Tokens::folderIsPerFile(spec->folderFormat)) {
        const std::string manifest = claims_.reserveManifestName(base, destRoot);
        claims_.bind(manifest, destRoot, id);
        spec->manifestName = manifest;
        organizeSpecs_.insert_or_assign(id, *spec);
        const auto reserved =
            claims_.reserveFolder(lookup(perFileFolderBases_, id).value_or(t.destName), destRoot, ContinuationContext{});
        claims_.bind(reserved.name, destRoot, id);
        transfers_[index].destName = reserved.name;
        publish();
        return;
    }

    const auto reserved =
        claims_.reserveFolder(base, destRoot, lookup(continuationContexts_, id).value_or(ContinuationContext{}));
    claims_.bind(reserved.name, destRoot, id);
    const std::string newPath = joinedDestPath(destRoot, reserved.name);
    transfers_[index].destName = reserved.name;
    transfers_[index].destPath = newPath;
    publish();
    if (spec) {
        spec->manifestName = lastComponent(reserved.name);
        spec->recordedNames.reset();
        organizeSpecs_.insert_or_assign(id, *spec);
    }
    if (reserved.decision.kind() == Continuation::Decision::Kind::fresh) {
        continuationNotes_.erase(id);
    } else {
        continuationNotes_.insert_or_assign(id, reserved.decision);
    }
    for (auto& [key, group] : zidodevGroups_) {
        for (auto& destination : group.destinations) {
            if (destination.transferId == id) {
                destination.path = newPath;
                break;
            }
        }
    }
}

std::optional<Transfer> TransferManager::transfer(const std::string& id) const {
    if (auto index = indexOf(id)) return transfers_[*index];
    return std::nullopt;
}

TransferOptions TransferManager::effectiveOptions(const std::string& id) const {
    TransferOptions options;
    if (auto stored = lookup(transferOptions_, id)) {
        options = *stored;
    } else {
        options.folderFormat = "{Source Name}";
        options.writeHashFile = true;
        options.writeClassicMHL = true;
        options.writeASCMHL = true;
        options.continueExistingFolder = true;
    }
    if (!MoveEligibility::verdict(id, transfers_).isAllowed()) {
        options.moveWhenSameVolume = false;
        options.crossVolumeMove = false;
    }
    return options;
}

std::optional<OrganizeSpec> TransferManager::organizeSpec(const std::string& id) const { return lookup(organizeSpecs_, id); }

std::optional<Continuation::Decision> TransferManager::continuationDecision(const std::string& id) const {
    return lookup(continuationNotes_, id);
}

bool TransferManager::hasActive() const {
    return std::ranges::any_of(transfers_, [](const Transfer& t) { return t.state.isActive(); });
}

// MARK: Runs

void TransferManager::markRunning(std::size_t index) {
    const Milestone before = milestone(index);
    transfers_[index].state = TransferState::running;
    publish();
    transfers_[index].stats.phase = TransferPhase::copy;
    publish();
    reportTransition(transfers_[index].id, before, milestone(index));
    startTimes_.insert_or_assign(transfers_[index].id, platform_.now());
}

void TransferManager::recordMoveNote(const std::string& id) {
    if (auto note = MoveEligibility::verdict(id, transfers_).noteText()) {
        suppressedMoveNotes_.insert_or_assign(id, *note);
    } else {
        suppressedMoveNotes_.erase(id);
    }
}

template <class Box>
std::shared_ptr<Box> TransferManager::boxFor(std::map<std::string, std::shared_ptr<Box>>& boxes, const std::string& id) {
    auto& box = boxes[id];
    if (!box) box = std::make_shared<Box>();
    return box;
}

void TransferManager::runSingle(const std::string& id) {
    auto deliver = [this, id](TransferOutcome outcome) {
        finish(id, outcome);
        runEnded();
    };
    auto index = indexOf(id);
    if (!index) return deliver(TransferOutcome(TransferOutcome::Disposition::canceled));
    if (auto box = cancelBox(id); box && box->cancelled()) {
        TransferOutcome outcome(TransferOutcome::Disposition::canceled);
        outcome.totalFiles = transfers_[*index].stats.totalFiles;
        return deliver(outcome);
    }
    markRunning(*index);
    const Transfer t = transfers_[*index];

    TransferOptions options = effectiveOptions(id);
    options.destinationCapacity = destinationCapacity(t.destRoot, id);
    if (t.handoff) options.only = lookup(cascadeReadSets_, id).value_or(std::set<std::string>{});

    if (auto queued = lookup(transferOptions_, id);
        queued && (queued->moveWhenSameVolume || queued->crossVolumeMove) && !options.moveWhenSameVolume &&
        !options.crossVolumeMove) {
        recordMoveNote(id);
    }

    std::optional<OrganizeSpec> spec = organizeSpec(id);
    if (t.handoff && spec) spec = spec->mirroring();

    auto cancelBox = boxFor(cancelBoxes_, id);
    auto progressBox = boxFor(progressBoxes_, id);
    auto consent = boxFor(consentBoxes_, id);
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
    std::thread([executor = executor_, runner = runner_, weak, id, source = fs::path(t.source.path),
                 destRoot = fs::path(t.destRoot), folderName = t.destName, options, spec, cancelBox, progressBox,
                 consent, destFS] {
        ::pthread_setname_np(::pthread_self(), "marlox-copy");
        TransferOutcome outcome = runner->run(
            source, destRoot, folderName, options, spec, destFS.get(), [cancelBox] { return cancelBox->cancelled(); },
            [consent] { return consent->allowed(); },
            [progressBox](const CopyProgress& progress) { progressBox->store(progress); });
        executor->post([weak, id, outcome = std::move(outcome)] {
            if (auto anchor = weak.lock(); anchor && anchor->manager) {
                anchor->manager->finish(id, outcome);
                anchor->manager->runEnded();
            }
        });
    }).detach();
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
        if (auto it = expectedBytes_.find(other.id); it != expectedBytes_.end()) {
            expected = std::max(expected, it->second);
        } else if (auto measured = platform_.sourceBytes(other.source.path)) {
            expectedBytes_[other.id] = *measured;
            expected = std::max(expected, *measured);
        }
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
