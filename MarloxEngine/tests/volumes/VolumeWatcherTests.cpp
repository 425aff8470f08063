#include "volumes/VolumeWatcher.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstring>
#include <vector>

#include "TempDir.h"
#include "volumes/MountedVolumes.h"

using marlox::RescanSchedule;

namespace {

// Keeps scheduled jobs until the test runs them.
struct ManualScheduler {
    std::vector<std::pair<double, std::function<void()>>> jobs;
    RescanSchedule::Scheduler scheduler() {
        return [this](double seconds, std::function<void()> job) { jobs.emplace_back(seconds, std::move(job)); };
    }
    void runAll() {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& [delay, job] : pending) job();
    }
};

}  // namespace

TEST(VolumeWatcher, RescansAtTheDelaysAndCancelsEarlierOnes) {
    ManualScheduler manual;
    int calls = 0;
    RescanSchedule schedule(manual.scheduler(), [&] { ++calls; });

    schedule.diskEvent();
    std::vector<double> delays;
    for (const auto& [delay, job] : manual.jobs) delays.push_back(delay);
    EXPECT_EQ(delays, (std::vector<double>{0.4, 1.0, 2.2, 4.5, 9.0}));
    manual.runAll();
    EXPECT_EQ(calls, 5);

    // A second event before the first one's re-reads have run: only the second one's count.
    calls = 0;
    schedule.diskEvent();
    auto first = std::move(manual.jobs);
    manual.jobs.clear();
    schedule.diskEvent();
    for (auto& [delay, job] : first) job();
    EXPECT_EQ(calls, 0);
    manual.runAll();
    EXPECT_EQ(calls, 5);
}

TEST(VolumeWatcher, TimerRunsJobsInDeadlineOrder) {
    std::mutex lock;
    std::condition_variable done;
    std::vector<int> order;
    {
        marlox::TimerThread timer;
        for (const auto& [delay, id] : std::vector<std::pair<double, int>>{{0.05, 3}, {0.0, 1}, {0.02, 2}})
            timer.after(delay, [&, id = id] {
                std::lock_guard guard(lock);
                order.push_back(id);
                done.notify_all();
            });
        std::unique_lock guard(lock);
        done.wait_for(guard, std::chrono::seconds(30), [&] { return order.size() == 3; });
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(VolumeWatcher, SeesAMountAppearAndGo) {
    std::mutex lock;
    std::condition_variable changed;
    int events = 0;
    marlox::MountTableWatcher watcher([&] {
        std::lock_guard guard(lock);
        ++events;
        changed.notify_all();
    });
    ASSERT_TRUE(watcher.isWatching());
    marlox::test::TempDir dir;
    if (::mount("marlox-test", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root: " << std::strerror(errno);
    const auto waitFor = [&](int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return events >= count; });
    };
    EXPECT_TRUE(waitFor(1));
    int before = 0;
    {
        std::lock_guard guard(lock);
        before = events;
    }
    ::umount2(dir.path().c_str(), MNT_DETACH);
    EXPECT_TRUE(waitFor(before + 1));
}

TEST(VolumeWatcher, MissingTableIsNotWatched) {
    marlox::MountTableWatcher watcher([] {}, "/nonexistent/mountinfo");
    EXPECT_FALSE(watcher.isWatching());
}
