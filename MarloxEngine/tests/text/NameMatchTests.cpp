#include "text/NameMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NameMatch = marlox::NameMatch;

TEST(NameMatch, MatchesOne) {
    struct Case {
        const char* what;
        std::string pattern;
        std::string name;
        bool matches;
    };
    const Case cases[] = {
        {"star and underscore", "A*_*", "A001_C003", true},
        {"other case", "B*_*", "b002_x", true},
        {"must start with the pattern's start", "A*_*", "CARD_A1", false},
        {"whole name, any case", "UNTITLED", "untitled", true},
        {"whole name, not a prefix", "UNTITLED", "UNTITLED 1", false},
        {"dot is literal", "A001.X", "A001.X", true},
        {"dot does not stand for any character", "A001.X", "A001YX", false},
        {"regex characters stand for themselves", "a+b(c)[d]{e}^$|/\\", "A+B(C)[D]{E}^$|/\\", true},
        {"brackets are no character class", "[ab]", "a", false},
        {"question mark is one character", "A?01", "AX01", true},
        {"question mark is not none", "A?01", "A01", false},
        {"question mark is not two", "A?01", "AXY01", false},
        {"star matches none", "A*01", "A01", true},
        {"lone star matches the empty name", "*", "", true},
        {"question mark needs a character", "?", "", false},
        {"empty pattern matches only the empty name", "", "", true},
        {"empty pattern", "", "A", false},
        {"stars in a row", "A**B", "AxyzB", true},
        {"star at the end", "C00*", "C0017", true},
        {"backtracking past a false start", "*ab*abc", "xxabyyababc", true},
        {"backtracking fails cleanly", "*ab*abc", "xxabyyababd", false},
        {"accented letters fold", "\u00C9T\u00C9*", "\u00E9t\u00E9 2024", true},
        {"composed pattern, decomposed name", "caf\u00E9", "CAFE\u0301", true},
        {"question mark is a whole decomposed letter", "caf?", "cafe\u0301", true},
        {"full case folding of sharp s", "STRASSE", "stra\u00DFe", true},
        {"sharp s folds to two characters", "stra?e", "stra\u00DFe", false},
        {"sharp s: two question marks", "stra??e", "stra\u00DFe", true},
        {"final sigma folds like sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", true},
        {"one flag is one character", "A?", "A\U0001F1EB\U0001F1F7", true},
        {"base with a mark that does not compose is one character", "?x", "q\u0303x", true},
        {"a literal letter does not match it with a mark", "q*", "q\u0303", false},
        {"star does not match a line break", "A*", "A\nB", false},
        {"question mark does not match a line break", "A?B", "A\nB", false},
        {"nor a carriage return and line feed", "A?B", "A\r\nB", false},
        {"nor a line separator", "A*", "A\u2028", false},
        {"a written line break matches one", "A\nB", "a\nb", true},
        {"stars around a written line break", "*\n*", "first\nsecond", true},
        {"a star may not cross the break a later literal needs", "*x\n*y", "ab\ncx\ny", false},
        {"bad UTF-8 reads as one replacement character", "A?", "A\xFF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMatch::matchesOne(c.name, c.pattern), c.matches) << c.what;
}

TEST(NameMatch, MatchesOneUsesThePatternAsGiven) {
    EXPECT_FALSE(NameMatch::matchesOne("A001", " A*"));
    EXPECT_TRUE(NameMatch::matchesOne(" A001", " A*"));
    EXPECT_FALSE(NameMatch::matchesOne("A001", "A*;B*"));
    EXPECT_TRUE(NameMatch::matchesOne("A;B", "A;B"));
}

TEST(NameMatch, PatternList) {
    EXPECT_EQ(NameMatch::patternList(" A*_* ;;\tB*_*\t; ;"), (std::vector<std::string>{"A*_*", "B*_*"}));
    EXPECT_EQ(NameMatch::patternList("\u00A0UNTITLED\u3000"), (std::vector<std::string>{"UNTITLED"}));
    // Line breaks are not trimmed: they belong to the pattern.
    EXPECT_EQ(NameMatch::patternList("A\n"), (std::vector<std::string>{"A\n"}));
    EXPECT_TRUE(NameMatch::patternList("").empty());
    EXPECT_TRUE(NameMatch::patternList(";;;").empty());
    EXPECT_TRUE(NameMatch::patternList("  \t ").empty());
}

TEST(NameMatch, MatchesAnyPieceOfTheList) {
    EXPECT_TRUE(NameMatch::matches("A001_C003", "A*_*;B*_*"));
    EXPECT_TRUE(NameMatch::matches("b002_x", "A*_*; B*_*"));
    EXPECT_FALSE(NameMatch::matches("CARD_A1", "A*_*;B*_*"));
    EXPECT_TRUE(NameMatch::matches("untitled", " UNTITLED "));
    // No piece at all claims nothing, not even the empty name.
    EXPECT_FALSE(NameMatch::matches("", ""));
    EXPECT_FALSE(NameMatch::matches("", ";;"));
    EXPECT_FALSE(NameMatch::matches("A", "  "));
}

TEST(NameMatch, ContainsIgnoringCase) {
    EXPECT_TRUE(NameMatch::containsIgnoringCase("ILME-FX6", "fx6"));
    EXPECT_TRUE(NameMatch::containsIgnoringCase("Sony", "SONY"));
    EXPECT_TRUE(NameMatch::containsIgnoringCase("Gro\u00DFe Kamera", "SSE K"));
    EXPECT_TRUE(NameMatch::containsIgnoringCase("anything", ""));
    EXPECT_FALSE(NameMatch::containsIgnoringCase("FX", "FX6"));
    // Whole characters only: a letter is not found inside a letter with its mark.
    EXPECT_FALSE(NameMatch::containsIgnoringCase("cafe\u0301", "cafe"));
    EXPECT_TRUE(NameMatch::containsIgnoringCase("CAF\u00C9 noir", "cafe\u0301"));
}

TEST(NameMatch, ManyStarsStayLinear) {
    // A backtracking matcher takes exponential time on these; the answer must come at once.
    const std::string as(20000, 'a');
    EXPECT_FALSE(NameMatch::matchesOne(as, "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(NameMatch::matchesOne(as + "b", "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_FALSE(NameMatch::matchesOne(as, "a*a*a*a*a*a*a*a*a*a*?b"));
    EXPECT_FALSE(NameMatch::matches(as, "*a*a*a*b;*?*?*?*b;*a*b*"));
}

TEST(NameMatch, IsWildcard) {
    EXPECT_TRUE(NameMatch::isWildcard("fx*"));
    EXPECT_TRUE(NameMatch::isWildcard("A?"));
    EXPECT_FALSE(NameMatch::isWildcard("FX6"));
    EXPECT_FALSE(NameMatch::isWildcard("A.B[1]"));
}
