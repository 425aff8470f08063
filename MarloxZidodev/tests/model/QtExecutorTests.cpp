// The queue's executor on the Qt event loop: work posted from other threads runs on the loop's
// thread in order, and a cancelled delayed task never runs. Work run off the main thread for a
// context never outlives the context.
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

TEST(RunOffMain, AContextThatGoesWaitsForItsWorkAndDropsTheAnswer) {
    // Shared with the worker, so a worker that outlived the test would not touch its frame.
    struct Seen {
        std::promise<void> entered;
        std::atomic<bool> finished{false};
    };
    auto seen = std::make_shared<Seen>();
    auto answered = std::make_shared<bool>(false);
    auto* context = new QObject;
    zidodev::MainThread::runOffMain<int>(
        context,
        [seen] {
            seen->entered.set_value();
            // Long enough that a context that did not wait would be gone first.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            seen->finished = true;
            return 1;
        },
        [answered](int) { *answered = true; });
    seen->entered.get_future().wait();
    delete context;
    EXPECT_TRUE(seen->finished);
    QCoreApplication::processEvents();
    EXPECT_FALSE(*answered);
}

}  // namespace
}  // namespace marlox::test
