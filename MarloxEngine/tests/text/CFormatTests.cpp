#include "text/CFormat.h"

#include <gtest/gtest.h>

#include "text/LocalizationTable.h"

using marlox::EngineText;
using marlox::Language;
using marlox::LocalizationTable;
using Arg = marlox::LocalizedPayload::Arg;
namespace CFormat = marlox::CFormat;

namespace {

std::string render(std::string_view format, std::vector<Arg> args) {
    return CFormat::render(format, args, Language::en, *LocalizationTable::empty(), nullptr);
}

}  // namespace

TEST(CFormat, ParsesSpecifiers) {
    auto s = CFormat::spec("%2$-'08.3lld", 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->position, 2);
    EXPECT_EQ(s->flags, "-'0");
    EXPECT_EQ(s->width, "8");
    EXPECT_EQ(s->precision, ".3");
    EXPECT_EQ(s->length, "ll");
    EXPECT_EQ(s->conversion, 'd');
    EXPECT_EQ(s->end, 12u);

    auto v = CFormat::spec("x%#@files@ y", 1);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->variable, "files");
    EXPECT_EQ(v->conversion, '@');
    EXPECT_EQ(v->end, 10u);

    // Position overflow leaves the position absent; digits without "$" are the width.
    auto big = CFormat::spec("%99999999999999999999$d", 0);
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->position);
    EXPECT_EQ(CFormat::spec("%12d", 0)->width, "12");

    for (const char* none : {"%", "%*d", "%#@open", "%#@", "%k", "%5"})
        EXPECT_FALSE(CFormat::spec(none, 0)) << none;
}

TEST(CFormat, RendersArguments) {
    struct Case { const char* format; std::vector<Arg> args; std::string expected; };
    const Case cases[] = {
        {"%lld%% done", {Arg(42)}, "42% done"},
        {"%2$@ then %1$@", {Arg("a"), Arg("b")}, "b then a"},
        {"%2$@ %@", {Arg("a"), Arg("b")}, "b a"},  // positioned specifiers leave the counter alone
        {"[%3$@]", {Arg("a"), Arg("b")}, "[]"},
        {"%.2f", {Arg(3)}, "3.00"},
        {"%5d", {Arg(42)}, "   42"},
        {"%'d", {Arg(1234567)}, "1234567"},
        {"%x", {Arg(-1)}, "ffffffffffffffff"},
        {"%u", {Arg(-1)}, "18446744073709551615"},
        {"%d", {Arg(UINT64_MAX)}, "9223372036854775807"},
        {"%d", {Arg(2.9)}, "2"},
        {"%d", {Arg(-2.9)}, "-2"},
        {"%d", {Arg(1e300)}, "9223372036854775807"},
        {"%c", {Arg(65)}, "A"},
        {"%c", {Arg(-1)}, std::string(1, '\0')},
        {"%c", {Arg(0x110000)}, ""},
        {"%c", {Arg(0xD800)}, ""},
        {"%d", {Arg("text")}, "text"},
        {"%@", {Arg(7)}, "7"},
        {"%@", {Arg(0.5)}, "0.5"},
        {"a% sb", {Arg("X")}, "aXb"},  // the space is a flag: "% s" takes an argument
        {"100%", {Arg(1)}, "100%"},
        {"%k and %#@open", {Arg(1)}, "%k and %#@open"},
        {"%hhd", {Arg(300)}, "300"},
        {"%lld vs %d", {Arg(5), Arg(5)}, "5 vs 5"},
        {"%U", {Arg(7u)}, "7"},
        {"%X", {Arg(255u)}, "FF"},
        {"%e", {Arg(12345.678)}, "1.234568e+04"},
        {"%99999999d", {Arg(1)}, std::string(4095, ' ') + "1"},  // crafted widths are capped
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.format, c.args), c.expected) << c.format;
}

TEST(CFormat, NumbersUnpositionedSpecifiers) {
    EXPECT_EQ(CFormat::numbered("%lld of %@ (%2$@) 5%%", 3), "%3$lld of %4$@ (%2$@) 5%%");
}

TEST(CFormat, ExpandsPluralVariables) {
    const nlohmann::json rules = {
        {"NSStringLocalizedFormatKey", "%#@files@ in %@"},
        {"files", {{"NSStringFormatSpecTypeKey", "NSStringPluralRuleType"}, {"one", "%d file"}, {"other", "%d files"}}},
        {"bare", {{"few", "a few"}}},
    };
    EXPECT_EQ(CFormat::expandPlurals("%#@files@ in %@", rules, {Arg(1), Arg("A")}, Language::en), "%1$d file in %@");
    EXPECT_EQ(CFormat::expandPlurals("%#@files@", rules, {Arg(3)}, Language::en), "%1$d files");
    // Polish 22 is "few": no such member and no "other", so nothing.
    EXPECT_EQ(CFormat::expandPlurals("[%#@bare@]", rules, {Arg(22)}, Language::pl), "[a few]");
    EXPECT_EQ(CFormat::expandPlurals("[%#@bare@]", rules, {Arg(5)}, Language::pl), "[]");
    // A count beyond the arguments is 0; "%%" is kept for the renderer; unknown variables stay.
    EXPECT_EQ(CFormat::expandPlurals("%2$#@files@ %%", rules, {Arg(1)}, Language::en), "%d files %%");
    EXPECT_EQ(CFormat::expandPlurals("%#@nope@", rules, {Arg(1)}, Language::en), "%#@nope@");
    EXPECT_EQ(CFormat::expandPlurals("%#@files@", rules, {Arg("1")}, Language::en), "%1$d file");
}

TEST(CFormat, ArgumentIntegerValue) {
    EXPECT_EQ(Arg(UINT64_MAX).int64Value(), INT64_MAX);
    EXPECT_EQ(Arg(-2.9).int64Value(), -2);
    EXPECT_EQ(Arg("+12").int64Value(), 12);
    EXPECT_EQ(Arg("-9223372036854775808").int64Value(), INT64_MIN);
    for (const char* zero : {"", "12a", "99999999999999999999", "-", " 1"}) EXPECT_EQ(Arg(zero).int64Value(), 0) << zero;
    EXPECT_EQ(Arg(EngineText::verbatim("5")).int64Value(), 0);
}
