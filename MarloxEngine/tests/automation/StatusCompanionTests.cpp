#include "automation/StatusCards.h"
#include "automation/VerificationIssueLog.h"
#include "automation/WaitingItems.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

using namespace StatusCompanion;
namespace CV = CardVerdict;

Moment at(double seconds) { return momentFromEpoch(1741370645 + seconds); }

CardEntry entry(std::string path, std::string name, CV::Summary summary = {}) {
    return CardEntry{CV::CardKey{std::move(path), std::nullopt}, std::move(name), std::move(summary)};
}

TEST(StatusCardsTests, WireWords) {
    CV::Summary s;
    s.verdict = CV::NotYet{0, 2};
    s.active = 2;
    EXPECT_EQ(verdictWire(s), "in_progress");
    s.active = 0;
    EXPECT_EQ(verdictWire(s), "not_yet");
    s.verdict = CV::SafeToErase{2, 2};
    EXPECT_EQ(verdictWire(s), "safe_to_erase");
    s.verdict = CV::SizeOnly{CopyMode::source};
    EXPECT_EQ(verdictWire(s), "size_only");
    EXPECT_EQ(tierWire(CopyMode::verified), "fast");
    EXPECT_EQ(tierWire(std::nullopt), std::nullopt);

    CV::Withheld backup;
    backup.kind = CV::Withheld::Kind::backup;
    s.verdict = CV::WithheldVerdict{backup, 1, 2};
    s.requested = 2;
    s.proven = 1;
    const Card card(CV::CardKey{"/media/dit/A001", std::string("uuid")}, "A001", s, at(0));
    EXPECT_EQ(card.json(), nlohmann::json::parse(R"({"key":")" + cardKeyWire({"/media/dit/A001", std::string("uuid")}) +
                                                 R"(","card":"A001","verdict":"withheld","proven":1,"copies":2,)"
                                                 R"("tier":null,"withheldReason":"backup","updatedAt":"2025-03-07T18:04:05Z"})"));

    EXPECT_EQ(cardKeyWire({"/a", std::nullopt}), cardKeyWire({"/a", std::string()}));
    EXPECT_NE(cardKeyWire({"/a", std::nullopt}), cardKeyWire({"/b", std::nullopt}));
    EXPECT_EQ(cardKeyWire({"/a", std::nullopt}).size(), 32u);
    EXPECT_EQ(cardKeyWire({"/a", std::nullopt}).find("/a"), std::string::npos);
}

TEST(StatusCardsTests, StampsMoveOnlyOnChange) {
    CardStamps stamps;
    CV::Summary summary;
    summary.requested = 2;
    auto first = cards({entry("/c1", "A001", summary), entry("/c2", "B001", summary)}, stamps, at(0));
    ASSERT_EQ(first.size(), 2u);
    auto again = cards({entry("/c1", "A001", summary), entry("/c2", "B001", summary)}, stamps, at(10));
    EXPECT_EQ(again[0].updatedAt, at(0));

    CV::Summary proven = summary;
    proven.proven = 1;
    auto changed = cards({entry("/c1", "A001", summary), entry("/c2", "B001", proven)}, stamps, at(20));
    EXPECT_EQ(changed[0].card, "B001") << "the changed card comes first";
    EXPECT_EQ(changed[0].updatedAt, at(20));
    EXPECT_EQ(changed[1].updatedAt, at(0));

    auto renamed = cards({entry("/c1", "A001 renamed", summary)}, stamps, at(30));
    EXPECT_EQ(renamed[0].updatedAt, at(30));
    EXPECT_EQ(stamps.seen.size(), 1u);
    EXPECT_TRUE(cards({}, stamps, at(40)).empty());
    EXPECT_TRUE(stamps.seen.empty());

    std::vector<CardEntry> many;
    for (int i = 0; i < 51; ++i) many.push_back(entry("/c" + std::to_string(i), "C" + std::to_string(i)));
    const auto bounded = cards(many, stamps, at(50));
    ASSERT_EQ(bounded.size(), 50u);
    EXPECT_EQ(bounded.back().card, "C49");
    EXPECT_EQ(stamps.seen.size(), 51u);
}

TEST(WaitingItemsTests, MergeOrderBoundAndJson) {
    const std::vector<WaitingItem> items{
        {WaitingKind::refusal, std::string("F"), at(100), 1},
        {WaitingKind::ejectOffer, std::string("A001"), at(0), 1},
        {WaitingKind::ejectOffer, std::string("A001"), at(-120), 1},
        {WaitingKind::ejectOffer, std::nullopt, at(5), 1},
        {WaitingKind::ejectOffer, std::string(""), at(5), 1},
        {WaitingKind::eraseOffer, std::string("X"), at(500), 0},
    };
    const auto merged = waiting(items);
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0].card, "F");
    EXPECT_EQ(merged[1].card, std::nullopt);
    EXPECT_EQ(merged[2].card, "");
    EXPECT_EQ(merged[3], (WaitingItem{WaitingKind::ejectOffer, std::string("A001"), at(-120), 2}));
    EXPECT_EQ(waitingJSON(items)[1].dump(), R"({"card":null,"count":1,"kind":"eject_offer","since":"2025-03-07T18:04:10Z"})");

    std::vector<WaitingItem> many;
    for (int i = 0; i < 21; ++i) many.push_back({WaitingKind::refusal, std::to_string(i), at(0), 1});
    EXPECT_EQ(waiting(many).back().card, "19");

    const auto owed = followUps({{WaitingKind::refusal, std::string("old"), at(-200), 1},
                                 {WaitingKind::refusal, std::string("new"), at(-5), 1},
                                 {WaitingKind::refusal, std::string("sent"), at(-50), 1}},
                                {followUpId({WaitingKind::refusal, std::string("sent"), at(-50), 1})}, at(0));
    ASSERT_EQ(owed.owed.size(), 2u);
    EXPECT_EQ(owed.owed[0].second, 120);
    EXPECT_EQ(owed.owed[1].second, 0);
    EXPECT_EQ(owed.current.size(), 3u);
    EXPECT_EQ(followUpId({WaitingKind::ejectOffer, std::nullopt, momentFromEpoch(10.9), 1}),
              std::string("eject_offer\0\x01\0" "10", 16));
}

TEST(VerificationIssueLogTests, RecordForgetBoundAndJson) {
    EXPECT_EQ(issueKindFromEventStatus("verify-failed"), IssueKind::destinationMismatch);
    EXPECT_EQ(issueKindFromEventStatus("source-unstable"), IssueKind::sourceUnstable);
    for (auto word : {std::optional<std::string>("VERIFY-FAILED"), std::optional<std::string>("failed"),
                      std::optional<std::string>(""), std::optional<std::string>()})
        EXPECT_FALSE(issueKindFromEventStatus(word));

    VerificationIssueLog log;
    EXPECT_TRUE(log.record("T1", "A001", "", IssueKind::destinationMismatch, 3, at(0)));
    EXPECT_FALSE(log.record("T1", "A001", "RAID", IssueKind::destinationMismatch, 2, at(5)));
    EXPECT_EQ(log.issues[0].files, 3);
    log.record("T1", "A001", "", IssueKind::destinationMismatch, 7, at(6));
    EXPECT_EQ(log.issues[0].files, 7);
    EXPECT_TRUE(log.record("T1", "A001", "", IssueKind::sourceUnstable, -4, at(1)));
    EXPECT_EQ(log.issues[0].id, "T1.source_unstable");
    EXPECT_EQ(log.issues[0].files, 1);
    EXPECT_EQ(log.json()[1].dump(),
              R"({"at":"2025-03-07T18:04:05Z","card":"A001","destination":"","files":7,"id":"T1.destination_mismatch","kind":"destination_mismatch","transferId":"T1"})");

    for (int i = 0; i < 18; ++i) log.record("U" + std::to_string(i), "C", "D", IssueKind::destinationMismatch, 1, at(10 + i));
    EXPECT_EQ(log.issues.size(), 20u);
    log.record("NEW", "C", "D", IssueKind::destinationMismatch, 1, at(100));
    EXPECT_EQ(log.issues.size(), 20u);
    EXPECT_EQ(log.issues.front().transferId, "NEW");
    EXPECT_EQ(log.issues.back().id, "T1.source_unstable") << "the oldest entry left";
    log.forget("T1");
    EXPECT_EQ(log.issues.size(), 19u);
    EXPECT_EQ(log.issues[1].transferId, "U17");
}

}  // namespace
}  // namespace marlox
