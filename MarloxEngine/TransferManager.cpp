#include "TransferManager.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "Bidi.h"
#include "CascadeExpectation.h"
#include "Clock.h"
#include "ContentDate.h"
#include "FailureDomains.h"
#include "MoveEligibility.h"
#include "Notifications.h"
#include "Tokens.h"
#include "TransferElement.h"

namespace fs = std::filesystem;

namespace marlox {

namespace {

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string trimmed(std::string_view text) {
    std::size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
    return std::string(text.substr(from, to - from));
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isRemote(std::string_view path) { return path.find("://") != std::string_view::npos; }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The folder path under a root: buckets join with exactly one "/", local roots as paths.
std::string joinedDestPath(const std::string& destRoot, const std::string& name) {
    if (startsWith(destRoot, "s3://")) {
        return destRoot + (destRoot.ends_with("/") ? "" : "/") + name;
    }
    return (fs::path(destRoot) / name).string();
}

std::string lastComponent(const std::string& name) {
    auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string standardized(const std::string& path) {
    std::string out = fs::path(path).lexically_normal().string();
    while (out.size() > 1 && out.ends_with("/")) out.pop_back();
    return out;
}

TransferManager::Milestone milestoneOf(const Transfer& transfer) { return {transfer.state, transfer.stats.phase}; }

std::optional<std::string> liveVolumeUUID(const std::string& path) {
    struct stat target{};
    if (::stat(path.c_str(), &target) != 0) return std::nullopt;
    std::error_code ec;
    for (fs::directory_iterator it("/dev/disk/by-uuid", ec), end; !ec && it != end; it.increment(ec)) {
        struct stat device{};
        if (::stat(it->path().c_str(), &device) == 0 && S_ISBLK(device.st_mode) && device.st_rdev == target.st_dev) {
            return it->path().filename().string();
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> liveSourceBytes(const std::string& path) {
    std::error_code ec;
    std::int64_t total = 0;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return std::nullopt;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code entryError;
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            auto size = it->file_size(entryError);
            if (!entryError) total = saturatingAdd(total, static_cast<std::int64_t>(size));
        }
    }
    return total;
}

const EngineText& cardChangedText() {
    static const EngineText text("The card mounted at this path now is not the one these copies were made from.", {});
    return text;
}

}  // namespace

TransferManager::Platform TransferManager::Platform::live() {
    Platform platform;
    platform.volumeUUIDAt = liveVolumeUUID;
    platform.freeBytes = [](const std::string& path) { return FailureDomains::freeBytes(path); };
    platform.deviceOf = [](const std::string& path) { return FailureDomains::reading(path).key; };
    platform.sourceBytes = liveSourceBytes;
    platform.now = [] { return Moment(std::chrono::system_clock::now()); };
    return platform;
}

TransferManager::TransferManager(std::shared_ptr<Executor> executor, std::shared_ptr<CopyRunner> runner,
                                 Platform platform, Hooks hooks)
    : executor_(std::move(executor)),
      runner_(std::move(runner)),
      platform_(std::move(platform)),
      hooks_(std::move(hooks)),
      anchor_(std::make_shared<Anchor>(Anchor{this})),
      claims_(
          [this](const std::string& id) -> std::optional<TransferState> {
              if (auto index = indexOf(id)) return transfers_[*index].state;
              return std::nullopt;
          },
          hooks_.bucketReservation) {
    const Platform live = Platform::live();
    if (!platform_.volumeUUIDAt) platform_.volumeUUIDAt = live.volumeUUIDAt;
    if (!platform_.freeBytes) platform_.freeBytes = live.freeBytes;
    if (!platform_.deviceOf) platform_.deviceOf = live.deviceOf;
    if (!platform_.sourceBytes) platform_.sourceBytes = live.sourceBytes;
    if (!platform_.now) platform_.now = live.now;
}

TransferManager::~TransferManager() {
    // Pending tasks and copy results find the anchor empty and do nothing.
    anchor_->manager = nullptr;
    if (pumpHandle_) pumpHandle_->cancel();
}

void TransferManager::post(std::function<void(TransferManager&)> task) {
    std::weak_ptr<Anchor> weak = anchor_;
    executor_->post([weak, task = std::move(task)] {
        if (auto anchor = weak.lock(); anchor && anchor->manager) task(*anchor->manager);
    });
}

// MARK: Published state and small lookups

void TransferManager::publish() {
    if (onTransfersChanged) onTransfersChanged(transfers_);
}

void TransferManager::reportTransition(const std::string& id, Milestone before, Milestone after) const {
    if (before != after && onTransferTransition) {
        onTransferTransition(id, before.state, after.state, before.phase, after.phase);
    }
}

std::optional<std::size_t> TransferManager::indexOf(const std::string& id) const {
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        if (transfers_[i].id == id) return i;
    }
    return std::nullopt;
}

void TransferManager::fire(EventName name, const EventPayload& payload) const {
    if (onEvent) onEvent(name, payload);
}

void TransferManager::setCounter(std::int64_t value) {
    counter_ = std::max<std::int64_t>(1, value);
    if (onCounterChanged) onCounterChanged(counter_);
}

Tokens::CounterScan TransferManager::seedCounter(const std::vector<std::string>& destRoots,
                                                 const std::optional<std::string>& folderFormat) {
    auto scan = Tokens::scanCounterDetailed(destRoots, folderFormat, 2, 20000);
    setCounter(scan.next);
    return scan;
}

std::optional<PostDeliveryBadge> TransferManager::postDelivery(const std::string& id) const {
    auto it = postDeliveryWork_.find(id);
    if (it == postDeliveryWork_.end()) return std::nullopt;
    return it->second;
}

void TransferManager::setPostDeliveryForPreview(std::optional<PostDeliveryBadge> badge, const std::string& id) {
    if (badge) {
        postDeliveryWork_.insert_or_assign(id, *badge);
    } else {
        postDeliveryWork_.erase(id);
    }
    if (onPostDeliveryChanged) onPostDeliveryChanged(postDeliveryWork_);
}

TransferManager::Milestone TransferManager::milestone(std::size_t index) const {
    return milestoneOf(transfers_.at(index));
}

std::optional<std::string> TransferManager::volumeUUID(const std::string& path) const {
    if (path.empty() || isRemote(path)) return std::nullopt;
    auto uuid = platform_.volumeUUIDAt(path);
    if (!uuid || isBlank(*uuid)) return std::nullopt;
    return uuid;
}

std::string TransferManager::claimedFolderName(std::size_t index) const {
    const Transfer& t = transfers_.at(index);
    auto spec = organizeSpecs_.find(t.id);
    if (spec != organizeSpecs_.end() && Tokens::folderIsPerFile(spec->second.folderFormat)) {
        return spec->second.manifestName;
    }
    return t.destName;
}

template <class Map> static auto lookup(const Map& map, const std::string& id) -> std::optional<typename Map::mapped_type> {
    auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::vector<EngineText> TransferManager::enqueueNotes(const std::string& id) const {
    return lookup(enqueueNotes_, id).value_or(std::vector<EngineText>{});
}
std::optional<ZidodevGroup> TransferManager::zidodevGroup(const std::string& id) const { return lookup(zidodevGroups_, id); }
std::optional<std::string> TransferManager::reportLanguage(const std::string& id) const { return lookup(reportLanguages_, id); }
std::optional<std::string> TransferManager::destVolumeUUID(const std::string& id) const { return lookup(destVolumeUUIDs_, id); }
std::optional<EngineText> TransferManager::suppressedMoveNote(const std::string& id) const {
    return lookup(suppressedMoveNotes_, id);
}
std::optional<std::set<std::string>> TransferManager::cascadeReadSet(const std::string& id) const {
    return lookup(cascadeReadSets_, id);
}
std::optional<std::map<std::string, std::string>> TransferManager::cascadeCardKeys(const std::string& id) const {
    return lookup(cascadeCardKeys_, id);
}
std::shared_ptr<CancelBox> TransferManager::cancelBox(const std::string& id) const {
    return lookup(cancelBoxes_, id).value_or(nullptr);
}
std::shared_ptr<ConsentBox> TransferManager::consentBox(const std::string& id) const {
    return lookup(consentBoxes_, id).value_or(nullptr);
}

// MARK: Enqueueing

void TransferManager::add(const std::vector<Pair>& pairs, const TransferOptions& options) {
    const Moment effectiveDate = Clock::effectiveDate(options.effectiveDatePrefs, platform_.now());
    const std::string defaultFolderFormat = options.folderFormat.empty() ? "{Source Name}" : options.folderFormat;
    idleFired_ = false;

    // One group per source path, in order of first appearance.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Pair*>> groups;
    for (const Pair& pair : pairs) {
        auto [it, inserted] = groups.try_emplace(pair.source.path);
        if (inserted) order.push_back(pair.source.path);
        it->second.push_back(&pair);
    }

    for (const std::string& path : order) {
        const std::vector<const Pair*>& group = groups[path];
        const Pair& first = *group.front();

        TransferSource source = first.source;
        if (!source.volumeUUID) source.volumeUUID = volumeUUID(source.path);
        const std::optional<Preset>& preset = first.preset;

        // Every destination of one source shares one {Counter}.
        const std::int64_t sourceCounter = counter_;
        counter_ += 1;
        if (onCounterChanged) onCounterChanged(counter_);

        std::string folderFormat = defaultFolderFormat;
        std::string renameFormat = options.renameFormat;
        IgnoreRules ignore = options.ignore;
        if (preset) {
            if (!preset->folderFormat.empty()) folderFormat = preset->folderFormat;
            renameFormat = preset->renameFormat;
            ignore = preset->ignore;
        }

        std::map<std::string, std::string> elements = options.elements;
        std::set<std::string> freeText = options.freeTextElements;
        if (preset && !preset->elements.empty()) {
            for (auto& [name, value] :
                 TransferElement::values(preset->elements, options.elements, effectiveDate, sourceCounter)) {
                elements[name] = value;
            }
            for (const TransferElement& element : preset->elements) freeText.erase(element.name);
            freeText.merge(TransferElement::freeTextNames(preset->elements));
        }

        std::string label;
        if (source.label && !isBlank(*source.label)) {
            label = *source.label;
        } else if (preset && !preset->cardName.empty()) {
            label = preset->cardName;
        } else {
            label = source.name;
        }

        std::optional<Moment> contentDate;
        std::optional<EngineText> contentNote;
        if (Tokens::usesContentTokens({folderFormat, renameFormat})) {
            auto oldest = Tokens::oldestMTimeChecked(source.path, ignore);
            contentDate = oldest.date;
            if (oldest.unreadable) {
                contentNote = EngineText(
                    "Part of this source could not be read while its content date was worked out, so the {Content …} "
                    "date in its folder or file names is the oldest of what could be read and may not be the "
                    "footage's day.",
                    {});
            } else if (!oldest.date) {
                contentNote = EngineText(
                    "No content date could be read from this source, so its {Content …} tokens expanded to nothing in "
                    "its folder or file names.",
                    {});
            }
        }

        const bool perFile = Tokens::folderIsPerFile(folderFormat);
        std::optional<EngineText> sharedWarning;
        if (group.size() >= 2) {
            std::vector<std::string> roots;
            for (const Pair* pair : group) roots.push_back(pair->destRoot);
            sharedWarning = FailureDomains::sharedDeviceWarning(FailureDomains::redundancy(roots));
        }

        const std::string groupId = AppNotification::freshId();
        std::map<std::string, std::string> idByRoot;
        std::vector<ZidodevDestination> destinations;

        for (const Pair* pairPtr : group) {
            const Pair& pair = *pairPtr;
            TokenContext context;
            context.sourceName = source.name;
            context.counter = sourceCounter;
            context.fileCounter = 1;
            context.label = label;
            context.effectiveDate = effectiveDate;
            context.contentDate = contentDate;
            context.elements = elements;
            context.freeTextElements = freeText;
            context.production = options.production;

            std::string expanded = Tokens::expandFolder(folderFormat, context);
            if (expanded.empty()) expanded = source.name;

            const ContinuationContext continuation{pair.cardRoot, pair.cardIdentity, options.continueExistingFolder};
            FolderReservation reservation;
            std::string manifestName, destName, destPath, base;
            if (perFile) {
                reservation = FolderReservation{expanded, Continuation::Decision::fresh()};
                base = Tokens::cleanComponent(source.name);
                manifestName = claims_.reserveManifestName(base, pair.destRoot);
                destName = expanded;
                destPath = pair.destRoot;
            } else {
                reservation = claims_.reserveFolder(expanded, pair.destRoot, continuation);
                base = expanded;
                destName = reservation.name;
                manifestName = lastComponent(destName);
                destPath = joinedDestPath(pair.destRoot, destName);
            }

            OrganizeSpec spec(folderFormat, renameFormat, context, ignore, manifestName);
            if (!perFile && reservation.isContinuation() && hooks_.namesNarrowed) {
                auto record = Continuation::DestinationRecord::read(destPath);
                if (record && record->names && !record->names->empty()) {
                    auto narrowed = hooks_.namesNarrowed(*record->names, source.path, pair.cardRoot);
                    if (!narrowed.empty()) spec.recordedNames = std::move(narrowed);
                }
            }

            std::optional<std::string> dependsOn, cascadeVia;
            if (pair.cascadeParentDestRoot) {
                if (auto parent = idByRoot.find(*pair.cascadeParentDestRoot); parent != idByRoot.end()) {
                    dependsOn = parent->second;
                    cascadeVia = pair.cascadeViaName;
                }
            }

            std::vector<EngineText> warnings;
            if (sharedWarning) warnings.push_back(*sharedWarning);
            if (contentNote) warnings.push_back(*contentNote);

            const std::string id = AppNotification::freshId();
            transfers_.emplace_back(id, source, pair.destRoot, destName, destPath, TransferState::queued,
                                    TransferStats{}, std::nullopt, std::vector<std::string>{}, std::nullopt, warnings,
                                    dependsOn, cascadeVia);
            publish();

            claims_.bind(perFile ? manifestName : destName, pair.destRoot, id);

            const std::optional<std::string> destUUID =
                pair.destVolumeUUID ? pair.destVolumeUUID : volumeUUID(pair.destRoot);
            std::optional<std::string> volumeName, volumeKind;
            if (pair.destVolume && !isBlank(pair.destVolume->name)) {
                volumeName = pair.destVolume->name;
                volumeKind = std::string(pair.destVolume->kind.rawValue());
            }
            std::optional<std::string> trimmedUUID;
            if (destUUID && !isBlank(*destUUID)) trimmedUUID = trimmed(*destUUID);
            destinations.push_back(
                ZidodevDestination::make(id, pair.destRoot, destPath, volumeName, volumeKind, trimmedUUID));

            if (!warnings.empty()) enqueueNotes_[id] = warnings;
            reportLanguages_[id] = std::string(ReportLanguage::current().lproj());
            idByRoot[pair.destRoot] = id;
            cancelBoxes_[id] = std::make_shared<CancelBox>();
            progressBoxes_[id] = std::make_shared<ProgressBox>();
            consentBoxes_[id] = std::make_shared<ConsentBox>();
            organizeSpecs_.insert_or_assign(id, spec);
            continuationContexts_[id] = continuation;
            reservationBases_[id] = base;
            if (perFile) perFileFolderBases_[id] = expanded;
            if (pair.destVolume) destVolumes_.insert_or_assign(id, *pair.destVolume);
            if (destUUID) destVolumeUUIDs_[id] = *destUUID;
            if (reservation.decision.kind() != Continuation::Decision::Kind::fresh) {
                continuationNotes_.insert_or_assign(id, reservation.decision);
            }

            TransferOptions runOptions = options;
            if (preset) {
                runOptions.mode = preset->mode;
                if (preset->modeAlgorithmPin) runOptions.algo = *preset->modeAlgorithmPin;
                runOptions.folderFormat = folderFormat;
                runOptions.renameFormat = renameFormat;
                runOptions.ignore = ignore;
                runOptions.elements = elements;
                runOptions.freeTextElements = freeText;
                if (!preset->name.empty()) runOptions.presetName = preset->name;
            }
            if (pair.overrideMode) {
                runOptions.mode = *pair.overrideMode;
                if (pair.overrideAlgo) runOptions.algo = *pair.overrideAlgo;
            }
            transferOptions_.insert_or_assign(id, runOptions);

            if (onEvent) {
                EventPayload payload;
                payload.sourceName = source.name;
                payload.sourcePath = source.path;
                payload.destPath = destPath;
                payload.transferId = id;
                payload.status = "queued";
                if (!runOptions.presetName.empty()) payload.presetName = runOptions.presetName;
                payload.verificationMode = std::string(runOptions.mode.rawValue());
                onEvent(EventName::transferAdded, payload);
            }
        }

        if (destinations.size() >= 2) {
            const ZidodevGroup zidodev{groupId, destinations};
            for (const auto& destination : destinations) zidodevGroups_.insert_or_assign(destination.transferId, zidodev);
        }
    }

    revokeMoveConsents();
    schedule();
}

void TransferManager::revokeMoveConsents() {
    for (auto& [id, box] : consentBoxes_) {
        if (!MoveEligibility::verdict(id, transfers_).isAllowed()) box->withdraw();
    }
}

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
        if (hooks_.destinationRecordConflicts && hooks_.destinationRecordConflicts(*t)) {
            if (auto index = indexOf(id)) reserveAgain(*index);
        }
        if (hooks_.adoptRecordedNames) {
            if (auto current = transfer(id)) {
                auto adopted = hooks_.adoptRecordedNames(*current, organizeSpec(id));
                if (adopted) organizeSpecs_.insert_or_assign(id, *adopted);
            }
        }
    }

    std::vector<std::string> batch;
    for (const std::string& id : ids) {
        auto index = indexOf(id);
        if (index && !transfers_[*index].state.isTerminal()) batch.push_back(id);
    }

    // Fan-out groups first, then the single runs; each run begins as a task of its own.
    const auto groups = fanOutGroups(batch);
    for (const auto& group : groups) {
        std::erase_if(batch, [&](const std::string& id) { return std::ranges::count(group, id) > 0; });
    }
    // No fan-out copy exists yet to run a group: fanOutGroups() forms none (see there).
    batchPending_ = static_cast<int>(batch.size());
    if (batchPending_ == 0) {
        post([](TransferManager& manager) { manager.schedulerStep(); });
        return;
    }
    for (const std::string& id : batch) {
        post([id](TransferManager& manager) { manager.runSingle(id); });
    }
}

std::vector<std::vector<std::string>> TransferManager::fanOutGroups(const std::vector<std::string>& ids) const {
    // Only a runner that copies through the copy engine can share one read among destinations;
    // until the engine's runner exists every transfer runs singly.
    (void)ids;
    if (!runner_->isEngineRunner()) return {};
    return {};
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

    if (hooks_.bucketRefusal) {
        if (auto refusal = hooks_.bucketRefusal(t)) {
            TransferOutcome outcome(TransferOutcome::Disposition::failed);
            outcome.failure = *refusal;
            return deliver(outcome);
        }
    }

    // The copy thread gets values and the boxes only; its result comes back through the executor.
    std::weak_ptr<Anchor> weak = anchor_;
    std::thread([executor = executor_, runner = runner_, weak, id, source = fs::path(t.source.path),
                 destRoot = fs::path(t.destRoot), folderName = t.destName, options, spec, cancelBox, progressBox,
                 consent] {
        ::pthread_setname_np(::pthread_self(), "marlox-copy");
        TransferOutcome outcome = runner->run(
            source, destRoot, folderName, options, spec, nullptr, [cancelBox] { return cancelBox->cancelled(); },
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

// MARK: Cancel, resume, clear

void TransferManager::cancel(const std::string& id) {
    auto index = indexOf(id);
    if (!index) return;
    if (auto box = cancelBox(id)) box->cancel();
    if (transfers_[*index].state != TransferState::queued) return;

    const Milestone before = milestone(*index);
    Transfer& t = transfers_[*index];
    t.state = TransferState::canceled;
    t.stats.speed = 0;
    t.stats.eta = 0;
    publish();
    reportTransition(id, before, milestone(*index));
    const Transfer ended = transfers_[*index];
    claims_.releaseClaim(ended.destName, ended.destRoot, id);
    writeRecord(ended, TransferOutcome(TransferOutcome::Disposition::canceled));
    if (onTransferFinished) onTransferFinished(ended);
    failDeadDependents();
    fireAllIdleIfDone();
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
        if (t.dependsOn == id && t.state == TransferState::failed && deadDependentIds_.count(t.id)) {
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

    cancelBoxes_[id] = std::make_shared<CancelBox>();
    progressBoxes_[id] = std::make_shared<ProgressBox>();
    consentBoxes_[id] = std::make_shared<ConsentBox>();
    suppressedMoveNotes_.erase(id);
    writtenLogs_.erase(id);
    writtenByteCounts_.erase(id);
    deadDependentIds_.erase(id);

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
        if (t.dependsOn == id && t.state == TransferState::failed && deadDependentIds_.count(t.id)) {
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

    if (auto delivered = deliveredRels_.find(primary.id); delivered != deliveredRels_.end()) {
        const bool intoFolder = standardized(primary.destPath) != standardized(primary.destRoot);
        const std::string prefix = primary.destName + "/";
        std::set<std::string> readSet;
        for (const std::string& rel : delivered->second) {
            readSet.insert(intoFolder && startsWith(rel, prefix) ? rel.substr(prefix.size()) : rel);
        }
        cascadeReadSets_[id] = std::move(readSet);
    } else {
        cascadeReadSets_.erase(id);
    }

    // When two card keys share one delivered name, the first key in card-key order is kept.
    std::map<std::string, std::string> swapped;
    for (const auto& [key, value] : lookup(deliveredNames_, primary.id).value_or(std::map<std::string, std::string>{})) {
        swapped.try_emplace(value, key);
    }
    cascadeCardKeys_[id] = std::move(swapped);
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
}

void TransferManager::forget(const std::string& id) {
    cancelBoxes_.erase(id);
    progressBoxes_.erase(id);
    consentBoxes_.erase(id);
    organizeSpecs_.erase(id);
    transferOptions_.erase(id);
    startTimes_.erase(id);
    suppressedMoveNotes_.erase(id);
    enqueueNotes_.erase(id);
    cardTrailNotes_.erase(id);
    reportLanguages_.erase(id);
    writtenLogs_.erase(id);
    deadDependentIds_.erase(id);
    continuationContexts_.erase(id);
    reservationBases_.erase(id);
    perFileFolderBases_.erase(id);
    continuationNotes_.erase(id);
    writtenByteCounts_.erase(id);
    destVolumes_.erase(id);
    destVolumeUUIDs_.erase(id);
    deliveredRels_.erase(id);
    deliveredNames_.erase(id);
    cascadeReadSets_.erase(id);
    cascadeCardKeys_.erase(id);
    zidodevGroups_.erase(id);
    expectedBytes_.erase(id);
    if (hooks_.forgetRecord) hooks_.forgetRecord(id);
    if (postDeliveryWork_.erase(id) > 0 && onPostDeliveryChanged) onPostDeliveryChanged(postDeliveryWork_);
}

// MARK: Progress pump and accessors

void TransferManager::publishProgress() {
    std::vector<Transfer> working = transfers_;
    std::map<std::string, CurrentFile> files;
    std::vector<std::tuple<std::string, Milestone, Milestone>> changes;
    bool changed = false;

    for (Transfer& t : working) {
        if (!t.state.isActive()) continue;
        auto box = progressBoxes_.find(t.id);
        if (box == progressBoxes_.end() || !box->second) continue;
        const std::optional<CopyProgress> report = box->second->latest();
        if (!report) continue;
        if (!report->currentFile.empty()) files[t.id] = CurrentFile{report->currentFile, report->currentFileBytes};

        const Milestone before = milestoneOf(t);
        Transfer updated = t;
        TransferStats& s = updated.stats;
        s.errors = report->errors;
        s.speed = report->speed;
        s.eta = report->eta;
        s.phase = report->phase;
        const bool verify = report->phase == TransferPhase::verify;
        if (verify && report->verifiedBytes == 0 && report->verifyTotalBytes == 0) {
            // A copy that counts its verification in the copy counters.
            s.verifiedBytes = report->copiedBytes;
            s.verifyTotalBytes = std::max(s.verifyTotalBytes, report->totalBytes);
        } else {
            s.totalFiles = std::max(s.totalFiles, report->totalFiles);
            s.totalBytes = std::max(s.totalBytes, report->totalBytes);
            s.verifyTotalBytes = std::max(s.verifyTotalBytes, report->verifyTotalBytes);
            s.copiedBytes = report->copiedBytes;
            s.copiedFiles = report->copiedFiles;
            s.provenBytes = report->provenBytes;
            s.verifiedBytes = report->verifiedBytes;
        }
        if (verify) {
            s.copiedBytes = std::max(s.copiedBytes, s.verifyTotalBytes);
            s.totalBytes = std::max(s.totalBytes, s.verifyTotalBytes);
            if (updated.state == TransferState::running) updated.state = TransferState::verifying;
        }
        if (updated == t) continue;
        t = std::move(updated);
        changed = true;
        if (milestoneOf(t) != before) changes.emplace_back(t.id, before, milestoneOf(t));
    }

    const bool filesChanged = files != currentFiles_;
    if (filesChanged) currentFiles_ = std::move(files);
    if (filesChanged || changed) {
        transfers_ = std::move(working);
        publish();
    }
    for (const auto& [id, before, after] : changes) reportTransition(id, before, after);
}

std::optional<TransferManager::CurrentFile> TransferManager::currentFile(const std::string& id) const {
    return lookup(currentFiles_, id);
}

std::optional<SafeErase::CardIdentity> TransferManager::cardIdentity(const std::string& id) const {
    if (auto context = lookup(continuationContexts_, id)) return context->identity;
    return std::nullopt;
}

std::optional<std::int64_t> TransferManager::copiedBytes(const std::string& id) const {
    return lookup(writtenByteCounts_, id);
}

std::optional<CopyMode> TransferManager::queuedMode(const std::string& id) const {
    if (auto options = lookup(transferOptions_, id)) return options->mode;
    return std::nullopt;
}

}  // namespace marlox
