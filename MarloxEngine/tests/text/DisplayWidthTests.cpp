#include "text/DisplayWidth.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(DisplayWidth, TableOfCases) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},
        {"abc", 3},
        {"日本", 4},
        {"한국어", 6},
        {"\uFF21", 2},                          // full-width A
        {"\uFF71", 1},                          // half-width katakana, outside the table
        {"\u3000", 2},                          // ideographic space
        {"\u303F", 1},
        {"e\u0301", 1},                         // one character, width of its first scalar
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
        {"\U0001F680", 1},                      // rocket: U+1F650–U+1F8FF is outside the table
        {"\U0001F914", 2},                      // supplemental symbols
        {"\U00020000\U0003134A", 4},            // planes 2 and 3
        {"\u1100\u1161", 2},                    // leading jamo and vowel form one character
        {"a\tb\n", 4},                          // controls count 1
        {"\u4E00\uFE0F", 2},                    // variation selector adds nothing
        {"ＡＢｃ", 6},
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(DisplayWidth::of(text), width) << text;
}

TEST(DisplayWidth, RangeEdges) {
    const std::pair<char32_t, bool> edges[] = {
        {0x10FF, false}, {0x1100, true},   {0x115F, true},   {0x1160, false},  {0x2E7F, false}, {0x2E80, true},
        {0x303E, true},  {0x3040, false},  {0x3041, true},   {0x4DBF, true},   {0x4DC0, false}, {0x4E00, true},
        {0xA4CF, true},  {0xA4D0, false},  {0xABFF, false},  {0xAC00, true},   {0xD7A3, true},  {0xD7A4, false},
        {0xF8FF, false}, {0xF900, true},   {0xFAFF, true},   {0xFB00, false},  {0xFE2F, false}, {0xFE30, true},
        {0xFE4F, true},  {0xFE50, false},  {0xFEFF, false},  {0xFF00, true},   {0xFF60, true},  {0xFF61, false},
        {0xFFDF, false}, {0xFFE0, true},   {0xFFE6, true},   {0xFFE7, false},  {0x1F2FF, false}, {0x1F300, true},
        {0x1F64F, true}, {0x1F650, false}, {0x1F8FF, false}, {0x1F900, true},  {0x1F9FF, true}, {0x1FA00, false},
        {0x1FFFF, false}, {0x20000, true}, {0x2FFFD, true},  {0x2FFFE, false}, {0x30000, true}, {0x3FFFD, true},
        {0x3FFFE, false}, {0x0041, false},
    };
    for (const auto& [scalar, wide] : edges) {
        EXPECT_EQ(DisplayWidth::breaksAnywhere(scalar), wide) << std::hex << static_cast<unsigned>(scalar);
    }
    EXPECT_FALSE(DisplayWidth::isWide(""));
    EXPECT_TRUE(DisplayWidth::isWide("日"));
    EXPECT_TRUE(DisplayWidth::isWide("\u3000x"));
    EXPECT_FALSE(DisplayWidth::isWide("a日"));
}

TEST(DisplayWidth, BreaksWithoutSpaces) {
    const std::pair<const char*, bool> cases[] = {
        {"ภาษาไทย", true},         // Thai
        {"ພາສາລາວ", true},         // Lao
        {"ភាសាខ្មែរ", true},        // Khmer
        {"မြန်မာ", true},          // Myanmar
        {"Crème brûlée", false},
        {"Tokyo 東 trip", true},
        {"", false},
        {"\U0001F680", false},
    };
    for (const auto& [text, breaks] : cases) EXPECT_EQ(DisplayWidth::containsBreakAnywhere(text), breaks) << text;
    EXPECT_TRUE(DisplayWidth::breaksAnywhere(0x0E01));
    EXPECT_TRUE(DisplayWidth::breaksAnywhere(0x17FF));
    EXPECT_TRUE(DisplayWidth::breaksAnywhere(0x1000));
    EXPECT_FALSE(DisplayWidth::breaksAnywhere(0x10A0));
    EXPECT_FALSE(DisplayWidth::breaksAnywhere(0x0DFF));
}

TEST(DisplayWidth, IllFormedBytesCountOneEach) {
    EXPECT_EQ(DisplayWidth::of("a\xFF" "b"), 3);
    EXPECT_FALSE(DisplayWidth::containsBreakAnywhere("\xE6\x97"));  // truncated 日
}
