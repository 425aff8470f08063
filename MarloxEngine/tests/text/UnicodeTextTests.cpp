#include "text/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <unicode/uchar.h>

#include "base/Utf8.h"

namespace UnicodeText = marlox::UnicodeText;

namespace {

std::string encoded(char32_t scalar) {
    std::string out;
    marlox::Utf8::append(out, scalar);
    return out;
}

struct TrimCase {
    std::string_view text;
    std::string_view whitespace;
    std::string_view horizontal;
};

const TrimCase kTrims[] = {
    {"", "", ""},
    {" \t\u00A0\u3000a b\u2003 ", "a b", "a b"},
    {"\na\r\n", "a", "\na\r\n"},  // line breaks are white space, not horizontal space
    {"\u2028a\u2029\u0085", "a", "\u2028a\u2029\u0085"},
    {"\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B"},  // a zero-width space is no white space
    {"\u00A0\u202F\u205F", "", ""},
    // A name that is not UTF-8 keeps its bytes: trimming once read it through ICU, which turned
    // them into U+FFFD.
    {" \xff\xfe ", "\xff\xfe", "\xff\xfe"},
    {"\t\xc3 a \xc3\n", "\xc3 a \xc3", "\xc3 a \xc3\n"},
    {"\xe2\x80 ", "\xe2\x80", "\xe2\x80"},  // a cut-off sequence is not the start of U+2028
};

TEST(UnicodeText, Trimming) {
    for (const TrimCase& c : kTrims) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(UnicodeText::trimmingWhitespace(c.text), c.whitespace);
        EXPECT_EQ(UnicodeText::trimHorizontal(c.text), c.horizontal);
    }
}

// A label or identifier of blanks alone counts as absent; line breaks are kept, so they are text.
TEST(UnicodeText, TrimmedNonEmpty) {
    EXPECT_EQ(UnicodeText::trimmedNonEmpty(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(UnicodeText::trimmedNonEmpty(std::optional<std::string>("")), std::nullopt);
    EXPECT_EQ(UnicodeText::trimmedNonEmpty(std::optional<std::string>(" \t\u3000\u00A0")), std::nullopt);
    EXPECT_EQ(UnicodeText::trimmedNonEmpty(std::optional<std::string>(" A001 \t")), "A001");
    EXPECT_EQ(UnicodeText::trimmedNonEmpty(std::string_view("\n")), "\n");
    EXPECT_EQ(UnicodeText::trimmedNonEmpty(std::string(" \xff ")), "\xff");
}

// Every scalar against the two rules written out: white space is tab to carriage return, NEL
// and the separators (Zs, Zl, Zp); horizontal space is tab and Zs.
TEST(UnicodeText, TrimmingRulesOverEveryScalar) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto type = u_charType(static_cast<UChar32>(c));
        const bool separator = type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
        const bool white = (c >= 0x09 && c <= 0x0D) || c == 0x85 || separator;
        const bool horizontal = c == 0x09 || type == U_SPACE_SEPARATOR;
        const std::string text = encoded(c) + "x";
        ASSERT_EQ(UnicodeText::trimmingWhitespace(text) == "x", white) << std::hex << static_cast<std::uint32_t>(c);
        ASSERT_EQ(UnicodeText::trimHorizontal(text) == "x", horizontal) << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(UnicodeText, Lowercased) {
    struct Case {
        std::string_view text;
        std::string_view lowered;
    };
    const Case cases[] = {
        {"MOV", "mov"},
        {"\u00C9XT", "\u00E9xt"},
        {"E\u0301", "\u00E9"},  // composed, so canonically equivalent names lower alike
        {"\u00C5NGSTR\u00D6M", "\u00E5ngstr\u00F6m"},
        {"\u0130", "i\u0307"},  // the root mapping, not the Turkish one
        // Not UTF-8: ASCII letters lowered, every other byte kept, so two different names stay
        // two (read through ICU both once became "a\uFFFD").
        {"A\xff", "a\xff"},
        {"A\xfe", "a\xfe"},
        {"\xc3\x89\xff", "\xc3\x89\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnicodeText::lowercased(c.text), c.lowered) << c.text;
}

}  // namespace
