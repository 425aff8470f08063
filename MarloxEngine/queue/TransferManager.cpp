#include "queue/TransferManager.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "naming/ContentDate.h"
#include "naming/Tokens.h"
#include "naming/TransferElement.h"
#include "platform/EngineInfo.h"
#include "queue/MoveEligibility.h"
#include "queue/TransferManagerDetail.h"
#include "records/Notifications.h"
#include "text/Clock.h"
#include "volumes/FailureDomains.h"
#include "volumes/MountFacts.h"
#include "volumes/MountedVolumes.h"

namespace fs = std::filesystem;

namespace marlox {

using namespace queue_detail;

namespace {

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


// A mount point's device differs from its parent's; a bind mount of one file system onto
// itself shares the device, so the mount table is asked as well.
bool liveIsMountedVolume(const std::string& path) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) return false;
    struct stat self {}, parent {};
    if (::stat(resolved.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (resolved == resolved.root_path()) return true;
    if (::stat(resolved.parent_path().c_str(), &parent) == 0 && parent.st_dev != self.st_dev) return true;
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    for (const MountEntry& entry : MountFacts::parseMountInfo(text.str())) {
        if (entry.mountPoint == resolved.string()) return true;
    }
    return false;
}

}  // namespace

TransferManager::Platform TransferManager::Platform::live() {
    Platform platform;
    platform.volumeUUIDAt = [](const std::string& path) {
        static const Volumes::SystemFacts facts;
        return facts.volumeUUIDAt(path);
    };
    platform.freeBytes = [](const std::string& path) { return FailureDomains::freeBytes(path); };
    platform.deviceOf = [](const std::string& path) { return FailureDomains::reading(path).key; };
    platform.sourceBytes = liveSourceBytes;
    platform.now = [] { return Moment(std::chrono::system_clock::now()); };
    platform.freshId = [] { return AppNotification::freshId(); };
    platform.systemVersion = [] { return EngineInfo::currentSystemVersion(); };
    platform.isMountedVolume = liveIsMountedVolume;
    platform.startThread = [](const std::string& name, std::function<void()> work) {
        std::thread([name, work = std::move(work)] {
            ::pthread_setname_np(::pthread_self(), name.c_str());
            work();
        }).detach();
    };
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
          [this](const std::string& base, const std::string& destRoot) {
              return hooks_.bucketReservation ? hooks_.bucketReservation(base, destRoot)
                                              : reserveBucketFolder(base, destRoot);
          }) {
    const Platform live = Platform::live();
    if (!platform_.volumeUUIDAt) platform_.volumeUUIDAt = live.volumeUUIDAt;
    if (!platform_.freeBytes) platform_.freeBytes = live.freeBytes;
    if (!platform_.deviceOf) platform_.deviceOf = live.deviceOf;
    if (!platform_.sourceBytes) platform_.sourceBytes = live.sourceBytes;
    if (!platform_.now) platform_.now = live.now;
    if (!platform_.freshId) platform_.freshId = live.freshId;
    if (!platform_.systemVersion) platform_.systemVersion = live.systemVersion;
    if (!platform_.isMountedVolume) platform_.isMountedVolume = live.isMountedVolume;
    if (!platform_.startThread) platform_.startThread = live.startThread;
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

        const std::string groupId = platform_.freshId();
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
            if (!perFile && reservation.isContinuation()) {
                auto record = Continuation::DestinationRecord::read(destPath);
                if (record && record->names && !record->names->empty()) {
                    auto narrowed = namesNarrowed(safeRecordedNames(*record->names), source.path, pair.cardRoot);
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

            const std::string id = platform_.freshId();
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
