#include "base/AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace AsciiText = marlox::AsciiText;

namespace {

struct TrimCase {
    std::string_view text;
    std::string_view spacesAndTabs;
    std::string_view whitespace;
};

// The two trims differ in line breaks and the rarer controls; neither looks past ASCII.
const TrimCase kTrims[] = {
    {"", "", ""},
    {" \t ", "", ""},
    {"\t a b \t", "a b", "a b"},
    {"\r\na\r\n", "\r\na\r\n", "a"},
    {" \v\fa\f\v ", "\v\fa\f\v", "a"},
    {" a\n", "a\n", "a"},
    {"\xC2\xA0"
     "a\xC2\xA0",
     "\xC2\xA0"
     "a\xC2\xA0",
     "\xC2\xA0"
     "a\xC2\xA0"},  // U+00A0 is not ASCII
    {" \xff \t", "\xff", "\xff"},
    {std::string_view(" a\0", 3), std::string_view("a\0", 2), std::string_view("a\0", 2)},
};

TEST(AsciiText, TrimsOnlyItsOwnBytes) {
    for (const TrimCase& c : kTrims) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(AsciiText::trimmingSpacesAndTabs(c.text), c.spacesAndTabs);
        EXPECT_EQ(AsciiText::trimmingWhitespace(c.text), c.whitespace);
    }
    EXPECT_EQ(AsciiText::trimming(std::string_view("\0 id \n\0", 7), std::string_view(" \n\0", 3)), "id");
    EXPECT_EQ(AsciiText::trimming("--", "-"), "");
}

TEST(AsciiText, CaseAndAsciiness) {
    struct Case {
        std::string_view text;
        bool ascii;
        std::string_view lowered;
    };
    const Case cases[] = {
        {"", true, ""},
        {"Content-Length: 12", true, "content-length: 12"},
        {"@[`{", true, "@[`{"},  // the neighbours of A–Z stay
        {"\x7F", true, "\x7F"},
        {"\xC3\x89XT", false, "\xC3\x89xt"},  // "ÉXT": only the ASCII letters are lowered
        {"A\xFF"
         "B",
         false,
         "a\xFF"
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(AsciiText::isAscii(c.text), c.ascii);
        EXPECT_EQ(AsciiText::lowercased(c.text), c.lowered);
    }
    EXPECT_EQ(AsciiText::lowercased('Q'), 'q');
    EXPECT_EQ(AsciiText::lowercased('\xC9'), '\xC9');
}

TEST(AsciiText, EqualIgnoringCase) {
    EXPECT_TRUE(AsciiText::equalIgnoringCase("ETag", "etag"));
    EXPECT_TRUE(AsciiText::equalIgnoringCase("", ""));
    EXPECT_FALSE(AsciiText::equalIgnoringCase("etag", "etags"));
    EXPECT_FALSE(AsciiText::equalIgnoringCase("bytes", "bytes "));
    EXPECT_FALSE(AsciiText::equalIgnoringCase("\xC3\x89", "\xC3\xA9"));  // "É" and "é": not ASCII
}

}  // namespace
