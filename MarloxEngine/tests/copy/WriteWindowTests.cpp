#include "copy/WriteWindow.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using marlox::CopyEngine::WriteWindow;

// Jobs that hold until released, counting how many run at once.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    int released = 0;  // jobs allowed to finish

    void enter(int ticket) {
        std::unique_lock guard(lock);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        changed.wait(guard, [&] { return released > ticket; });
        --running;
    }
    void waitRunning(int count) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return running == count; });
    }
    void release(int count) {
        const std::lock_guard guard(lock);
        released += count;
        changed.notify_all();
    }
};

TEST(WriteWindow, RunsAtMostItsWidthAndGivesJobsBackInOrder) {
    Gate gate;
    WriteWindow window(3);
    for (int i = 0; i < 3; ++i) window.submit([&gate, i] { gate.enter(i); });
    gate.waitRunning(3);
    EXPECT_EQ(window.inFlight(), 3u);
    // Later jobs finish first; the oldest is still the one given back first.
    window.submit([&gate] { gate.enter(3); });
    gate.release(4);
    for (std::size_t left = 4; left > 0; --left) {
        EXPECT_EQ(window.inFlight(), left);
        EXPECT_FALSE(window.takeOldest());
    }
    EXPECT_LE(gate.mostAtOnce, 3);
}

TEST(WriteWindow, AFailureComesBackWithItsOwnJob) {
    std::vector<std::string> ran;
    std::mutex lock;
    WriteWindow window(2);
    const auto job = [&](const std::string& name, bool fails) {
        return [&, name, fails] {
            {
                const std::lock_guard guard(lock);
                ran.push_back(name);
            }
            if (fails) throw std::runtime_error(name);
        };
    };
    window.submit(job("a", false));
    window.submit(job("b", true));
    window.submit(job("c", false));
    EXPECT_FALSE(window.takeOldest());
    const std::exception_ptr failure = window.takeOldest();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "b");
    }
    EXPECT_FALSE(window.takeOldest());
    EXPECT_EQ(ran.size(), 3u);
}

TEST(WriteWindow, EveryJobStartedHasRunWhenTheWindowIsGone) {
    std::atomic<int> done{0};
    {
        WriteWindow window(2);
        for (int i = 0; i < 5; ++i) window.submit([&done] { ++done; });
    }
    EXPECT_EQ(done, 5);
}

}  // namespace
