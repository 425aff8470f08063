// A queue that goes while its threads work: nothing of them outlives it. Sanitizer builds catch
// what a thread would touch afterwards; these tests see that the work itself is over, finished or
// cancelled, by the time the destructor returns.
#include "queue/TransferManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "QueueTestSupport.h"

using namespace marlox;
using marlox::test::plainOptions;
using marlox::test::Queue;

namespace {

using namespace std::chrono_literals;

// What the threads saw, shared with them so a thread that outlives the test never touches its frame.
struct Seen {
    std::promise<void> entered;
    std::atomic<bool> queueGone{false};
    std::atomic<int> finished{0};
    std::atomic<int> ranAfterTheQueue{0};

    void step() {
        if (queueGone) ++ranAfterTheQueue;
        ++finished;
    }
};

// Runs until it is cancelled, then reports the cancellation.
class RunsUntilCancelled final : public CopyRunner {
public:
    explicit RunsUntilCancelled(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}

    TransferOutcome run(const std::filesystem::path&, const std::filesystem::path&, const std::string&,
                        const TransferOptions&, const std::optional<OrganizeSpec>&, DestinationFS*,
                        const ShouldCancel& shouldCancel, const OnProgress&) override {
        seen_->entered.set_value();
        while (!shouldCancel()) std::this_thread::sleep_for(1ms);
        // Cleaning up after a cancel takes a while; the queue is still waiting.
        std::this_thread::sleep_for(100ms);
        seen_->step();
        return TransferOutcome(TransferOutcome::Disposition::canceled);
    }

private:
    std::shared_ptr<Seen> seen_;
};

}  // namespace

TEST(TransferManagerLifetime, RecordWorkInFlightAndQueuedBehindItEndsBeforeTheQueueGoes) {
    auto seen = std::make_shared<Seen>();
    Queue env;
    env.q().enqueueRecordWork([seen](TransferRecordWriter&) {
        seen->entered.set_value();
        // Long enough that a queue that did not wait would be gone first.
        std::this_thread::sleep_for(200ms);
        seen->step();
    });
    env.q().enqueueRecordWork([seen](TransferRecordWriter&) { seen->step(); });
    seen->entered.get_future().wait();

    env.manager.reset();
    seen->queueGone = true;
    EXPECT_EQ(seen->finished, 2);
    EXPECT_EQ(seen->ranAfterTheQueue, 0);
}

TEST(TransferManagerLifetime, ARunningCopyIsCancelledAndEndsBeforeTheQueueGoes) {
    auto seen = std::make_shared<Seen>();
    Queue env(false, {}, std::make_shared<RunsUntilCancelled>(seen));
    env.q().add({env.pair("A001", "T7")}, plainOptions());
    env.executor->runUntilIdle();
    seen->entered.get_future().wait();

    env.manager.reset();
    seen->queueGone = true;
    EXPECT_EQ(seen->finished, 1);
    EXPECT_EQ(seen->ranAfterTheQueue, 0);
}
