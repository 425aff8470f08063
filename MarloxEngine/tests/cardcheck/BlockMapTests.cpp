#include "cardcheck/BlockMap.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace marlox::CardCheck
