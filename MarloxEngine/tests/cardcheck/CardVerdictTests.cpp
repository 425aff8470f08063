#include "cardcheck/CardVerdict.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

Transfer transfer(const std::string& id, const std::string& source, const std::string& dest, TransferState state,
                  TransferStats stats = {}) {
    TransferSource s;
    s.name = "CARD";
    s.path = source;
    return Transfer(id, s, dest, "F", dest + "/F", state, stats);
}

TEST(CardVerdict, NormalisesPathsAndKeys) {
    EXPECT_EQ(CardVerdict::normalizedPath("/media/u/CARD/"), "/media/u/CARD");
    EXPECT_EQ(CardVerdict::normalizedPath("/"), "/");
    EXPECT_EQ(CardVerdict::normalizedPath("/media//u/./CARD/../CARD"), "/media/u/CARD");
    EXPECT_EQ(CardVerdict::normalizedPath("relative/x"), std::nullopt);
    const auto key = CardVerdict::makeKey("relative/x/", std::string(" ABC-1\n"));
    EXPECT_EQ(key.path, "relative/x/");
    EXPECT_EQ(key.volumeUUID, "abc-1");
    EXPECT_EQ(CardVerdict::makeKey("/a", std::string("  ")).volumeUUID, std::nullopt);
}

TEST(CardVerdict, GroupsByCardOriginAndUUIDInOrderOfFirstAppearance) {
    std::vector<Transfer> list{transfer("1", "/m/A", "/d1", TransferState::running),
                               transfer("2", "/m/B/", "/d1", TransferState::queued),
                               transfer("3", "/m/A/", "/d2", TransferState::done),
                               transfer("4", "/m/A", "/d3", TransferState::done)};
    // A relayed copy counts for the card it came from.
    list[1].handoff = Transfer::CascadeHandoff{list[0].source, 0};
    const auto groups = CardVerdict::group(list, [](const std::string& id) -> std::optional<std::string> {
        return id == "4" ? std::optional<std::string>("OTHER") : std::nullopt;
    });
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first.path, "/m/A");
    ASSERT_EQ(groups[0].second.size(), 3u);
    EXPECT_EQ(groups[0].second[1].id, "2");
    EXPECT_EQ(groups[1].first.volumeUUID, "other");
}

TEST(CardVerdict, CountsRootsAndCopies) {
    TransferStats proven;
    proven.copiedFiles = 2;
    proven.totalBytes = 100;
    proven.verifyTotalBytes = 100;
    proven.verifiedBytes = 100;
    TransferStats placedUnread = proven;
    placedUnread.verifyTotalBytes = 0;
    placedUnread.verifiedBytes = 0;
    const std::vector<CardVerdict::Copy> copies{
        {transfer("1", "/m/A", "/d1", TransferState::done, proven), CopyMode::pro},
        {transfer("2", "/m/A", "/d2", TransferState::done, placedUnread), CopyMode::pro},
        {transfer("3", "/m/A", "/d3", TransferState::running), CopyMode::pro},
        {transfer("4", "/m/A", "/d3", TransferState::queued), CopyMode::pro},
        {transfer("5", "/m/A", "/d4", TransferState::canceled), CopyMode::source},
    };
    const auto s = CardVerdict::countCopies(copies);
    EXPECT_EQ(s.requested, 4);
    EXPECT_EQ(s.proven, 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.waiting, 1);
    EXPECT_EQ(s.weakestTier, CopyMode::source);
    // A done copy in a mode that never reads back proves nothing.
    EXPECT_FALSE(CardVerdict::isContentProven({transfer("6", "/m/A", "/d", TransferState::done, proven), CopyMode::verified}));
}

TEST(CardVerdict, OverallCountsRunningCardsOnly) {
    TransferStats fast;
    fast.speed = 100;
    fast.eta = 30;
    TransferStats slow = fast;
    slow.speed = -5;
    slow.eta = 90;
    const std::vector<Transfer> running{transfer("1", "/m/A", "/d1", TransferState::running, fast),
                                        transfer("2", "/m/A", "/d2", TransferState::verifying, slow)};
    const std::vector<Transfer> settled{transfer("3", "/m/B", "/d1", TransferState::done)};
    CardVerdict::Summary a;
    a.requested = 2;
    a.active = 2;
    CardVerdict::Summary b;
    b.requested = 1;
    b.proven = 1;
    const auto overall = CardVerdict::overall({{a, running}, {b, settled}});
    EXPECT_EQ(overall.cardsRunning, 1);
    EXPECT_EQ(overall.provenCopies, 1);
    EXPECT_EQ(overall.requestedCopies, 3);
    EXPECT_DOUBLE_EQ(overall.speed, 100);
    EXPECT_EQ(overall.etaSeconds, 90);

    // A queued copy of a running card hides the time left.
    auto waiting = running;
    waiting.push_back(transfer("4", "/m/A", "/d3", TransferState::queued));
    a.waiting = 1;
    EXPECT_EQ(CardVerdict::overall({{a, waiting}}).etaSeconds, std::nullopt);
    EXPECT_FALSE(CardVerdict::overall({{b, settled}}).isRunning());
}

}  // namespace
}  // namespace marlox
