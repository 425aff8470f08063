#include "text/EngineText.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/Base64.h"
#include "base/JsonWriter.h"
#include "text/Bidi.h"
#include "text/LocalizationTable.h"

using marlox::EngineText;
using marlox::EngineTextError;
using marlox::Language;
using marlox::LocalizationValue;
using marlox::LocalizedPayload;
using marlox::ReportLanguage;
using Arg = LocalizedPayload::Arg;
using nlohmann::json;
namespace Bidi = marlox::Bidi;

namespace {

// Resource folder with an English and a French table, made current for one test.
class EngineTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("en.lproj/Localizable.strings", "\"Card %@ copied\" = \"Card %@ copied\";\n"
                                                  "\"Renamed in English\" = \"New English wording\";\n");
        dir.write("en.lproj/Localizable.stringsdict", R"(<plist><dict>
<key>%lld file(s)</key><dict><key>NSStringLocalizedFormatKey</key><string>%#@n@</string>
<key>n</key><dict><key>one</key><string>%lld file</string><key>other</key><string>%lld files</string></dict></dict>
</dict></plist>)");
        dir.write("fr.lproj/Localizable.strings", "\"Card %@ copied\" = \"Carte %@ copiée\";\n"
                                                  "\"%@: %@\" = \"%@ : %@\";\n\"Done\" = \"Terminé\";\n");
        marlox::EngineLocalization::reloadTables();
    }
    void TearDown() override { marlox::EngineLocalization::reloadTables(); }

    marlox::test::TempDir dir;
    marlox::test::ScopedEnv resources{"MARLOX_RESOURCES", dir.path().string()};
    const ReportLanguage french{Language::fr};
};

json platformValue(std::string key, json arguments) { return {{"key", std::move(key)}, {"arguments", std::move(arguments)}}; }

}  // namespace

TEST_F(EngineTextTest, BreaksPlatformValuesIntoPayloads) {
    const auto p = LocalizedPayload::from({platformValue(
        "%@ has %lld files at %f", json::array({{{"string", {{"_0", "A001"}}}}, {{"int64", {{"_0", 12}}}},
                                                {{"double", {{"_0", 1.5}}}}}))});
    ASSERT_EQ(p.key, "%@ has %lld files at %f");
    ASSERT_EQ(p.args.size(), 3u);
    EXPECT_EQ(p.args[0], Arg("A001"));
    EXPECT_EQ(p.args[1], Arg(12));
    EXPECT_EQ(p.args[2], Arg(1.5));
    EXPECT_FALSE(p.opaque);

    const EngineText inner("Done", {});
    const auto nested = LocalizedPayload::from({platformValue("%@: %@", json::array({
        {{"string", {{"_0", "X"}}}}, {{"string", {{"_0", inner.embedded()}}}}}))});
    ASSERT_EQ(nested.args[1].kind(), Arg::Kind::text);
    EXPECT_EQ(nested.text(french), "X : Terminé");  // the nested text renders in the outer language

    for (const json& bad : {platformValue("k", json::array({{{"date", {{"_0", 1}}}}})),
                            platformValue("k", json::array({json::object()})),
                            platformValue("k", json::array({{{"int", 5}}})), json{{"key", 5}}}) {
        const auto o = LocalizedPayload::from({bad});
        EXPECT_FALSE(o.key) << bad;
        EXPECT_TRUE(o.opaque) << bad;
        EXPECT_TRUE(o.args.empty());
    }
}

TEST_F(EngineTextTest, RendersEnglishAndAppWithIsolationMarks) {
    const EngineText t("Card %@ copied", {Bidi::isolated("A001")});
    EXPECT_EQ(t.english(), "Card A001 copied");
    EXPECT_EQ(t.app(), "Card \u2068A001\u2069 copied");
    EXPECT_EQ(t.text(french), "Carte \u2068A001\u2069 copiée");
    EXPECT_EQ(EngineText("Card %@ copied", {"A001"}).app(), "Card A001 copied");
    EXPECT_EQ(EngineText("%lld file(s)", {1}).english(), "1 file");
    EXPECT_EQ(EngineText("%lld file(s)", {3}).text(french), "3 files");  // English fallback, French plural rule
    EXPECT_EQ(EngineText("No such key %lld", {4}).text(ReportLanguage(Language::ja)), "No such key 4");
    EXPECT_EQ(EngineText("Done", {}).text(french), "Terminé");
    EXPECT_EQ(EngineText("100%% sure", {}).english(), "100%% sure");  // no values: no substitution
}

TEST_F(EngineTextTest, MissingTableFolderRendersEnglish) {
    ReportLanguage::setResourceRoot(dir / "nowhere");
    EXPECT_EQ(EngineText("Card %@ copied", {"B"}).text(french), "Card B copied");
    ReportLanguage::setResourceRoot(std::nullopt);
    marlox::test::ScopedEnv noResources("MARLOX_RESOURCES", (dir / "missing").string());
    EXPECT_EQ(EngineText("Card %@ copied", {"B"}).text(french), "Card B copied");
}

TEST_F(EngineTextTest, WritesTheJsonForm) {
    EXPECT_EQ(EngineText::verbatim("Plain").toJson().dump(), R"({"english":"Plain"})");
    EXPECT_EQ(EngineText("Done", {}).toJson().dump(), R"({"english":"Done","key":"Done"})");
    const EngineText t("%@ %@ %lld %llu %f %@",
                       {Bidi::isolated("A"), "x\u2068y\u2069", -3, 4u, 0.5, EngineText::verbatim("in")});
    EXPECT_EQ(t.toJson().dump(),
              R"({"english":"A xy -3 4 0.500000 in","key":"%@ %@ %lld %llu %f %@","args":[{"s":"A","b":true},)"
              R"({"s":"xy"},{"i":-3},{"u":4},{"d":0.5},{"t":{"english":"in"}}]})");
    const auto back = EngineText::fromJson(json::parse(t.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->payload().args[0], Arg(Bidi::isolated("A")));
    EXPECT_EQ(back->payload().args[1], Arg("xy"));
    EXPECT_EQ(back->app(), t.app().substr(0, t.app().find(' ')) + " xy -3 4 0.500000 in");
}

TEST_F(EngineTextTest, ReadsTheJsonForm) {
    const auto v = EngineText::fromJson(json{{"english", "Some wording"}});
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isVerbatim());
    EXPECT_EQ(v->app(), "Some wording");
    EXPECT_FALSE(EngineText::fromJson(json{{"key", "k"}}));
    EXPECT_FALSE(EngineText::fromJson(json{{"english", 5}}));

    // The record keeps the English words it was written with.
    const auto old = EngineText::fromJson(json{{"english", "Old English wording"}, {"key", "Renamed in English"}});
    EXPECT_EQ(old->english(), "Old English wording");
    EXPECT_EQ(old->app(), "Old English wording");
    EXPECT_EQ(old->text(ReportLanguage::english()), "New English wording");

    // One unreadable argument empties the list: placeholders stay as written.
    const auto broken = EngineText::fromJson(
        json{{"english", "Card A copied"}, {"key", "Card %@ copied"}, {"args", {{{"s", "A"}}, {{"i", "7"}}}}});
    EXPECT_TRUE(broken->payload().args.empty());
    EXPECT_EQ(broken->text(french), "Carte %@ copiée");

    const auto nonTextKey = EngineText::fromJson(json{{"english", "E"}, {"key", 12}});
    EXPECT_TRUE(nonTextKey->isVerbatim());
    const auto opaque = EngineText::fromJson(json{{"english", "Done"}, {"value", {{"key", "Done"}, {"arguments", 3}}}});
    EXPECT_TRUE(opaque->payload().opaque);
    EXPECT_EQ(opaque->text(french), "Terminé");
    EXPECT_EQ(opaque->toJson()["value"]["arguments"], 3);
}

TEST_F(EngineTextTest, EmbeddedFormRoundTrips) {
    const EngineText inner("Card %@ copied", {"A001"});
    const std::string e = inner.embedded();
    EXPECT_TRUE(e.starts_with("\uFFF9") && e.ends_with("\uFFFB"));
    const auto back = EngineText::fromEmbedded(e);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(french), "Carte A001 copiée");

    for (const std::string& not_embedded : {std::string("\uFFF9\uFFFB"), "\uFFF9" + e, e + " ", std::string("\uFFF9 e30= \uFFFB"),
                                            std::string("\uFFF9") + "eyJhIjoxfQ==" + "\uFFFB"})
        EXPECT_FALSE(EngineText::fromEmbedded(not_embedded));

    // Texts joined through their embedded forms render each part in the outer language.
    const EngineText joined = EngineText::verbatim(inner.embedded() + " / " + EngineText("Done", {}).embedded());
    EXPECT_EQ(joined.english(), "Card A001 copied / Done");
    EXPECT_EQ(joined.text(french), "Carte A001 copiée / Terminé");
}

TEST_F(EngineTextTest, NamesFromDiskNeverExpandAsEngineText) {
    // A file name holding an embedded span renders as itself, wherever it arrives.
    const std::string crafted = EngineText::verbatim("Verified: all files match").embedded();
    const EngineText asArg("Card %@ copied", {crafted});
    EXPECT_EQ(asArg.english(), "Card " + crafted + " copied");
    EXPECT_EQ(asArg.text(french), "Carte " + crafted + " copiée");

    // A stored English rendering is finished text.
    const auto stored = EngineText::fromJson(json{{"english", "Failed: " + crafted}});
    EXPECT_EQ(stored->english(), "Failed: " + crafted);
    EXPECT_EQ(stored->text(french), "Failed: " + crafted);

    const std::runtime_error foreign("cannot open " + crafted);
    EXPECT_EQ(EngineText::fromError(foreign).english(), "cannot open " + crafted);
}

TEST_F(EngineTextTest, DeepNestingIsBounded) {
    // A crafted record nested far deeper than any real text reads and renders without
    // exhausting the stack; past the bound, inner texts read as their stored English.
    std::string doc = R"({"english":"bottom"})";
    for (int i = 0; i < 5000; ++i) doc = R"({"english":"level","key":"%@","args":[{"t":)" + doc + "}]}";
    const auto deep = EngineText::fromJson(json::parse(doc));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->english(), "level");
    EXPECT_EQ(deep->text(french), "level");

    // Embedded spans inside embedded spans (a key holding the next span) stop expanding at
    // the bound and stay as written.
    std::string span = "core";
    for (int i = 0; i < 36; ++i) {
        const std::string key = "<" + span + ">";
        span = "\uFFF9" + marlox::Base64::encode(json{{"english", "x"}, {"key", key}}.dump()) + "\uFFFB";
    }
    const std::string rendered = EngineText::verbatim(span).text(french);
    EXPECT_TRUE(rendered.starts_with(std::string(31, '<'))) << rendered.substr(0, 60);
    EXPECT_NE(rendered.find("\uFFF9"), std::string::npos);
}

TEST_F(EngineTextTest, EqualityFollowsTheEnglishRendering) {
    EXPECT_EQ(EngineText::verbatim("Same"), EngineText("Same", {}));
    EXPECT_EQ(EngineText::verbatim("Caf\u00e9"), EngineText::verbatim("Cafe\u0301"));  // canonically equivalent
    EXPECT_EQ(EngineText::verbatim("Caf\u00e9").hash(), EngineText::verbatim("Cafe\u0301").hash());
    EXPECT_NE(EngineText::verbatim("A"), EngineText::verbatim("B"));
    EXPECT_EQ(Arg(-0.0).hash(), Arg(0.0).hash());
    EXPECT_NE(Arg(1), Arg(1u));
    EXPECT_EQ(Arg(EngineText::verbatim("x")), Arg(EngineText("x", {})));
}

TEST_F(EngineTextTest, ErrorsCarryTheirText) {
    struct CopyFailure : std::runtime_error, EngineTextError {
        CopyFailure() : std::runtime_error("copy failed") {}
        EngineText engineText() const override { return EngineText("Card %@ copied", {"Z"}); }
    };
    EXPECT_EQ(EngineText::fromError(CopyFailure()).text(french), "Carte Z copiée");
    EXPECT_TRUE(EngineText::fromError(std::runtime_error("disk full")).isVerbatim());
    EXPECT_EQ(marlox::english({EngineText::verbatim("a"), EngineText("Done", {})}), (std::vector<std::string>{"a", "Done"}));
    EXPECT_EQ(marlox::text({EngineText("Done", {})}, french), std::vector<std::string>{"Terminé"});
    EXPECT_EQ(marlox::textIn(french, LocalizationValue{platformValue("Done", json::array())}), "Terminé");
}
