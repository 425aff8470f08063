#include "cardcheck/BlockMap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace marlox::CardCheck {
namespace {

using S = BlockState;
using Runs = std::vector<BlockMap::Run>;

TEST(BlockMapTests, DecodesStoredText) {
    const struct {
        const char* text;
        Runs runs;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"2*1500 3*20 2*480", {{S::ok, 1500}, {S::overwritten, 20}, {S::ok, 480}}},
        {"2*3  4*2", {{S::ok, 3}, {S::blank, 2}}},
        {"2*0 2*5", {{S::ok, 5}}},
        {"2*2 2*3 0*0 2*1", {{S::ok, 6}}},
        {"3*1 2*0 3*1", {{S::overwritten, 2}}},
        {"0*1 1*1 8*1", {{S::notReached, 1}, {S::awaitingRead, 1}, {S::writeFailed, 1}}},
        {"002*07", {{S::ok, 7}}},
        {"2**3", {{S::ok, 3}}},
    };
    for (const auto& c : cases) {
        const auto map = BlockMap::decode(c.text);
        ASSERT_TRUE(map) << c.text;
        EXPECT_EQ(map->runs, c.runs) << c.text;
    }
}

TEST(BlockMapTests, RefusesBadRuns) {
    for (const char* text : {"9*1", "256*1", "2*-1", "-2*1", "+2*1", "2*3*4", "*3", "2*", "2", "x*1", "2*1x",
                             "2*1\t3*1", "2*9223372036854775808", "18446744073709551618*1",
                             "2*9223372036854775807 2*1", "2*9223372036854775807 3*1"})
        EXPECT_FALSE(BlockMap::decode(text)) << text;
    EXPECT_TRUE(BlockMap::decode("2*9223372036854775807"));
}

TEST(BlockMapTests, BoundsTheNumberOfRuns) {
    std::string text;
    for (std::size_t i = 0; i < BlockMap::maxRuns; ++i) text += i % 2 ? "2*1 " : "3*1 ";
    const auto atBound = BlockMap::decode(text);
    ASSERT_TRUE(atBound);
    EXPECT_EQ(atBound->runs.size(), BlockMap::maxRuns);
    // A run that merges into the last one adds nothing; one more state change is one run too many.
    EXPECT_TRUE(BlockMap::decode(text + (BlockMap::maxRuns % 2 ? "3*1" : "2*1")));
    EXPECT_FALSE(BlockMap::decode(text + (BlockMap::maxRuns % 2 ? "2*1" : "3*1")));
}

TEST(BlockMapTests, BuildsRunsAndCountsThem) {
    const auto map = BlockMap::of(std::vector<S>{S::ok, S::ok, S::blank, S::blank, S::ok});
    EXPECT_EQ(map.runs, (Runs{{S::ok, 2}, {S::blank, 2}, {S::ok, 1}}));
    EXPECT_EQ(map.blockCount(), 5);
    EXPECT_EQ(map.count(S::ok), 3);
    EXPECT_EQ(map.states().size(), 5u);
    EXPECT_TRUE(map.hasLostData());
    EXPECT_FALSE(map.hasUnchecked());
    EXPECT_EQ(BlockMap::joining({{S::ok, 2}, {S::ok, 0}, {S::ok, 3}, {S::unreadable, -1}, {S::writeFailed, 1}}).runs,
              (Runs{{S::ok, 5}, {S::writeFailed, 1}}));
    EXPECT_TRUE(BlockMap::joining({{S::writeFailed, 1}}).hasUnchecked());

    const BlockMap empty;
    EXPECT_EQ(empty.blockCount(), 0);
    EXPECT_TRUE(empty.cells(576).empty());
    EXPECT_EQ(empty.encode(), "");
    const auto text = "2*1500 3*20 2*480";
    EXPECT_EQ(BlockMap::decode(text)->encode(), text);
}

TEST(BlockMapTests, CellsShowTheWorstBlockTheyCover) {
    const struct {
        Runs runs;
        std::int64_t n;
        std::vector<S> cells;
    } cases[] = {
        {{{S::ok, 3}, {S::overwritten, 1}, {S::ok, 4}}, 4, {S::ok, S::overwritten, S::ok, S::ok}},
        {{{S::blank, 1}, {S::foreign, 1}}, 1, {S::blank}},  // equal severity: the earlier run
        {{{S::ok, 1}, {S::notReached, 1}}, 4, {S::ok, S::ok, S::notReached, S::notReached}},
        {{{S::ok, 2}}, 0, {}},
        {{{S::awaitingRead, 1}, {S::ok, 1}, {S::unreadable, 1}}, 1, {S::unreadable}},
    };
    for (const auto& c : cases) {
        const auto map = BlockMap::joining(c.runs);
        EXPECT_EQ(map.cells(c.n), c.cells) << map.encode();
        EXPECT_EQ(BlockMap::cells(map.states(), c.n), c.cells) << map.encode();
    }
    // A large map is reduced from its runs, without expanding it.
    const auto big = BlockMap::joining({{S::ok, 1'000'000'000}, {S::bitErrors, 1}, {S::ok, 999'999'999}});
    const auto cells = big.cells(576);
    ASSERT_EQ(cells.size(), 576u);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), S::bitErrors), 1);
    EXPECT_EQ(cells[288], S::bitErrors);
}

TEST(BlockMapTests, StateProperties) {
    const struct {
        S state;
        int severity;
        bool lost, unchecked;
    } cases[] = {{S::notReached, 2, false, false}, {S::awaitingRead, 1, false, false}, {S::ok, 0, false, false},
                 {S::overwritten, 6, true, false},  {S::blank, 5, true, false},         {S::bitErrors, 4, true, false},
                 {S::foreign, 5, true, false},      {S::unreadable, 3, false, true},    {S::writeFailed, 3, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(severity(c.state), c.severity);
        EXPECT_EQ(isLost(c.state), c.lost);
        EXPECT_EQ(isUnchecked(c.state), c.unchecked);
    }
}

}  // namespace
}  // namespace marlox::CardCheck
