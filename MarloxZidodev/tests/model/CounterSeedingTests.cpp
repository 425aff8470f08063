#include "model/CounterSeeding.h"

#include <filesystem>
#include <future>
#include <memory>

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include "TempDir.h"

using namespace marlox;

TEST(CounterSeeding, AHungOrRemoteDestinationCountsAsUnreadable) {
    test::TempDir temp;
    std::filesystem::create_directories(temp / "A" / "005");
    const std::string local = (temp / "A").string(), hung = "/mnt/nas-that-hangs";
    // The hung root's listing never answers while the test runs.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    const auto scan = [gate, hung](const std::string& root, const std::optional<std::string>& format, int depth,
                                   int budget) {
        if (root == hung) gate.wait();
        return Tokens::scanCounterDetailed({root}, format, depth, budget);
    };
    QObject context;
    std::optional<Tokens::CounterScan> answer;
    zidodev::CounterSeeding::start(
        {local, "s3://rushes/day1", hung}, "{Counter}", &context, [&](const Tokens::CounterScan& s) { answer = s; },
        std::chrono::milliseconds(300), scan);
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10'000);
    release->set_value();
    EXPECT_EQ(answer->next, 6);
    EXPECT_EQ(answer->unreadableRoots, (std::vector<std::string>{"s3://rushes/day1", hung}));
    EXPECT_EQ(zidodev::CounterSeeding::guessNotice(*answer),
              "Counter set to 6, but this is a guess: could not read \u2068s3://rushes/day1\u2069, "
              "\u2068/mnt/nas-that-hangs\u2069. Check it before offloading.");

    Tokens::CounterScan cut;
    cut.next = 3;
    cut.truncated = true;
    EXPECT_EQ(zidodev::CounterSeeding::guessNotice(cut),
              "Counter set to 3, but this is a guess: stopped early on a very large destination. Check it before "
              "offloading.");
    EXPECT_EQ(zidodev::CounterSeeding::guessNotice(Tokens::CounterScan{}), std::nullopt);
}
