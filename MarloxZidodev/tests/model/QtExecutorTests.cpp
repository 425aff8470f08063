// The queue's executor on the Qt event loop: work posted from other threads runs on the loop's
// thread in order, and a cancelled delayed task never runs.
#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "ModelFixture.h"
#include "model/MainThread.h"
#include "model/QtExecutor.h"

namespace marlox::test {
namespace {

TEST(QtExecutor, PostedWorkRunsOnTheLoopThreadInOrder) {
    auto executor = std::make_shared<zidodev::QtExecutor>();
    std::vector<int> order;
    bool onLoop = true;
    std::thread([&] {
        for (int i = 0; i < 50; ++i)
            executor->post([&, i] {
                order.push_back(i);
                onLoop = onLoop && executor->isCurrent();
            });
    }).join();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return executor->isCurrent(); }).get());
    ASSERT_TRUE(waitUntil([&] { return order.size() == 50; }));
    EXPECT_TRUE(onLoop);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(QtExecutor, ACancelledDelayedTaskNeverRuns) {
    auto executor = std::make_shared<zidodev::QtExecutor>();
    bool cancelledRan = false, keptRan = false;
    auto cancelled = executor->postAfter(std::chrono::milliseconds(1), [&] { cancelledRan = true; });
    executor->postAfter(std::chrono::milliseconds(5), [&] { keptRan = true; });
    cancelled->cancel();
    ASSERT_TRUE(waitUntil([&] { return keptRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(TimeLimited, AWorkThatDoesNotAnswerInTimeCountsAsNone) {
    std::atomic<bool> release{false};
    const auto answer = zidodev::TimeLimited::call<int>(std::chrono::milliseconds(20), [&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    });
    release = true;
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(zidodev::TimeLimited::call<int>(std::chrono::seconds(30), [] { return 7; }), 7);
}

}  // namespace
}  // namespace marlox::test
