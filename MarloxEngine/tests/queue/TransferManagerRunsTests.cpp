// The copy threads of single runs: whatever a runner throws, and a thread the system will not
// start, end that transfer failed with the reason; the queue and the process go on.
#include "queue/TransferManager.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "QueueFixture.h"

using namespace marlox;
using marlox::test::QueueFixture;

TEST(TransferManagerRuns, RunnerThatThrowsEndsItsTransferFailedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string failure;
    };
    const Case cases[] = {
        {"std::exception", [] { throw std::runtime_error("the card reader vanished"); },
         "The copy stopped on an unexpected error: the card reader vanished"},
        {"anything else", [] { throw 42; }, "The copy stopped on an unexpected error: an error of an unknown kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueFixture env;
        env.runner->outcome = [&c](const std::string& destRoot, const std::string&) {
            if (destRoot.ends_with("one")) c.raise();
            return TransferOutcome(TransferOutcome::Disposition::done);
        };
        env.q().add({env.pair("A001", env.localRoot("one")), env.pair("A001", env.localRoot("two"))},
                    QueueFixture::options());
        env.settle();
        ASSERT_EQ(env.q().transfers().size(), 2u);
        EXPECT_EQ(env.at(0).state, TransferState::failed);
        ASSERT_TRUE(env.at(0).failure);
        EXPECT_EQ(env.at(0).failure->english(), c.failure);
        // The other destination of the card is not held up by it.
        EXPECT_EQ(env.at(1).state, TransferState::done);
        EXPECT_FALSE(env.q().isScheduling());
    }
}

TEST(TransferManagerRuns, ThreadTheSystemWillNotStartFailsTheTransferAndTheQueueGoesOn) {
    QueueFixture env;
    env.refusedThreads = {"marlox-copy"};
    env.q().add({env.pair("A001", env.localRoot("one"))}, QueueFixture::options());
    env.settle();
    ASSERT_EQ(env.at(0).state, TransferState::failed);
    EXPECT_EQ(env.at(0).failure->english(),
              "The copy could not be started: no thread for marlox-copy: " +
                  std::make_error_code(std::errc::resource_unavailable_try_again).message());
    EXPECT_TRUE(env.runner->calls().empty());

    // Once threads can be had again, a retry runs.
    env.refusedThreads.clear();
    EXPECT_FALSE(env.q().resume(env.at(0).id));
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::done);
}
