#include "cardcheck/CardCheckFindings.h"

#include <gtest/gtest.h>

namespace marlox::CardCheck {
namespace {

using namespace Findings;

TEST(CardCheckFindingsTests, SentencesAndProperties) {
    const struct {
        Finding finding;
        std::string sentence;
        std::optional<std::int64_t> offset;
        bool lie, lost;
    } cases[] = {
        {Mismatch{8'000'000, 32'000'000'000, 0},
         "The test data at 8.0 MB read back as the data written at 32.0 GB. That is a wrap: the card stores two "
         "positions in the same place.",
         8'000'000, true, true},
        {Mismatch{0, std::nullopt, 0}, "The test data at 0 B read back as data this run never wrote anywhere.", 0, true,
         true},
        {Mismatch{16, std::nullopt, 4096},
         "The test data at 16 B read back correctly for 4.1 KB and then diverged.", 16, true, true},
        {Blank{1000, 0}, "The test data at 1.0 KB read back blank, every byte 0x00: what was written there did not stay.",
         1000, true, true},
        {Blank{1000, 7}, "The test data at 1.0 KB read back blank, every byte 0xFF: what was written there did not stay.",
         1000, true, true},
        {BitErrors{5, 3}, "The test data at 5 B read back as its own data with 3 bits changed.", 5, false, true},
        {Unreadable{5, "errno 5"},
         "The test data at 5 B could not be read back: errno 5. Nothing was proved about it either way.", 5, false,
         false},
        {ShortRead{0, 2000, 1000}, "The test data at 0 B returned 1.0 KB where 2.0 KB was written.", 0, false, false},
        {Findings::WriteFailed{0, "disk full"}, "The test data at 0 B could not be written: disk full.", 0, false, false},
        {SetupFailed{"no room"}, "The check could not be set up: no room.", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.finding.sentence(), c.sentence);
        EXPECT_EQ(c.finding.offset(), c.offset) << c.sentence;
        EXPECT_EQ(c.finding.provesCapacityLie(), c.lie) << c.sentence;
        EXPECT_EQ(c.finding.lostData(), c.lost) << c.sentence;
    }
}

TEST(CardCheckFindingsTests, OverwriteRunsJoinBlocksAtOneDistance) {
    std::vector<OverwriteRun> runs;
    for (const std::int64_t offset : {0, 8, 16}) appendOverwrite(runs, offset, 100 + offset, 8);
    EXPECT_EQ(runs, (std::vector<OverwriteRun>{{0, 24, 100}}));
    appendOverwrite(runs, 24, 200, 8);
    appendOverwrite(runs, 40, 216, 8);  // a gap before it
    EXPECT_EQ(runs, (std::vector<OverwriteRun>{{0, 24, 100}, {24, 32, 200}, {40, 48, 216}}));
    EXPECT_EQ(runs[0].length(), 24);
    EXPECT_EQ(OverwriteRun::fromJson(runs[0].toJson()), runs[0]);
    EXPECT_EQ(runs[0].toJson().dump(), R"({"start":0,"end":24,"foundStart":100})");
}

TEST(CardCheckFindingsTests, DownsampleKeepsEnds) {
    std::vector<CurvePoint> points;
    for (int i = 0; i < 1000; ++i) points.push_back({i, static_cast<double>(i)});
    const auto thinned = downsample(points, 400);
    ASSERT_EQ(thinned.size(), 400u);
    EXPECT_EQ(thinned.front(), points.front());
    EXPECT_EQ(thinned.back(), points.back());
    EXPECT_EQ(thinned[1].bytes, 3);  // 999 / 399 = 2.5: rounded away from zero
    EXPECT_EQ(downsample(std::vector<CurvePoint>(points.begin(), points.begin() + 300), 400).size(), 300u);
    EXPECT_EQ(downsample(points, 1).size(), 1000u);
}

TEST(CardCheckFindingsTests, AccountingCountsBytesPerOutcome) {
    const auto map = BlockMap::joining({{BlockState::ok, 3}, {BlockState::awaitingRead, 1}, {BlockState::notReached, 1},
                                        {BlockState::overwritten, 2}, {BlockState::unreadable, 1}});
    const Accounting a(map, 10);
    EXPECT_EQ(a.dataOK, 30);
    EXPECT_EQ(a.notReached, 20);
    EXPECT_EQ(a.dataLost(), 20);
    EXPECT_EQ(a.couldNotBeRead(), 10);
    EXPECT_EQ(a.total(), 80);
    EXPECT_EQ(Accounting::fromJson(a.toJson()), a);
    EXPECT_EQ(Accounting(BlockMap{}, 10), Accounting());
    auto missing = a.toJson();
    missing.erase("foreign");
    EXPECT_EQ(Accounting::fromJson(nlohmann::json::parse(missing.dump())), std::nullopt);
}

}  // namespace
}  // namespace marlox::CardCheck
