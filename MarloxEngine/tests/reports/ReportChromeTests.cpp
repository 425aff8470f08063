#include "reports/ReportChrome.h"

#include <gtest/gtest.h>

using marlox::Language;
using marlox::ReportLanguage;
using marlox::ReportPageSize;
namespace ReportChrome = marlox::ReportChrome;
using Stat = ReportChrome::Stat;

TEST(ReportChrome, EscapingTouchesOnlyTheFiveCharacters) {
    EXPECT_EQ(ReportChrome::htmlEscape("\"a&b'<c>\" \u05D0\u00E9"), "&quot;a&amp;b&#39;&lt;c&gt;&quot; \u05D0\u00E9");
}

TEST(ReportChrome, MetaRowTracksFollowTheFieldCount) {
    const auto en = ReportLanguage::english();
    EXPECT_EQ(ReportChrome::metaRowHTML({}, en), "");
    EXPECT_NE(ReportChrome::metaRowHTML({{"A", "1"}}, en).find("grid-template-columns:minmax(0,1.7fr)\""), std::string::npos);
    std::vector<std::pair<std::string, std::string>> five(5, {"K", "<v>"});
    const std::string row = ReportChrome::metaRowHTML(five, en);
    EXPECT_NE(row.find("minmax(0,1fr) minmax(0,1.05fr)\""), std::string::npos);
    EXPECT_NE(row.find("<div class=\"prod-v\">&lt;v&gt;</div>"), std::string::npos);
    five.emplace_back("K", "v");
    EXPECT_NE(ReportChrome::metaRowHTML(five, en).find("minmax(0,1.7fr) minmax(0,1fr) minmax(0,1fr) minmax(0,1fr) "
                                                        "minmax(0,1fr) minmax(0,1fr)\""),
              std::string::npos);
}

TEST(ReportChrome, StatTilesAreColouredByKindAndZero) {
    const auto en = ReportLanguage::english();
    const auto suffixOf = [&](Stat s) {
        const std::string html = ReportChrome::statStripHTML({s}, en);
        const auto start = html.find("<div class=\"stat") + 16;
        return html.substr(start, html.find('"', start) - start);
    };
    EXPECT_EQ(suffixOf({"0", {}, "Failed", Stat::Kind::failed}), " stat--dim");
    EXPECT_EQ(suffixOf({"00", {}, "Failed", Stat::Kind::failed}), " stat--bad");
    EXPECT_EQ(suffixOf({"0", {}, "Copied", Stat::Kind::copied}), " stat--ok");
    EXPECT_EQ(suffixOf({"3", {}, "Warnings", Stat::Kind::warning}), " stat--warn");
    EXPECT_EQ(ReportChrome::statStripHTML({{"1.4", std::string(), "Size", Stat::Kind::plain}}, en).find("stat-u"),
              std::string::npos);
    EXPECT_EQ(ReportChrome::statStripHTML({}, en), "");
}

TEST(ReportChrome, LanguageRulesLockupFooterAndSectionLabels) {
    EXPECT_EQ(ReportChrome::languageCSS(ReportLanguage::english()), "");
    EXPECT_NE(ReportChrome::languageCSS(ReportLanguage(Language::enGB)).find("hyphens:auto"), std::string::npos);
    const std::string hebrew = ReportChrome::languageCSS(ReportLanguage(Language::he));
    EXPECT_NE(hebrew.find("unicode-bidi:plaintext"), std::string::npos);
    EXPECT_EQ(hebrew.find("letter-spacing:0 !important"), std::string::npos);
    EXPECT_NE(ReportChrome::languageCSS(ReportLanguage(Language::fa)).find("letter-spacing:0 !important"), std::string::npos);
    EXPECT_NE(marlox::ReportFonts::scriptCSS(ReportLanguage(Language::ja))
                  .find("BlinkMacSystemFont,'Hiragino Sans','Hiragino Kaku Gothic ProN','Noto Sans CJK JP','Segoe UI'"),
              std::string::npos);
    const std::string lockup = ReportChrome::lockupHTML(std::string());
    EXPECT_NE(lockup.find("#7D62CE"), std::string::npos);
    EXPECT_NE(lockup.find("color:#C9C6D0\">VUDODUZ"), std::string::npos);
    EXPECT_EQ(ReportChrome::sectionLabelHTML("A<B", std::string(), ReportLanguage::english()),
              "<div class=\"seclabel\"><span class=\"sl mono\">A&lt;B</span></div>");
    const std::string footer = ReportChrome::footerHTML("9.7.1", "istanbul", "2026-08-22 \u00B7 14:05", ReportLanguage(Language::tr));
    EXPECT_NE(footer.find("\u0130STANBUL \u00B7 2026-08-22"), std::string::npos);
    EXPECT_NE(footer.find("alt=\"Marlox Vudoduz\""), std::string::npos);
    EXPECT_NE(ReportChrome::chromeCSS(ReportPageSize::a4).find("size:A4"), std::string::npos);
    EXPECT_EQ(ReportPageSize::from("A4"), ReportPageSize::usLetter);
}
