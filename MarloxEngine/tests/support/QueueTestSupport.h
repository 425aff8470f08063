#pragma once
// A transfer queue for tests: a manual executor, a copy runner that returns scripted outcomes,
// platform facts from tables, and a log of what the queue told. The logs root is a private
// temporary folder, so records written by the queue never reach the user's data folder.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ManualExecutor.h"
#include "TempDir.h"
#include "queue/TransferManager.h"

namespace marlox::test {

using Disposition = TransferOutcome::Disposition;

// A copy runner that returns scripted outcomes. A gated runner holds every run until the test
// releases it, so the test sees which runs of a batch started together.
class ScriptedRunner final : public CopyRunner {
public:
    struct Call {
        std::string source;
        std::string destRoot;
        std::string folderName;
        TransferOptions options;
        std::optional<OrganizeSpec> organize;
    };

    explicit ScriptedRunner(bool gated = false) : gated_(gated) {}

    // Outcomes for runs to a destination root (ending in its folder name), in order; a root
    // without a script ends done with no files.
    void script(const std::string& destRoot, TransferOutcome outcome) {
        std::lock_guard lock(mutex_);
        scripts_[destRoot].push_back(std::move(outcome));
    }
    // A progress report the next run stores before it waits for release.
    void reportFirst(CopyProgress progress) {
        std::lock_guard lock(mutex_);
        firstReport_ = std::move(progress);
    }

    TransferOutcome run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                        const std::string& folderName, const TransferOptions& options,
                        const std::optional<OrganizeSpec>& organize, DestinationFS*, const ShouldCancel& shouldCancel,
                        const OnProgress& onProgress) override {
        std::unique_lock lock(mutex_);
        calls_.push_back({source.string(), destRoot.string(), folderName, options, organize});
        if (firstReport_) {
            auto report = *firstReport_;
            lock.unlock();
            onProgress(report);
            lock.lock();
        }
        ++running_;
        changed_.notify_all();
        if (gated_) {
            changed_.wait(lock, [&] { return releases_ > 0 || !gated_; });
            if (gated_) --releases_;
        }
        --running_;
        const bool cancelled = shouldCancel();
        auto& queue = scripts_[destRoot.string()];
        if (!queue.empty()) {
            TransferOutcome outcome = queue.front();
            queue.pop_front();
            return outcome;
        }
        return TransferOutcome(cancelled ? Disposition::canceled : Disposition::done);
    }

    // Waits (really) until `count` runs are inside run(); false after a generous time.
    bool waitRunning(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return running_ >= count; });
    }
    void release(int count = 1) {
        std::lock_guard lock(mutex_);
        releases_ += count;
        changed_.notify_all();
    }
    // Lets every run, held or to come, through.
    void ungate() {
        std::lock_guard lock(mutex_);
        gated_ = false;
        changed_.notify_all();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }

private:
    bool gated_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::deque<TransferOutcome>> scripts_;
    std::optional<CopyProgress> firstReport_;
    std::vector<Call> calls_;
    int running_ = 0;
    int releases_ = 0;
};

struct Event {
    std::string name;
    EventPayload payload;
};

inline TransferOptions plainOptions() {
    TransferOptions options;
    options.folderFormat = "{Source Name}";
    return options;
}

// A manager on a manual executor over table-driven platform facts, recording what it tells.
struct Queue {
    TempDir dir;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedRunner> runner;
    std::map<std::string, std::string> uuids;         // path → volume UUID
    bool liveVolumeUUIDs = false;                     // read the volumes themselves instead of `uuids`
    std::map<std::string, std::int64_t> freeBytes;    // root → free bytes
    std::map<std::string, std::string> devices;       // root → device
    std::map<std::string, std::int64_t> sourceSizes;  // source → bytes
    std::set<std::string> mounted;                    // card roots still mounted
    std::set<std::string> refusedThreads;             // thread names whose start fails as on EAGAIN
    std::vector<std::string> startedThreads;          // names of the threads the queue started
    std::vector<std::thread::id> systemVersionAskedOn;  // guarded by askedLock
    std::mutex askedLock;
    int idsGiven = 0;
    std::vector<Event> events;
    std::vector<std::string> transitions;
    std::vector<std::string> finished;
    std::unique_ptr<TransferManager> manager;

    // `copyRunner` replaces the scripted runner (e.g. the live engine runner for real offloads).
    explicit Queue(bool gated = false, TransferManager::Hooks hooks = {}, std::shared_ptr<CopyRunner> copyRunner = nullptr)
        : runner(std::make_shared<ScriptedRunner>(gated)) {
        TransferManager::Platform platform;
        platform.volumeUUIDAt = [this, live = TransferManager::Platform::live().volumeUUIDAt](const std::string& p) {
            return liveVolumeUUIDs ? live(p) : find(uuids, p);
        };
        platform.freeBytes = [this](const std::string& p) { return find(freeBytes, p); };
        platform.deviceOf = [this](const std::string& p) { return find(devices, p); };
        platform.sourceBytes = [this](const std::string& p) { return find(sourceSizes, p); };
        platform.now = [] { return momentFromEpoch(1'700'000'000); };
        // UUID-shaped ids counted from 1, so records written in a test are the same every run.
        platform.freshId = [this] { return fmt::format("00000000-0000-4000-8000-{:012d}", ++idsGiven); };
        platform.systemVersion = [this] {
            const std::lock_guard guard(askedLock);
            systemVersionAskedOn.push_back(std::this_thread::get_id());
            return std::string("Debian GNU/Linux 12.0 (Build 6.1.0-test)");
        };
        platform.isMountedVolume = [this](const std::string& p) { return mounted.count(p) > 0; };
        platform.startThread = [this, live = TransferManager::Platform::live().startThread](
                                   const std::string& name, std::function<void()> work) {
            if (refusedThreads.count(name) > 0)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "no thread for " + name);
            startedThreads.push_back(name);
            live(name, std::move(work));
        };
        manager = std::make_unique<TransferManager>(executor, copyRunner ? copyRunner : runner, platform,
                                                   std::move(hooks));
        manager->settings.logsRoot = (dir / "logs").string();
        manager->onEvent = [this](EventName name, const EventPayload& payload) {
            events.push_back({std::string(name.rawValue()), payload});
        };
        manager->onTransferTransition = [this](const std::string& id, TransferState from, TransferState to,
                                                TransferPhase fromPhase, TransferPhase toPhase) {
            transitions.push_back(name(id) + " " + std::string(from.rawValue()) + ">" + std::string(to.rawValue()) +
                                  " " + std::string(fromPhase.rawValue()) + ">" + std::string(toPhase.rawValue()));
        };
        manager->onTransferFinished = [this](const Transfer& t) { finished.push_back(name(t.id)); };
    }
    // The manager waits for its copy threads, so runs still held are let go first.
    ~Queue() {
        runner->ungate();
        manager.reset();
    }

    template <class V> static std::optional<V> find(const std::map<std::string, V>& map, const std::string& key) {
        auto it = map.find(key);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }

    std::string path(const std::string& name) const {
        const auto p = dir / name;
        std::filesystem::create_directories(p);
        return p.string();
    }
    TransferManager::Pair pair(const std::string& source, const std::string& dest) const {
        TransferManager::Pair p;
        p.source = TransferSource(source, path("cards/" + source));
        p.destRoot = path("drives/" + dest);
        p.destVolumeName = dest;
        return p;
    }
    TransferManager& q() { return *manager; }
    const Transfer& at(std::size_t i) const { return manager->transfers().at(i); }
    // "A→1" names for transfers: source name, arrow, destination root's last component.
    std::string name(const std::string& id) const {
        for (const auto& t : manager->transfers()) {
            if (t.id == id) {
                return t.originSource().name + ">" + std::filesystem::path(t.destRoot).filename().string();
            }
        }
        return id;
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }
    std::vector<std::string> callNames() const {
        std::vector<std::string> out;
        for (const auto& c : runner->calls()) {
            out.push_back(std::filesystem::path(c.source).filename().string() + ">" +
                          std::filesystem::path(c.destRoot).filename().string());
        }
        return out;
    }
    // Adds `pairs` and waits (really) until the first of them is inside the runner, which a gated
    // runner holds there: the queue then has one running transfer until the test releases it.
    // False when no run started.
    [[nodiscard]] bool addRunning(const std::vector<TransferManager::Pair>& pairs,
                                  const TransferOptions& options = plainOptions()) {
        q().add(pairs, options);
        executor->runUntilIdle();
        return runner->waitRunning(1);
    }
    // One transfer at a time, card Z to "zero" held running, and queued behind it card A to "one"
    // as a primary with its dependents, all in one add: each entry of `dependents` is a destination
    // and the destination of the transfer it copies from ({"two", "one"} cascades from the primary;
    // {"three", "two"} after it makes a chain). The pairs added, the primary first; none when the
    // running transfer never started. Gated only.
    std::optional<std::vector<TransferManager::Pair>> addCascadeBehindRunning(
        const std::vector<std::pair<std::string, std::string>>& dependents = {{"two", "one"}}) {
        q().settings.strategy = QueueStrategy::singleTransfer;
        if (!addRunning({pair("Z", "zero")})) return std::nullopt;
        std::vector<TransferManager::Pair> pairs{pair("A", "one")};
        for (const auto& [dest, parent] : dependents) {
            auto dependent = pair("A", dest);
            const auto from = std::ranges::find(pairs, path("drives/" + parent), &TransferManager::Pair::destRoot);
            EXPECT_NE(from, pairs.end()) << "no transfer to " << parent << " comes before " << dest;
            if (from != pairs.end()) dependent.cascadeParentDestRoot = from->destRoot;
            pairs.push_back(std::move(dependent));
        }
        q().add(pairs, plainOptions());
        return pairs;
    }
    // Runs copy results as they come back until `count` transfers have ended.
    void waitEnded(std::size_t count) {
        auto ended = [&] {
            return static_cast<std::size_t>(std::ranges::count_if(
                manager->transfers(), [](const Transfer& t) { return t.state.isTerminal(); }));
        };
        while (ended() < count) {
            if (executor->runUntilIdle() == 0) {
                ASSERT_TRUE(executor->waitForPost()) << "no copy result came back";
            }
        }
    }
    // Runs posted work, waiting for work from other threads, until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        for (int guard = 0; guard < 1000 && !done(); ++guard) {
            if (executor->runUntilIdle() == 0 && !done()) {
                ASSERT_TRUE(executor->waitForPost()) << "nothing came back";
            }
        }
        ASSERT_TRUE(done());
    }
    // Runs posted work until every record write has come back; runs may still be going.
    void settleRecords() {
        for (int guard = 0; guard < 1000 && manager->isWritingRecords(); ++guard) {
            if (executor->runUntilIdle() == 0) {
                ASSERT_TRUE(executor->waitForPost()) << "no record write came back";
            }
        }
        executor->runUntilIdle();
    }
    // Runs posted work, copy results and record writes until the scheduler has wound down and
    // every record write has come back.
    void settle() {
        for (int guard = 0; guard < 1000 && (manager->isScheduling() || manager->isWritingRecords()); ++guard) {
            if (executor->runUntilIdle() == 0) {
                ASSERT_TRUE(executor->waitForPost()) << "no copy result came back";
            }
        }
        executor->runUntilIdle();
    }
};

// Holds the record thread at a step queued when the gate is made, until the test opens it: record
// work queued later waits behind it, so a test sees what the queue tells before a record is on disk.
class RecordGate {
public:
    explicit RecordGate(TransferManager& queue) {
        queue.enqueueRecordWork([opened = opened_](TransferRecordWriter&) { opened.wait(); });
    }
    ~RecordGate() { open(); }
    RecordGate(const RecordGate&) = delete;
    RecordGate& operator=(const RecordGate&) = delete;
    void open() {
        if (!isOpen_) open_.set_value();
        isOpen_ = true;
    }

private:
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
    bool isOpen_ = false;
};

inline TransferOutcome outcomeOf(Disposition disposition, std::int64_t files, std::int64_t bytes) {
    TransferOutcome outcome(disposition);
    outcome.copiedFiles = files;
    outcome.totalFiles = files;
    outcome.copiedBytes = bytes;
    outcome.totalBytes = bytes;
    return outcome;
}

}  // namespace marlox::test
