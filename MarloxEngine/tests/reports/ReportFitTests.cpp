#include "reports/ReportFit.h"

#include <gtest/gtest.h>

#include "reports/ReportType.h"

using marlox::Language;
using marlox::ReportLanguage;
using marlox::ReportPageSize;
namespace ReportFit = marlox::ReportFit;

namespace {

// Half the size per character: a text of n characters at s pixels is n × s ÷ 2 wide.
double halfEm(std::string_view text, double size, const ReportFit::Face&) {
    return static_cast<double>(text.size()) * size / 2;
}

}  // namespace

TEST(ReportFit, NumbersForCSS) {
    const std::vector<std::pair<double, std::string>> px{
        {12.0, "12"}, {12.345, "12.35"}, {791.98, "791.98"}, {-3, "-3"}, {8.25, "8.25"}, {0.004, "0"}, {1e6, "1000000"}};
    for (const auto& [value, text] : px) EXPECT_EQ(ReportFit::px(value), text) << value;
    EXPECT_EQ(ReportFit::em(0.12), ".12");
    EXPECT_EQ(ReportFit::em(1.5), "1.5");
    EXPECT_EQ(ReportFit::em(-0.12), "-0.12");
}

TEST(ReportFit, SheetGeometryForBothPageSizes) {
    const ReportPageSize letter = ReportPageSize::usLetter, a4 = ReportPageSize::a4;
    EXPECT_DOUBLE_EQ(ReportFit::sheetContentPx(letter), 736);
    EXPECT_DOUBLE_EQ(ReportFit::sheetContentPx(a4), 713.7013333333332);
    EXPECT_DOUBLE_EQ(ReportFit::tileContentPx(letter), 101);
    EXPECT_DOUBLE_EQ(ReportFit::tileContentPx(a4), 97.28355555555554);
    EXPECT_DOUBLE_EQ(ReportFit::tileContentPx(736, 0), ReportFit::tileContentPx(736, 1));
    EXPECT_DOUBLE_EQ(ReportFit::productionContentPx(letter), 127);
    EXPECT_NEAR(ReportFit::productionContentPx(a4), 158.68, 0.01);
    const auto breaks = ReportFit::tileBreakpoints(letter);
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_DOUBLE_EQ(breaks[0].first, 792);
    EXPECT_EQ(breaks[0].second, 3);
    EXPECT_DOUBLE_EQ(breaks[1].first, 420);
    EXPECT_EQ(breaks[1].second, 2);
    EXPECT_DOUBLE_EQ(ReportFit::narrowestSafeWindowPx(letter), 296);
    EXPECT_DOUBLE_EQ(ReportFit::narrowestSafeWindowPx(a4), 288.5671111111111);
    EXPECT_EQ(ReportFit::statsBreakpointCSS(letter),
              "@media (max-width:791.98px){.stats{grid-template-columns:repeat(3,minmax(0,1fr));}}\n    "
              "@media (max-width:419.98px){.stats{grid-template-columns:repeat(2,minmax(0,1fr));}}");
}

TEST(ReportFit, FittingStepsDownToTheFloor) {
    const ReportLanguage en = ReportLanguage::english();
    const auto& value = ReportFit::tileValue;
    struct Case {
        std::string text;
        double cell;
        double size;
        std::string style;
    };
    const std::vector<Case> cases{
        {"12345678", 64, 13, ""},                                   // 52 ≤ 64 − 12
        {"12345678", 50, 9.5, " style=\"font-size:9.5px;\""},      // 38 only at 9.5
        {std::string(100, '8'), 50, 6,
         " style=\"font-size:6px;white-space:normal;overflow-wrap:anywhere;\""},
        {"", 20, 13, ""},
        {"", 10, 6, " style=\"font-size:6px;white-space:normal;overflow-wrap:anywhere;\""},
        {"x", -5, 6, " style=\"font-size:6px;white-space:normal;overflow-wrap:anywhere;\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.cell));
        EXPECT_EQ(ReportFit::fittedSize(c.text, c.cell, value, en, halfEm), c.size);
        EXPECT_EQ(ReportFit::styleAttribute(c.text, c.cell, value, en, halfEm), c.style);
    }
    ReportFit::Face tiny = value;
    tiny.standardPx = 6;
    EXPECT_EQ(ReportFit::fittedSize("", 1000, tiny, en, halfEm), 6);
}

TEST(ReportFit, LabelsAreUpperCasedAndTrackedWhereTheLanguageTracks) {
    const auto& label = ReportFit::boxLabel;
    std::string seen;
    const auto recording = [&](std::string_view text, double size, const ReportFit::Face& face) {
        seen = std::string(text);
        return halfEm(text, size, face);
    };
    EXPECT_DOUBLE_EQ(ReportFit::setWidth("ab", 10, label, ReportLanguage::english(), recording), 10 + 10 * 0.12 * 2);
    EXPECT_EQ(seen, "AB");
    EXPECT_DOUBLE_EQ(ReportFit::setWidth("ab", 10, label, ReportLanguage(Language::fa), recording), 10);
    EXPECT_DOUBLE_EQ(ReportFit::setWidth("ab", 10, label, ReportLanguage(Language::ar), recording), 10);
    ReportFit::setWidth("iz", 10, label, ReportLanguage(Language::tr), recording);
    EXPECT_EQ(seen, "\u0130Z");
    EXPECT_EQ(ReportFit::setWidth("", 10, label, ReportLanguage::english(), recording), 0);
}

// The real measure: the embedded faces shaped by HarfBuzz.
TEST(ReportFit, MeasuresTheEmbeddedFacesByWeightAndFigures) {
    const auto& type = marlox::ReportType::shared();
    using marlox::ReportFonts::FaceId;
    for (FaceId id : {FaceId::brandRegular, FaceId::brandMedium, FaceId::brandSemiBold, FaceId::monoRegular})
        if (!type.has(id)) GTEST_SKIP() << "the pinned font files were missing when the engine was built";
    const auto width = [](std::string_view text, const ReportFit::Face& face) {
        return ReportFit::typographicWidth(text, 13, face);
    };
    ReportFit::Face proportional = ReportFit::tileValue;
    proportional.tabularFigures = false;
    EXPECT_DOUBLE_EQ(width("1111", ReportFit::tileValue), width("0000", ReportFit::tileValue));
    EXPECT_LT(width("1111", proportional), width("0000", proportional));
    ReportFit::Face regular = ReportFit::productionValue;
    regular.weight = 0;
    EXPECT_LT(width("Production", regular), width("Production", ReportFit::tileValue));
    // Labels are set in the mono face: every character one width.
    EXPECT_DOUBLE_EQ(width("IIII", ReportFit::boxLabel), width("MMMM", ReportFit::boxLabel));
    EXPECT_NEAR(width("MMMM", ReportFit::boxLabel), 4 * 0.6 * 13, 0.01);
    EXPECT_GT(width("A001 CARD", ReportFit::productionValue), 30);
}
