#include "queue/TransferManager.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "hashing/CryptoThreadState.h"
#include "naming/Tokens.h"
#include "platform/EngineInfo.h"
#include "queue/TransferManagerDetail.h"
#include "records/Notifications.h"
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
    struct stat self {
    }, parent{};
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
    platform_.startThread = threads_.counting(std::move(platform_.startThread), releaseThreadCryptoState);
    recordJobs_ = std::make_shared<SerialJobs>("marlox-records", platform_.startThread);
}

TransferManager::~TransferManager() {
    // Pending tasks and copy results find the anchor empty and do nothing.
    anchor_->manager = nullptr;
    if (pumpHandle_) pumpHandle_->cancel();
    // Copies still running are cancelled, and no thread of the queue (a copy cleaning up after
    // itself, a record write in flight) outlives it, the helpers it shares with them, or the
    // process's statics when the queue goes at exit.
    for (auto& [id, entry] : entries_) {
        if (entry.cancelBox) entry.cancelBox->cancel();
    }
    threads_.waitAll();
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
    const auto spec = organizeSpec(t.id);
    if (spec && Tokens::folderIsPerFile(spec->folderFormat)) return spec->manifestName;
    return t.destName;
}

std::vector<EngineText> TransferManager::enqueueNotes(const std::string& id) const {
    return entryPart(id, &Entry::enqueueNotes);
}
std::optional<ZidodevGroup> TransferManager::zidodevGroup(const std::string& id) const {
    return entryPart(id, &Entry::zidodevGroup);
}
std::optional<std::string> TransferManager::reportLanguage(const std::string& id) const {
    return entryPart(id, &Entry::reportLanguage);
}
std::optional<std::string> TransferManager::destVolumeUUID(const std::string& id) const {
    return entryPart(id, &Entry::destVolumeUUID);
}
std::optional<EngineText> TransferManager::suppressedMoveNote(const std::string& id) const {
    return entryPart(id, &Entry::suppressedMoveNote);
}
std::optional<std::set<std::string>> TransferManager::cascadeReadSet(const std::string& id) const {
    return entryPart(id, &Entry::cascadeReadSet);
}
std::optional<std::map<std::string, std::string>> TransferManager::cascadeCardKeys(const std::string& id) const {
    return entryPart(id, &Entry::cascadeCardKeys);
}
std::shared_ptr<CancelBox> TransferManager::cancelBox(const std::string& id) const {
    return entryPart(id, &Entry::cancelBox);
}
std::shared_ptr<ConsentBox> TransferManager::consentBox(const std::string& id) const {
    return entryPart(id, &Entry::consentBox);
}

// MARK: Progress pump and accessors

void TransferManager::publishProgress() {
    std::vector<Transfer> working = transfers_;
    std::map<std::string, CurrentFile> files;
    std::vector<std::tuple<std::string, Milestone, Milestone>> changes;
    bool changed = false;

    for (Transfer& t : working) {
        if (!t.state.isActive()) continue;
        const auto box = entryPart(t.id, &Entry::progressBox);
        if (!box) continue;
        const std::optional<CopyProgress> report = box->latest();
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
        if (stalled(t.id, *report)) {
            s.speed = 0;
            s.eta = 0;  // the unknown time left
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

bool TransferManager::stalled(const std::string& id, const CopyProgress& report) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    Entry& entry = it->second;
    const std::int64_t moved = report.copiedBytes + report.verifiedBytes + report.provenBytes;
    if (moved != entry.movedBytes) {
        entry.movedBytes = moved;
        entry.stillTicks = 0;
        return false;
    }
    ++entry.stillTicks;
    return entry.stillTicks * pumpPeriod >= stalledAfter;
}

std::optional<TransferManager::CurrentFile> TransferManager::currentFile(const std::string& id) const {
    return lookup(currentFiles_, id);
}

std::optional<SafeErase::CardIdentity> TransferManager::cardIdentity(const std::string& id) const {
    if (auto context = entryPart(id, &Entry::continuationContext)) return context->identity;
    return std::nullopt;
}

std::optional<std::int64_t> TransferManager::copiedBytes(const std::string& id) const {
    return entryPart(id, &Entry::writtenBytes);
}

std::optional<CopyMode> TransferManager::queuedMode(const std::string& id) const {
    if (auto options = entryPart(id, &Entry::options)) return options->mode;
    return std::nullopt;
}

}  // namespace marlox
