#include "text/LocalizationTable.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/PropertyList.h"

using marlox::Language;
using marlox::LocalizationTable;
using Arg = marlox::LocalizedPayload::Arg;
namespace PropertyList = marlox::PropertyList;
namespace EngineLocalization = marlox::EngineLocalization;

TEST(PropertyList, ReadsStringsFiles) {
    const char* text = R"(/* A comment */
// another
"plain" = "Plain wording";
"escapes" = "tab\there \"quoted\" back\\slash\nline \U00e9\u2068x\u2069 \101";
unquoted_key = value.with-dots;
"only key";
"nested" = { "a" = ( "1", "2" ); };
)";
    auto d = PropertyList::parse(text);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["plain"], "Plain wording");
    EXPECT_EQ((*d)["escapes"], "tab\there \"quoted\" back\\slash\nline \u00e9\u2068x\u2069 A");
    EXPECT_EQ((*d)["unquoted_key"], "value.with-dots");
    EXPECT_EQ((*d)["only key"], "only key");
    EXPECT_EQ((*d)["nested"]["a"][1], "2");
}

TEST(PropertyList, ReadsUtf16AndXml) {
    // "k" = "é"; in UTF-16 little-endian with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"\"k\" = \"\u00e9\";")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    EXPECT_EQ((*PropertyList::parse(utf16))["k"], "\u00e9");

    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>a</key><string>A &amp; B</string>
  <key>n</key><integer>12</integer>
  <key>r</key><real>1.5</real>
  <key>t</key><true/>
  <key>list</key><array><string>x</string><dict/></array>
</dict></plist>)";
    auto d = PropertyList::parse(xml);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["a"], "A & B");
    EXPECT_EQ((*d)["n"], 12);
    EXPECT_EQ((*d)["r"], 1.5);
    EXPECT_EQ((*d)["t"], true);
    EXPECT_TRUE((*d)["list"][1].is_object());
}

TEST(PropertyList, RefusesBrokenInput) {
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" = ;", "\"unterminated = \"x\";", "{ \"a\" = \"b\";",
                            "<plist><dict><key>a</key></dict></plist>", "<plist><dict><integer>1x</integer></dict>",
                            "bplist00\x01"})
        EXPECT_FALSE(PropertyList::parse(bad)) << bad;
    // Nesting beyond the bound is refused, not followed.
    EXPECT_FALSE(PropertyList::parse(std::string(100000, '(')));
    EXPECT_FALSE(PropertyList::parse("\"a\" = " + std::string(200, '{')));
}

class TableFolders : public ::testing::Test {
protected:
    void SetUp() override { EngineLocalization::reloadTables(); }
    void TearDown() override { EngineLocalization::reloadTables(); }
    marlox::test::TempDir dir;
};

TEST_F(TableFolders, LoadsTextEntriesAndRuleDictionaries) {
    dir.write("fr.lproj/Localizable.strings", "\"Hello\" = \"Bonjour\";\n\"Both\" = \"from strings\";\n");
    dir.write("fr.lproj/Localizable.stringsdict", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Both</key><dict>
    <key>NSStringLocalizedFormatKey</key><string>%#@n@</string>
    <key>n</key><dict><key>one</key><string>un</string><key>many</key><string>beaucoup</string><key>other</key><string>%d</string></dict>
  </dict>
  <key>NoFormat</key><dict><key>n</key><dict><key>other</key><string>x</string></dict></dict>
  <key>Scalar</key><string>not a rule</string>
</dict></plist>)");
    dir.write("fr.lproj/Localizable.strings.bak", "ignored");
    dir.write("de.lproj/Localizable.strings", R"(<?xml version="1.0"?><plist><dict>
<key>Kept</key><string>Behalten</string><key>Number</key><integer>3</integer></dict></plist>)");

    const LocalizationTable fr(dir / "fr.lproj");
    EXPECT_EQ(fr.strings.at("Hello"), "Bonjour");
    EXPECT_EQ(fr.plurals.count("Scalar"), 0u);
    EXPECT_EQ(fr.format("Both", {Arg(1)}, Language::fr), "un");
    EXPECT_EQ(fr.format("Both", {Arg(2000000)}, Language::fr), "beaucoup");
    EXPECT_EQ(fr.format("Both", {Arg(7)}, Language::fr), "%1$d");
    EXPECT_FALSE(fr.format("NoFormat", {}, Language::fr));
    EXPECT_FALSE(fr.format("Missing", {}, Language::fr));
    EXPECT_EQ(fr.bundle, dir / "fr.lproj");

    const LocalizationTable de(dir / "de.lproj");
    EXPECT_EQ(de.strings.size(), 1u);  // the number entry is dropped, the rest kept
    EXPECT_EQ(de.strings.at("Kept"), "Behalten");

    const LocalizationTable missing(dir / "xx.lproj");
    EXPECT_TRUE(missing.strings.empty());
    EXPECT_FALSE(missing.bundle);
    EXPECT_TRUE(LocalizationTable(std::nullopt).plurals.empty());
}

TEST_F(TableFolders, CachesPerFolderUntilReload) {
    dir.write("fr.lproj/Localizable.strings", "\"Hello\" = \"Bonjour\";");
    auto first = LocalizationTable::load(dir / "fr.lproj");
    EXPECT_EQ(first->strings.at("Hello"), "Bonjour");
    dir.write("fr.lproj/Localizable.strings", "\"Hello\" = \"Salut\";");
    EXPECT_EQ(LocalizationTable::load(dir / "fr.lproj"), first);
    EngineLocalization::reloadTables();
    EXPECT_EQ(LocalizationTable::load(dir / "fr.lproj")->strings.at("Hello"), "Salut");
}

TEST_F(TableFolders, EnglishTableComesFromTheResourceFolder) {
    dir.write("en.lproj/Localizable.strings", "\"k\" = \"English wording\";");
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", dir.path().string());
    EngineLocalization::reloadTables();
    EXPECT_EQ(LocalizationTable::english()->strings.at("k"), "English wording");
}

TEST(EngineLocalization, PreferredCodeToLanguage) {
    using P = std::pair<Language, std::string>;
    EXPECT_EQ(EngineLocalization::languageForPreferredCode("pt-PT"), P(Language::pt, "pt-PT.lproj"));
    EXPECT_EQ(EngineLocalization::languageForPreferredCode("pt"), P(Language::en, "en.lproj"));
    EXPECT_EQ(EngineLocalization::languageForPreferredCode("sr"), P(Language::en, "en.lproj"));
    EXPECT_EQ(EngineLocalization::languageForPreferredCode("fr-CA"), P(Language::frCA, "fr-CA.lproj"));
}

// Every language ships a table folder whose two files read as dictionaries.
TEST(ShippedTables, EveryLanguageHasItsFolder) {
    marlox::test::ScopedEnv env("MARLOX_RESOURCES", MARLOX_RESOURCE_DIR);
    for (Language l : Language::allCases()) {
        const auto folder = marlox::ReportLanguage(l).tableURL();
        ASSERT_TRUE(folder);
        for (const char* file : {"Localizable.strings", "Localizable.stringsdict"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(*folder / file)) << *folder / file;
            auto list = PropertyList::parse(marlox::test::readFile(*folder / file));
            EXPECT_TRUE(list && list->is_object()) << *folder / file;
        }
    }
}
