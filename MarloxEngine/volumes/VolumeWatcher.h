#pragma once
// Re-reading the volume list after disk events. The kernel flags /proc/self/mountinfo whenever
// a mount appears, disappears or changes; each such event cancels the re-reads still pending
// from an earlier one and schedules one call of the change handler at each of
// `Volumes::rescanDelays` after the event. The scheduler is injectable so tests run the
// schedule by hand.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace marlox {

// Runs jobs after a delay, in deadline order, on one thread of its own. Any thread may
// schedule; jobs still pending when it is destroyed never run.
class TimerThread {
public:
    TimerThread();
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    void after(double seconds, std::function<void()> job);

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// The rescan schedule. Any thread may report an event; the handler runs wherever the scheduler
// runs its jobs.
class RescanSchedule {
public:
    using Scheduler = std::function<void(double seconds, std::function<void()> job)>;
    RescanSchedule(Scheduler scheduler, std::function<void()> changed);

    void diskEvent();

private:
    struct Shared {
        std::mutex lock;
        std::uint64_t generation = 0;
    };
    Scheduler scheduler_;
    std::function<void()> changed_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Watches a mount table (poll() with POLLPRI) on a thread of its own and calls `onChange` there
// for every change. Stops when destroyed.
class MountTableWatcher {
public:
    explicit MountTableWatcher(std::function<void()> onChange,
                               const std::filesystem::path& table = "/proc/self/mountinfo");
    ~MountTableWatcher();
    MountTableWatcher(const MountTableWatcher&) = delete;
    MountTableWatcher& operator=(const MountTableWatcher&) = delete;

    // False when the table could not be opened; no event will ever come.
    bool isWatching() const { return tableFd_ >= 0; }

private:
    void run();

    std::function<void()> onChange_;
    int tableFd_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
};

// The mount-table watcher, the rescan schedule and a timer thread together: `changed` runs on
// the timer thread at the rescan delays after each change (the place to call
// `Volumes::mountedVolumes`, never the UI thread).
class VolumeWatcher {
public:
    explicit VolumeWatcher(std::function<void()> changed);

private:
    TimerThread timer_;
    RescanSchedule schedule_;
    MountTableWatcher watcher_;
};

}  // namespace marlox
