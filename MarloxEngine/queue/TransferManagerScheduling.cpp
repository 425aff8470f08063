// The scheduler of the transfer queue: batches by strategy, the last checks before a start,
// the fan-out groups of a batch, and the lookups runs and the application use.
#include "queue/TransferManager.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

#include "copy/FanOutEligibility.h"
#include "naming/Tokens.h"
#include "queue/MoveEligibility.h"
#include "queue/TransferManagerDetail.h"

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
        if (entryPart(t.id, &Entry::endingAs)) continue;  // ended; its record is being written
        candidates.push_back(&t);
    }
    if (candidates.empty()) return std::nullopt;

    std::vector<std::string> batch;
    switch (settings.strategy.value()) {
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
    case QueueStrategy::singleTransfer: batch.push_back(candidates.front()->id); break;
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
        if (cardIsUnproven(*t)) {
            if (auto index = indexOf(id)) treatCardAsUnproven(*index);
            t = transfer(id);
        }
        if (destinationRecordConflicts(*t)) {
            if (auto index = indexOf(id)) reserveAgain(*index);
        }
        adoptRecordedNames(id);
    }

    std::vector<std::string> batch;
    for (const std::string& id : ids) {
        auto index = indexOf(id);
        if (index && !transfers_[*index].state.isTerminal() && !entryPart(id, &Entry::endingAs)) batch.push_back(id);
    }

    // Groups first, then the singles; each run begins as a task of its own and reports its end
    // to the batch.
    const auto groups = fanOutGroups(batch);
    std::set<std::string> grouped;
    for (const auto& group : groups) grouped.insert(group.begin(), group.end());
    std::erase_if(batch, [&](const std::string& id) { return grouped.count(id) > 0; });

    batchPending_ = static_cast<int>(groups.size() + batch.size());
    if (batchPending_ == 0) {
        post([](TransferManager& manager) { manager.schedulerStep(); });
        return;
    }
    for (const auto& group : groups) {
        post([group](TransferManager& manager) { manager.runGroup(group); });
    }
    for (const std::string& id : batch) {
        post([id](TransferManager& manager) { manager.runSingle(id); });
    }
}

std::vector<std::vector<std::string>> TransferManager::fanOutGroups(const std::vector<std::string>& ids) const {
    // Scripted runners copy nothing themselves, so their transfers never share a read.
    if (!runner_->isEngineRunner()) return {};
    std::vector<std::string> sourceOrder;
    std::map<std::string, std::vector<std::string>> bySource;
    for (const std::string& id : ids) {
        auto t = transfer(id);
        if (!t) continue;
        if (auto box = cancelBox(id); box && box->cancelled()) continue;
        auto& filed = bySource[t->source.path];
        if (filed.empty()) sourceOrder.push_back(t->source.path);
        filed.push_back(id);
    }
    std::vector<std::vector<std::string>> groups;
    for (const std::string& source : sourceOrder) {
        const auto& members = bySource[source];
        if (members.size() < 2) continue;
        std::vector<FanOutEligibility::Candidate> candidates;
        for (const std::string& id : members) {
            auto candidate = fanOutCandidate(id);
            if (!candidate) break;
            candidates.push_back(std::move(*candidate));
        }
        if (candidates.size() != members.size()) continue;
        if (FanOutEligibility::decide(candidates).fansOut()) groups.push_back(members);
    }
    return groups;
}

std::optional<FanOutEligibility::Candidate> TransferManager::fanOutCandidate(const std::string& id) const {
    auto t = transfer(id);
    if (!t) return std::nullopt;
    FanOutEligibility::Candidate candidate;
    candidate.id = id;
    candidate.sourcePath = t->source.path;
    candidate.destRoot = t->destRoot;
    candidate.destFolderName = t->destName;
    candidate.isCascadeSecondary = t->dependsOn.has_value();
    candidate.options = effectiveOptions(id);
    candidate.organize = organizeSpec(id);
    candidate.movesSource = candidate.options.moveWhenSameVolume || candidate.options.crossVolumeMove;
    // An object store is never probed; a per-file layout writes its folders under the root itself.
    if (!isRemote(t->destRoot)) {
        const bool perFile = candidate.organize && Tokens::folderIsPerFile(candidate.organize->folderFormat);
        const fs::path folder = perFile ? fs::path(t->destRoot) : fs::path(t->destRoot) / t->destName;
        // Anything at the path counts, a dangling link or an entry we may not examine too.
        auto present = [](const fs::path& path) {
            struct stat info {};
            return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
        };
        candidate.destinationFolderExists = present(folder);
        candidate.hasExistingASCMHLChain = candidate.options.mode == CopyMode::pro && candidate.options.writeASCMHL &&
                                           present(folder / "ascmhl" / "ascmhl_chain.xml");
    }
    return candidate;
}

std::optional<EngineText> TransferManager::cardIdentityRefusal(const Transfer& t) const {
    if (t.dependsOn) return std::nullopt;
    const TransferSource& source = t.originSource();
    if (isRemote(source.path)) return std::nullopt;
    if (!source.volumeUUID) return std::nullopt;
    const std::string recorded = AsciiText::lowercased(AsciiText::trimmingWhitespace(*source.volumeUUID));
    if (recorded.empty()) return std::nullopt;
    auto presentUUID = volumeUUID(source.path);
    if (!presentUUID) return std::nullopt;
    const std::string present = AsciiText::lowercased(AsciiText::trimmingWhitespace(*presentUUID));
    if (present.empty()) return std::nullopt;
    if (present != recorded) return cardChangedText();
    return std::nullopt;
}

bool TransferManager::cardIsUnproven(const Transfer& t) const {
    if (t.dependsOn) return false;
    const TransferSource& source = t.originSource();
    if (isRemote(source.path) || !source.volumeUUID || isBlank(*source.volumeUUID)) return false;
    return !volumeUUID(source.path).has_value();
}

void TransferManager::treatCardAsUnproven(std::size_t index) {
    const std::string id = transfers_.at(index).id;
    auto context = entryPart(id, &Entry::continuationContext);
    if (!context || !context->allowed || !context->identity) return;
    // The identity read at enqueue proves nothing about the card there now: the folder it
    // would continue into, and the marks after the copy, rest on that identity alone.
    context->identity.reset();
    context->allowed = false;
    entries_[id].continuationContext = context;
    if (auto decision = continuationDecision(id); decision && decision->isContinuation()) reserveAgain(index);

    const EngineText note(
        "The card mounted at this path could not be identified now, so it is not proven to be the one this offload "
        "was queued for: its footage goes to a new folder rather than continuing into an earlier one, and neither the "
        "card nor the folder is marked with this offload.",
        {});
    auto& notes = entries_[id].enqueueNotes;
    if (std::ranges::none_of(notes, [&](const EngineText& n) { return n.english() == note.english(); })) {
        notes.push_back(note);
        transfers_.at(index).warningTexts.push_back(note);
        publish();
    }
}

void TransferManager::reserveAgain(std::size_t index) {
    Transfer& t = transfers_.at(index);
    const std::string id = t.id;
    const std::string destRoot = t.destRoot;
    std::optional<OrganizeSpec> spec = organizeSpec(id);
    const std::string base = entryPart(id, &Entry::reservationBase).value_or(t.destName);

    claims_.releaseClaim(claimedFolderName(index), destRoot, id);

    if (spec && Tokens::folderIsPerFile(spec->folderFormat)) {
        const std::string manifest = claims_.reserveManifestName(base, destRoot);
        claims_.bind(manifest, destRoot, id);
        spec->manifestName = manifest;
        entries_[id].organizeSpec = spec;
        const auto reserved = claims_.reserveFolder(entryPart(id, &Entry::perFileFolderBase).value_or(t.destName),
                                                    destRoot, ContinuationContext{});
        claims_.bind(reserved.name, destRoot, id);
        transfers_[index].destName = reserved.name;
        publish();
        return;
    }

    const auto reserved = claims_.reserveFolder(
        base, destRoot, entryPart(id, &Entry::continuationContext).value_or(ContinuationContext{}));
    claims_.bind(reserved.name, destRoot, id);
    const std::string newPath = joinedDestPath(destRoot, reserved.name);
    transfers_[index].destName = reserved.name;
    transfers_[index].destPath = newPath;
    publish();
    if (spec) {
        spec->manifestName = PathText::lastComponent(reserved.name);
        spec->recordedNames.reset();
        entries_[id].organizeSpec = spec;
    }
    if (reserved.decision.kind() == Continuation::Decision::Kind::fresh) {
        entries_[id].continuationNote.reset();
    } else {
        entries_[id].continuationNote = reserved.decision;
    }
    for (auto& [key, entry] : entries_) {
        if (!entry.zidodevGroup) continue;
        for (auto& destination : entry.zidodevGroup->destinations) {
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
    if (auto stored = entryPart(id, &Entry::options)) {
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

std::optional<OrganizeSpec> TransferManager::organizeSpec(const std::string& id) const {
    return entryPart(id, &Entry::organizeSpec);
}

std::optional<Continuation::Decision> TransferManager::continuationDecision(const std::string& id) const {
    return entryPart(id, &Entry::continuationNote);
}

bool TransferManager::hasActive() const {
    return std::ranges::any_of(transfers_, [](const Transfer& t) { return t.state.isActive(); });
}

}  // namespace marlox
