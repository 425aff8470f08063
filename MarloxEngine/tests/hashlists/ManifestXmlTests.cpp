#include "hashlists/Manifest.h"

#include <gtest/gtest.h>

#include <string>

using namespace marlox;

TEST(ManifestXml, EscapesNamesForContentAndAttributes) {
    const struct {
        std::string in, out;
        bool escaped;
    } cases[] = {
        {"plain name.mov", "plain name.mov", false},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f", false},
        {"tab\tlf\ncr\r", "tab&#x9;lf&#xA;cr&#xD;", false},
        {"&#41", "&amp;&#x23;41", false},
        {"#1 & #2", "#1 &amp; #2", false},
        {"a\x01z\x1f", "a&amp;#x01;z&amp;#x1f;", true},
        {"caf\xc3\xa9 \xe2\x80\x8f", "caf\xc3\xa9 \xe2\x80\x8f", false},
        {"bad\xff", "bad\xef\xbf\xbd", true},
    };
    for (const auto& c : cases) {
        const auto escaped = Manifest::xmlEscaped(c.in);
        EXPECT_EQ(escaped.text, c.out) << c.in;
        EXPECT_EQ(escaped.escaped, c.escaped) << c.in;
    }
}

TEST(ManifestXml, EscapedNamesReadBackUnchanged) {
    for (std::string name : {"a&b", "&#x41;", "&amp;#x01;", "x\x01y", "\t lead", "&#", "&&#x23;", "<&>\"'",
                             "tail &", "&#1114111;"}) {
        EXPECT_EQ(Manifest::xmlUnescaped(Manifest::xmlEscaped(name).text), name) << name;
    }
}

TEST(ManifestXml, DecodesEntitiesAndReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"no entities", "no entities"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#x41;&#X42;&#67;", "ABC"},
        {"&#x1F600;", "\xf0\x9f\x98\x80"},
        {"&amp;#x7;", "\x07"},
        {"&amp;#x20;", "&#x20;"},       // not a control character: the entity alone is decoded
        {"&#xD800;", "&#xD800;"},       // surrogate
        {"&#x110000;", "&#x110000;"},   // beyond Unicode
        {"&#x123456789;", "&#x123456789;"},
        {"&unknown; & &#; &#x;", "&unknown; & &#; &#x;"},
        {"&#65", "&#65"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Manifest::xmlUnescaped(in), out) << in;
}

TEST(ManifestXml, TrimsOnlyLayoutRunsHoldingLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {" name ", " name "},
        {"\n      name\n    ", "name"},
        {"\r\n\t name \r\n", "name"},
        {" \n lead", "lead"},
        {"trail \t", "trail \t"},
        {"\n\n", ""},
        {"  ", "  "},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Manifest::trimmedElementText(in), out) << in;
}
