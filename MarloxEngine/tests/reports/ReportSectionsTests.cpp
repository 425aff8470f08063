#include "reports/ReportSections.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"
#include "reports/ReportDeliveryPlan.h"

namespace marlox {
namespace {

using Entry = DayReport::Entry;

Entry entry(std::string state, std::string mode, std::optional<std::string> algo) {
    Entry e;
    e.id = "id";
    e.destName = "A001";
    e.destPath = "/media/T7/A001";
    e.destRoot = "/media/T7";
    e.state = std::move(state);
    e.mode = std::move(mode);
    e.algo = std::move(algo);
    return e;
}

// A record's state is hostile text: only the three colouring states become a modifier class.
TEST(ReportSections, OnlyKnownStatesReachTheChipClass) {
    const ReportLanguage en = ReportLanguage::english();
    EXPECT_EQ(Report::stateChipHTML("done", en), "<span class=\"chip chip--done\">done</span>");
    EXPECT_EQ(Report::stateChipHTML("canceled", en), "<span class=\"chip chip--canceled\">canceled</span>");
    EXPECT_EQ(Report::stateChipHTML("running", en), "<span class=\"chip\">running</span>");
    EXPECT_EQ(Report::stateChipHTML("x\" onclick=\"y", en), "<span class=\"chip\">x&quot; onclick=&quot;y</span>");
    EXPECT_EQ(Report::stateChipHTML("done chip--failed", en), "<span class=\"chip\">done chip--failed</span>");
}

// The card's sub-line is a rendered translation: its own "&" and "<" are escaped with the names.
TEST(ReportSections, TheCardDisclosureIsEscapedWhole) {
    const test::ScopedStrings strings(
        {{"fr", {{"volume \u201c%@\u201d at %@", "volume \u00AB %@ \u00BB <R&D> sur %@"}, {"Source", "Source"}}}});
    DayReport::SourceSection section;
    section.name = "A&B";
    section.path = "/media/<A>";
    section.label = "Reel 1";
    section.entries = {entry("done", "pro", "xxh64")};
    const std::string fr = Report::sourceSectionHTML(section, {}, 0, ReportLanguage(Language::fr));
    EXPECT_NE(fr.find("&lt;R&amp;D&gt; sur \u2068/media/&lt;A&gt;\u2069"), std::string::npos) << fr;
    EXPECT_EQ(fr.find("<R&D>"), std::string::npos);
    // English is as it always was.
    const std::string en = Report::sourceSectionHTML(section, {}, 0, ReportLanguage::english());
    EXPECT_NE(
        en.find("<span class=\"src-name\">Reel 1</span><span class=\"sl-t\">volume \u201c\u2068A&amp;B\u2069\u201d at "
                "\u2068/media/&lt;A&gt;\u2069</span>"),
        std::string::npos)
        << en;
    section.label = "  ";
    const std::string unlabelled = Report::sourceSectionHTML(section, {}, 0, ReportLanguage::english());
    EXPECT_NE(unlabelled.find("<span class=\"src-name\">A&amp;B</span><span class=\"sl-t\">/media/&lt;A&gt;</span>"),
              std::string::npos);
}

TEST(ReportSections, RowsNotesAndSmallValues) {
    const ReportLanguage en = ReportLanguage::english();
    struct Duration {
        double ms;
        const char* text;
    };
    for (const Duration& d : std::vector<Duration>{{0, "\u2014"},
                                                   {-5, "\u2014"},
                                                   {59'400, "59s"},
                                                   {59'600, "1m 00s"},
                                                   {3'599'499, "59m 59s"},
                                                   {3'600'000, "1h 00m"},
                                                   {3'900'000, "1h 05m"}})
        EXPECT_EQ(Report::fmtDuration(d.ms, en), d.text) << d.ms;
    EXPECT_EQ(Report::algorithmHTML(std::string("xxh64")),
              "<span class=\"algo-name mono\">xxHash64</span><span class=\"algo-tag mono\">xxhash64be</span>");
    EXPECT_EQ(Report::algorithmHTML(std::string("crc32")), "<span class=\"mono dim\">\u2014</span>");
    EXPECT_EQ(Report::algorithmHTML(std::nullopt), "<span class=\"mono dim\">\u2014</span>");
    EXPECT_EQ(Report::stateWord("weird", en), "weird");
    const auto size = Report::sizeStat("1.23 GB", "Size");
    EXPECT_EQ(size.value, "1.23");
    EXPECT_EQ(size.unit, "GB");
    EXPECT_EQ(Report::sizeStat("12", "Size").unit, std::nullopt);

    DayReport::SourceSection section;
    section.name = "A001";
    Entry e = entry("failed", "pro", "md5");
    e.destVolume = DestinationVolume{"  ", VolumeKind::network};
    e.ingestNumber = 3;
    e.cascadeVia = "T7";
    e.failed = 1;
    e.excluded = 5;
    section.entries = {e};
    section.totals.failed = 1;
    section.totals.scanIncomplete = 2;
    section.totals.reused = 3;
    section.totals.excluded = 5;
    section.entries[0].clipsPending = true;
    const std::string html = Report::sourceSectionHTML(section, {}, 0, en);
    const auto at = [&](const char* piece) { return html.find(piece); };
    EXPECT_LT(at("1 failed"), at("2 with an INCOMPLETE"));
    EXPECT_LT(at("2 with an INCOMPLETE"), at("clip details were still"));
    EXPECT_LT(at("clip details were still"), at("3 reused"));
    EXPECT_LT(at("3 reused"), at("5 excluded by ignore rules: not copied"));
    EXPECT_NE(at("<span class=\"via\">via \u2068T7\u2069</span><span class=\"via\">ingest 3 (same card)</span>"),
              std::string::npos);
    EXPECT_NE(at("<td class=\"mono warn\">5</td><td class=\"mono bad\">1</td><td class=\"mono dim\">0</td>"),
              std::string::npos);
    EXPECT_EQ(at("<span class=\"dest-name\">  </span>"), std::string::npos);

    // English keeps the base widths; another language is measured through the width seam.
    EXPECT_EQ(Report::transferColgroupHTML(en),
              "<colgroup><col style=\"width:237px\"><col style=\"width:53px\"><col style=\"width:43px\"><col "
              "style=\"width:67px\"><col style=\"width:49px\"><col style=\"width:51px\"><col style=\"width:55px\"><col "
              "style=\"width:47px\"><col style=\"width:35px\"><col style=\"width:65px\"><col "
              "style=\"width:34px\"></colgroup>");
    const Report::TextWidth wide = [](std::string_view text) { return text == "STATUS" ? 100.0 : 10.0; };
    const std::string british = Report::transferColgroupHTML(ReportLanguage(Language::enGB), wide);
    // Status grows to 100 px, the destination column gives the 56 px back.
    EXPECT_TRUE(british.starts_with("<colgroup><col style=\"width:181px\"><col style=\"width:109px\">")) << british;
}

TEST(ReportDeliveryPlan, AnOverrideChangesOnlyWhatItNames) {
    ReportDeliveryPlan platform = ReportDeliveryPlan::standard();
    platform.pageSize = ReportPageSize::a4;
    EXPECT_EQ(ReportDeliveryPolicy::resolve(platform, std::nullopt), platform);
    EXPECT_EQ(ReportDeliveryPolicy::resolve(platform, ReportDeliveryOverride{}), platform);
    ReportDeliveryOverride cameraOff;
    cameraOff.cameraReportEnabled = false;
    cameraOff.customFolder = "/B";
    ReportDeliveryPlan expected = platform;
    expected.cameraReport.isEnabled = false;
    EXPECT_EQ(ReportDeliveryPolicy::resolve(platform, cameraOff), expected);

    EXPECT_FALSE(ReportDeliveryPlan::standard().producesNothing());
    ReportDeliveryPlan none;
    none.transferReport.isEnabled = none.transferLog.isEnabled = none.cameraReport.isEnabled = false;
    EXPECT_TRUE(none.producesNothing());

    EXPECT_EQ(ReportDeliveryPlan::fromJson(platform.toJson()), platform);
    nlohmann::json broken = platform.toJson();
    broken["transferReport"]["format"] = "docx";
    EXPECT_EQ(ReportDeliveryPlan::fromJson(broken), std::nullopt);
    broken = platform.toJson();
    broken.erase("pageSize");
    EXPECT_EQ(ReportDeliveryPlan::fromJson(broken), std::nullopt);

    const LogPlan log{true, CameraReportLocation::custom};
    EXPECT_EQ(log.placement(std::string(" /B "), "/docs"), ReceiptPlacement::fixedFolder("/B"));
    EXPECT_EQ(log.placement(std::string("  "), "/docs"), ReceiptPlacement::fixedFolder("/docs"));
    EXPECT_FALSE((LogPlan{false, CameraReportLocation::custom}.placement(std::nullopt, "/docs").wantsReceipt()));
    EXPECT_TRUE(ReceiptPlacement::besideFootage().wantsReceipt());
}

}  // namespace
}  // namespace marlox
