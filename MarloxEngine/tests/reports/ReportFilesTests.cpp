#include "reports/ReportFiles.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace marlox {
namespace {

using Entry = DayReport::Entry;
using Accent = Report::FileRow::Accent;
const ReportLanguage en = ReportLanguage::english();

Entry entry(std::string root, std::string state = "done", std::string mode = "pro",
            std::optional<std::string> algo = "xxh64") {
    Entry e;
    e.destRoot = root;
    e.destPath = root + "/A001";
    e.destName = "A001";
    e.destVolume = DestinationVolume{root.substr(root.rfind('/') + 1), VolumeKind::ssd};
    e.state = std::move(state);
    e.mode = std::move(mode);
    e.algo = std::move(algo);
    return e;
}

TEST(ReportFiles, OneRowPerCardFileWithALinePerDestination) {
    DayReport::SourceSection section;
    Entry first = entry("/media/T7");
    first.transferredRels = {"A001/C001.MOV", "A001/notes.txt"};
    first.deliveredNames = {{"A001/C001.MOV", "CLIPS/C001.MOV"}};
    first.checksums = {{"A001/C001.MOV", "0123456789abcdef", 2000, 0}};
    first.clips = {ClipInfo{"A001/C001.MOV", 75.4, {}, {}, {}, {}, 1999, 2}};
    // The second copy was made from the first drive's folder (a cascade) and renamed the clip.
    Entry second = entry("/media/SSD", "canceled");
    second.cascadeVia = "T7";
    second.transferredRels = {"B/C001-copy.MOV", "other/notes.txt"};
    second.deliveredNames = {{"B/C001-copy.MOV", "C001.MOV"}};  // relative to the first copy
    section.entries = {first, second};

    const auto rows = Report::fileRows(section, en);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "C001.MOV");
    EXPECT_EQ(rows[0].digest, "0123456789abcdef");
    EXPECT_EQ(rows[0].size, 1999);  // the clip's size came first
    EXPECT_EQ(rows[0].clipRoot, "/media/T7");
    EXPECT_EQ(rows[0].deliveries, (std::vector<Report::FileRow::Delivery>{{"T7", "Verified", Accent::ok, 0},
                                                                          {"SSD", "Copied", Accent::warn, 1}}));
    // Files without delivered names meet by their last component.
    EXPECT_EQ(rows[1].deliveries.size(), 2u);

    const std::string html = Report::filesHTML(section, {}, 6, en);
    EXPECT_NE(html.find("<span class=\"sl-t\">D1 T7 \u00B7 D2 SSD</span>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"mono num dim\">1:15</td><td class=\"mono num dim\">2 ch</td>"
                        "<td class=\"mono num faint\">0123456789ab</td>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<span class=\"d-key\">D1</span><svg class=\"tick\""), std::string::npos);
    EXPECT_NE(html.find("<span class=\"d-st ok\">Verified</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"d-st warn\">Copied</span>"), std::string::npos);
    EXPECT_EQ(Report::filesHTML(DayReport::SourceSection{}, {}, 6, en), "");
}

TEST(ReportFiles, DeliveryLabelsFromStateModeAndAlgorithm) {
    struct Case {
        const char* state;
        const char* mode;
        std::optional<std::string> algo;
        const char* label;
        Accent accent;
    };
    for (const Case& c : std::vector<Case>{{"done", "pro", "xxh64", "Verified", Accent::ok},
                                           {"done", "secure", "xxh64", "Verified", Accent::ok},
                                           {"done", "pro", std::nullopt, "Copied", Accent::plain},
                                           {"done", "source", "md5", "Copied \u00B7 Size check", Accent::plain},
                                           {"done", "verified", "md5", "Copied", Accent::plain},
                                           {"done", "mystery", "md5", "Copied", Accent::plain},
                                           {"failed", "pro", "md5", "Copied", Accent::warn},
                                           {"running", "pro", "md5", "Copied", Accent::plain}}) {
        SCOPED_TRACE(std::string(c.state) + " " + c.mode);
        EXPECT_EQ(Report::deliveryLabel(entry("/r", c.state, c.mode, c.algo), en),
                  std::make_pair(std::string(c.label), c.accent));
    }
    EXPECT_EQ(Report::accentFromRawValue(""), Accent::plain);
    EXPECT_EQ(Report::accentFromRawValue("plain"), std::nullopt);
    EXPECT_EQ(Report::accentFromRawValue("WARN"), std::nullopt);
}

// 100 frames of a sequence fold into one row; a destination that missed two says so.
TEST(ReportFiles, SequencesFoldAndTheRowCapCountsFiles) {
    DayReport::SourceSection section;
    Entry whole = entry("/media/T7");
    Entry partial = entry("/media/SSD");
    for (int frame = 1; frame <= 100; ++frame) {
        const std::string rel = fmt::format("SHOT/SHOT_{:04d}.dpx", frame);
        whole.transferredRels.push_back(rel);
        whole.checksums.push_back({rel, "ff", 10, 0});
        if (frame != 40 && frame != 41) partial.transferredRels.push_back(rel);
    }
    section.entries = {whole, partial};
    const auto rows = Report::fileRows(section, en);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fileCount, 100);
    EXPECT_EQ(rows[0].size, 1000);
    EXPECT_EQ(rows[0].digest, std::nullopt);
    ASSERT_EQ(rows[0].deliveries.size(), 2u);
    EXPECT_EQ(rows[0].deliveries[0].status, "Verified");
    EXPECT_EQ(rows[0].deliveries[1].accent, Accent::warn);
    EXPECT_NE(rows[0].deliveries[1].status.find("98"), std::string::npos) << rows[0].deliveries[1].status;

    std::vector<Report::FileRow> many(250);
    for (auto& row : many) row.fileCount = 1;
    many.back().fileCount = 40;
    EXPECT_EQ(Report::filesMoreNote(many, 250, en), std::nullopt);
    EXPECT_EQ(Report::filesMoreNote(many, 200, en),
              "+89 more files not shown: the full list is in this transfer's JSON log");
    EXPECT_EQ(Report::filesMoreNote(many, -3, en), Report::filesMoreNote(Report::fileCount(many), en));
}

TEST(ReportFiles, ThumbnailsWidthsAndSmallValues) {
    Report::FileRow row;
    row.rel = "A001/C001.MOV";
    row.clipRoot = "/media/T7";
    const std::map<std::string, std::string> thumbs{{Report::thumbnailKey("/media/T7", "A001/C001.MOV"), "/9j/abc"}};
    EXPECT_EQ(Report::thumbnailCellHTML(row, thumbs, true),
              "<img class=\"f-thumb\" src=\"data:image/jpeg;base64,/9j/abc\" alt=\"\" />");
    EXPECT_EQ(Report::thumbnailCellHTML(row, thumbs, false), "<span class=\"f-thumb f-thumb--none\"></span>");
    EXPECT_EQ(Report::thumbnailCellHTML(row, {{"A001/C001.MOV", ""}}, true),
              "<span class=\"f-thumb f-thumb--none\"></span>");
    EXPECT_EQ(Report::thumbnailKey("", "a"), std::string("\0a", 2));
    EXPECT_EQ(Report::digestPrefix("0123456789abcdef"), "0123456789ab");
    EXPECT_EQ(Report::digestPrefix("01234567"), "01234567");
    EXPECT_EQ(Report::fmtClipDur(75.4), "1:15");
    EXPECT_EQ(Report::fmtClipDur(3725), "62:05");
    EXPECT_EQ(Report::fitColumnWidths({100, 50, 50}, {0, 70.2, 10}, 0, 60), (std::vector<double>{79, 71, 50}));
    EXPECT_EQ(Report::fitColumnWidths({100, 50}, {0, 200}, 0, 60), (std::vector<double>{60, 200}));
    EXPECT_EQ(Report::colgroupHTML({10.125, 20}, 1.5),
              "<colgroup><col style=\"width:11.63px\"><col style=\"width:20px\"></colgroup>");
}

}  // namespace
}  // namespace marlox
