#include "base/ConcurrentPerform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using marlox::ConcurrentPerform::perform;

TEST(ConcurrentPerform, RunsEveryJobOnceAndNothingForNoJobs) {
    std::vector<std::atomic<int>> runs(7);
    perform(runs.size(), [&](std::size_t i) { ++runs[i]; });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    bool called = false;
    perform(0, [&](std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

// Every job waits until all of them have started: they can only finish when they run at once.
TEST(ConcurrentPerform, JobsRunAtTheSameTime) {
    constexpr std::size_t count = 4;
    std::mutex m;
    std::condition_variable cv;
    std::size_t started = 0;
    std::atomic<int> metAll{0};
    perform(count, [&](std::size_t) {
        std::unique_lock lock(m);
        ++started;
        cv.notify_all();
        if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == count; })) ++metAll;
    });
    EXPECT_EQ(metAll.load(), static_cast<int>(count));
}

TEST(ConcurrentPerform, ThrowsTheLowestNumberedFailureAfterEveryJobEnded) {
    std::atomic<int> finished{0};
    try {
        perform(3, [&](std::size_t i) {
            ++finished;
            if (i > 0) throw std::runtime_error("job " + std::to_string(i));
        });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job 1");
    }
    EXPECT_EQ(finished.load(), 3);
}

TEST(ConcurrentPerform, JobsMayPerformInTurn) {
    std::atomic<int> inner{0};
    perform(3, [&](std::size_t) { perform(3, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 9);
}

}  // namespace
