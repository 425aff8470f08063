#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "CameraReportFixture.h"
#include "RunTool.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "base/Base64.h"
#include "base/Utf8.h"
#include "media/CameraDetection.h"
#include "media/MediaScan.h"
#include "reports/CameraMetaRows.h"
#include "reports/CameraReportDocument.h"
#include "reports/ReportChrome.h"

namespace marlox {
namespace {

namespace fs = std::filesystem;
using test::reportClip;

constexpr std::string_view kEmDash = "\u2014";
const Moment kGenerated = momentFromEpoch(1'787'407'500);  // 2026-08-22 14:05 UTC

std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The text between the first `open` and the next `close` after it.
std::string between(std::string_view text, std::string_view open, std::string_view close) {
    const auto start = text.find(open);
    if (start == std::string_view::npos) return {};
    const auto end = text.find(close, start + open.size());
    return std::string(text.substr(start + open.size(), end == std::string_view::npos ? 0 : end - start - open.size()));
}

std::string render(const CameraReportModel& model, CameraReport::DocumentOptions options = {}) {
    test::ScopedTimeZone utc("UTC");
    options.appVersion = "9.7.1";
    return CameraReport::renderHTML(model, options, kGenerated);
}

struct Blocks {
    CameraReport::Thumbnails thumbnails;
    std::map<std::string, std::string> looks;
    std::set<std::string> past;
    std::int64_t frames = 6;

    CameraReport::BlockInputs inputs() const {
        return {thumbnails, frames, ClockFormat::twentyFourHour, looks, past, ReportLanguage::english()};
    }
};

TEST(CameraReportFormats, ValuesAsTheReportWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [seconds, text] : std::vector<std::pair<double, std::string>>{{0, "\u2014"},
                                                                                   {-3, "\u2014"},
                                                                                   {std::nan(""), "\u2014"},
                                                                                   {inf, "\u2014"},
                                                                                   {6.5, "0:07"},
                                                                                   {754, "12:34"},
                                                                                   {3723.4, "1:02:03"},
                                                                                   {1e300, "\u2014"}})
        EXPECT_EQ(CameraReport::fmtDur(seconds), text) << seconds;
    for (const auto& [n, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {-1234567, "-1,234,567"}})
        EXPECT_EQ(CameraReport::fmtCount(n), text);
    const auto en = ReportLanguage::english();
    EXPECT_EQ(CameraReport::fmtFPS(25, en), "25 fps");
    EXPECT_EQ(CameraReport::fmtFPS(23.976023976, en), "23.976 fps");
    EXPECT_EQ(CameraReport::fmtFPS(0, en), kEmDash);
    EXPECT_EQ(CameraReport::fmtFPS(inf, en), kEmDash);

    const auto camera = [](std::optional<std::string> make, std::optional<std::string> model) {
        ClipMetadata meta;
        meta.cameraMake = std::move(make);
        meta.cameraModel = std::move(model);
        return CameraReport::cameraLabel(meta);
    };
    EXPECT_EQ(camera("ARRI", "ALEXA Mini"), "ARRI ALEXA Mini");
    EXPECT_EQ(camera("RED", "RED KOMODO"), "RED KOMODO");
    EXPECT_EQ(camera("sony", "Sony FX6"), "Sony FX6");
    EXPECT_EQ(camera(" \n", "FX6 "), "FX6");
    EXPECT_EQ(camera("Canon", std::nullopt), "Canon");
    EXPECT_EQ(camera(" ", std::nullopt), std::nullopt);

    test::ScopedTimeZone zone("America/Sao_Paulo");  // a zone that once skipped midnight
    EXPECT_EQ(CameraReport::dayTitle("2026-12-15", false, en), "Tue, Dec 15 2026");
    EXPECT_EQ(CameraReport::dayTitle("2018-11-04", true, en), "Sun, Nov 4 2018  \u00B7  2018-11-04");
    for (const char* unchanged : {"2026-13-45", "2026-02-30", "2026-1-5", "26-01-05xx", ""})
        EXPECT_EQ(CameraReport::dayTitle(unchanged, false, en), unchanged);
    EXPECT_EQ(CameraReport::dayTitle("Undated", false, en), "Undated");
}

TEST(CameraReportFormats, ExtendedRowsCarryTheirAleColumns) {
    ClipMetadata meta;
    EXPECT_TRUE(CameraReport::extendedRows(meta).empty());
    meta.iso = 800;
    meta.shutterAngle = 172.8;
    meta.shutterSpeed = "1/50";
    const auto rows = CameraReport::extendedRows(meta);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (CameraReport::MetaRow{"ISO", "800", "ASA"}));
    EXPECT_EQ(rows[1], (CameraReport::MetaRow{"Shutter", "172.80\u00B0", "Shutter"}));
    meta.shutterAngle = 180;
    EXPECT_EQ(CameraReport::extendedRows(meta)[1].value, "180\u00B0");
    meta.shutterAngle.reset();
    EXPECT_EQ(CameraReport::extendedRows(meta)[1].value, "1/50");
}

TEST(CameraReportBlocks, FilmstripAndContactCellTakeThePresentFrames) {
    const ReportClip clip = reportClip("A001/A001C001.mov");
    Blocks blocks;
    for (int i : {0, 1, 4}) blocks.thumbnails[CameraReport::thumbKey(clip, i)] = "/9j/frame" + std::to_string(i);
    blocks.thumbnails[CameraReport::thumbKey(clip, 2)] = "";  // an empty value counts as missing
    const std::string unit = CameraReport::clipHTML(clip, blocks.inputs());
    EXPECT_EQ(count(unit, "<img class=\"tframe\""), 3u);
    EXPECT_EQ(count(unit, "<div class=\"tframe tframe--ph\">"), 3u);
    EXPECT_NE(unit.find("src=\"data:image/jpeg;base64,/9j/frame4\""), std::string::npos);
    EXPECT_NE(CameraReport::contactCellHTML(clip, blocks.inputs()).find("/9j/frame0"), std::string::npos);

    Blocks onlyLast;
    onlyLast.thumbnails[CameraReport::thumbKey(clip, 5)] = "iVBORlast";
    EXPECT_NE(CameraReport::contactCellHTML(clip, onlyLast.inputs()).find("data:image/png;base64,iVBORlast"),
              std::string::npos);
}

TEST(CameraReportBlocks, PlaceholdersNameTheCapOrTheKind) {
    struct Case {
        ReportClip clip;
        bool past;
        std::string tag;
    };
    const std::vector<Case> cases{
        {reportClip("A/a.mov"), true, "NOT RENDERED"},
        {reportClip("A/a.braw", {}, ClipSupport::braw), false, "BRAW"},
        {reportClip("A/a.wav", {}, ClipSupport::audio), false, "AUDIO"},
        {[] {
             ReportClip c = reportClip("A/a.mov");
             c.ext = "mov";
             return c;
         }(),
         false, "MOV"},
    };
    for (const Case& c : cases) {
        Blocks blocks;
        if (c.past) blocks.past.insert(CameraReport::clipKey(c.clip));
        const std::string unit = CameraReport::clipHTML(c.clip, blocks.inputs());
        const std::string tag = "<span class=\"ph-tag mono\">" + c.tag + "</span>";
        EXPECT_EQ(count(unit, tag), 6u) << c.tag;
        EXPECT_EQ(count(unit, "thumbnail cap</span>"), c.past ? 6u : 0u) << c.tag;
        const std::string cell = CameraReport::contactCellHTML(c.clip, blocks.inputs());
        EXPECT_NE(cell.find(tag), std::string::npos) << c.tag;
    }
}

TEST(CameraReportBlocks, RowsOfAClipAndTheirFallBackForms) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<double> seconds, fps, aspect;
        std::optional<std::int64_t> frames;
        std::string duration;
        std::string resolution;
        bool framesRow;
    };
    const std::vector<Case> cases{
        {"frame count 0 uses the product", 10, 25, {}, 0, "0:10 (250 frames)", "1920\u00D71080 (16:9)", false},
        {"frame count wins", 10, 25, {}, 12345, "0:10 (12,345 frames)", "1920\u00D71080 (16:9)", true},
        {"no rate: the duration alone", 10, {}, {}, {}, "0:10", "1920\u00D71080 (16:9)", false},
        {"no duration", {}, 25, {}, {}, "\u2014", "1920\u00D71080 (16:9)", false},
        // Damaged metadata never reaches an integer conversion.
        {"infinite duration", inf, 25, {}, {}, "\u2014", "1920\u00D71080 (16:9)", false},
        {"a product past every integer", 1e300, 1e300, {}, {}, "\u2014", "1920\u00D71080 (16:9)", false},
        {"a huge finite product", 4e15, 24000, {}, {}, "1111111111111:06:40", "1920\u00D71080 (16:9)", false},
        {"infinite pixel aspect", 10, 25, inf, {}, "0:10 (250 frames)", "1920\u00D71080", false},
        {"pixel aspect past every integer", 10, 25, 1e300, {}, "0:10 (250 frames)", "1920\u00D71080", false},
    };
    for (const Case& c : cases) {
        ClipMetadata meta;
        meta.durationSec = c.seconds;
        meta.frameRate = c.fps;
        meta.frameCount = c.frames;
        meta.pixelAspect = c.aspect;
        meta.width = 1920;
        meta.height = 1080;
        const auto rows =
            CameraReport::coreRows(reportClip("A/a.mov", meta), ClockFormat::twentyFourHour, ReportLanguage::english());
        std::map<std::string, std::string> byLabel(rows.begin(), rows.end());
        EXPECT_EQ(byLabel["Duration"], c.duration) << c.what;
        EXPECT_EQ(byLabel["Resolution"], c.resolution) << c.what;
        EXPECT_EQ(byLabel.count("Frames"), c.framesRow ? 1u : 0u) << c.what;
    }

    ClipMetadata meta;
    meta.cameraMake = "ARRI";
    meta.cameraModel = "ALEXA Mini";
    meta.frameRate = 23.976;
    meta.creationDate = momentFromEpoch(1'700'000'000);
    ReportClip clip = reportClip("A/a.mxf", meta, ClipSupport::avfoundation, 1'500'000);
    clip.ext = "mxf";
    test::ScopedTimeZone utc("UTC");
    EXPECT_EQ(CameraReport::coreRows(clip, ClockFormat::twelveHour, ReportLanguage::english()),
              (std::vector<std::pair<std::string, std::string>>{{"Camera", "ARRI ALEXA Mini"},
                                                                {"Format", "MXF \u00B7 Video"},
                                                                {"Size", "1.5 MB"},
                                                                {"Duration", "\u2014"},
                                                                {"Resolution", "\u2014"},
                                                                {"Frame Rate", "23.976 fps"},
                                                                {"Codec", "\u2014"},
                                                                {"Start TC", "\u2014"},
                                                                {"Date", "2023-11-14 10:13 PM"}}));
    // The codec by its display name, as an editor knows it.
    clip.meta.codec = " HVC1 ";
    const auto rows = CameraReport::coreRows(clip, ClockFormat::twelveHour, ReportLanguage::english());
    const std::map<std::string, std::string> byLabel(rows.begin(), rows.end());
    EXPECT_EQ(byLabel.at("Codec"), "H.265 (HEVC)");
}

TEST(CameraReportBlocks, WithoutFramesTheRowsSplitOverThreeTables) {
    EXPECT_EQ(CameraReport::metaColumnsHTML({}), "");
    std::vector<std::string> rows;
    for (int i = 0; i < 11; ++i) rows.push_back("<r" + std::to_string(i) + ">");
    const std::string cols = CameraReport::metaColumnsHTML(rows);
    EXPECT_EQ(cols,
              "<div class=\"meta-cols c3\"><table class=\"meta\"><tbody><r0><r1><r2><r3></tbody></table>"
              "<table class=\"meta\"><tbody><r4><r5><r6><r7></tbody></table>"
              "<table class=\"meta\"><tbody><r8><r9><r10></tbody></table></div>");
    EXPECT_EQ(CameraReport::metaColumnsHTML({"<a>", "<b>"}),
              "<div class=\"meta-cols c2\"><table class=\"meta\"><tbody><a></tbody></table>"
              "<table class=\"meta\"><tbody><b></tbody></table></div>");

    Blocks blocks;
    blocks.frames = 0;
    const std::string unit = CameraReport::clipHTML(reportClip("A/a.mov"), blocks.inputs());
    EXPECT_NE(unit.find("<div class=\"cmeta cmeta--wide\">"), std::string::npos);
    EXPECT_NE(unit.find("<div class=\"meta-cols c3\">"), std::string::npos);
    EXPECT_EQ(unit.find("class=\"strip\""), std::string::npos);
}

TEST(CameraReportBlocks, ReelLookLabelOnlyForANameWithText) {
    const ReportDay day{"2026-12-15", {ReportReel{"A001", {reportClip("A001/a.mov")}}}};
    for (const auto& [look, shown] : std::vector<std::pair<std::string, bool>>{
             {"   \t", false}, {"", false}, {"Sony S-Log3 \u2192 Rec.709", true}, {"\n", true}}) {
        Blocks blocks;
        blocks.looks["A001"] = look;
        const std::string html = CameraReport::dayHTML(day, blocks.inputs());
        EXPECT_EQ(html.find("reel-look") != std::string::npos, shown) << look;
    }
    Blocks blocks;
    const std::string html = CameraReport::dayHTML(day, blocks.inputs());
    EXPECT_NE(html.find("<span class=\"day-date\">Tue, Dec 15 2026</span>"), std::string::npos);
    EXPECT_NE(html.find("1 reel \u00B7 1 clip \u00B7 1.0 KB total"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"reel-sub mono\">1 clip \u00B7 1.0 KB</span>"), std::string::npos);
}

TEST(CameraReportDocument, AnEmptyModelShowsTheEmptyState) {
    const std::string html = render(CameraReportModel{});
    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\" dir=\"ltr\"><head><meta charset=\"utf-8\">\n"));
    EXPECT_TRUE(html.ends_with("</div>\n</body></html>"));
    EXPECT_NE(html.find("<h1>Camera Report</h1><div class=\"gen mono\">2026-08-22 \u00B7 14:05</div>"),
              std::string::npos);
    for (const char* tile : {"<div class=\"stat-n\">0</div><div class=\"stat-l mono\">Shoot Days</div>",
                             "<div class=\"stat-n\">0</div><div class=\"stat-l mono\">Reels</div>",
                             "<div class=\"stat-n\">0</div><div class=\"stat-l mono\">Clips</div>",
                             "<div class=\"stat-n\">0<span class=\"stat-u\">B</span></div>"})
        EXPECT_NE(html.find(tile), std::string::npos) << tile;
    EXPECT_EQ(html.find("Runtime"), std::string::npos);
    EXPECT_EQ(html.find("class=\"contact\""), std::string::npos);
    EXPECT_EQ(html.find("class=\"caps\""), std::string::npos);
    EXPECT_NE(html.find("<div class=\"empty\">No clips found in the selected footage.</div>"), std::string::npos);
    EXPECT_NE(html.find("<footer class=\"rpt-foot"), std::string::npos);
    EXPECT_NE(html.find("CAMERA REPORT \u00B7 2026-08-22 \u00B7 14:05"), std::string::npos);
}

TEST(CameraReportDocument, LogoProductionAndLookLabel) {
    const CameraReportModel model = test::oneReel({reportClip("A001/a.mov")});
    CameraReport::DocumentOptions options;
    options.thumbnailCount = 1;
    options.branding.showLogo = true;
    options.logoPNGBase64 = "";
    EXPECT_NE(render(model, options).find("<div class=\"brand-slot\"><div class=\"lockup\">"), std::string::npos);
    options.branding.showLogo = false;
    options.logoPNGBase64 = "iVBORw0KGgo";
    EXPECT_NE(render(model, options).find("<div class=\"brand-slot\"></div>"), std::string::npos);
    options.branding.showLogo = true;
    EXPECT_NE(render(model, options).find("<img class=\"brand-logo\" src=\"data:image/png;base64,iVBORw0KGgo\""),
              std::string::npos);

    options.branding.production = {{"Client", "   "}, {"Notes", "\t"}};
    EXPECT_EQ(render(model, options).find("class=\"prod\""), std::string::npos);
    options.branding.production = {{"Client", "ACME"}};
    const std::string prod = between(render(model, options), "<section class=\"prod\">", "</section>");
    EXPECT_EQ(count(prod, "class=\"prod-f\""), 5u);
    EXPECT_NE(prod.find("<div class=\"prod-k mono\">Client</div><div class=\"prod-v\">ACME</div>"), std::string::npos);

    // A look without a report name falls back to the LUT name; an empty name shows no label.
    options.look = CameraLook{CameraLook::None{}};
    options.lutName = "Show LUT v2";
    EXPECT_NE(render(model, options).find("<span class=\"cs-lut mono\">LUT \u00B7 Show LUT v2</span>"),
              std::string::npos);
    options.lutName = "";
    EXPECT_EQ(render(model, options).find("cs-lut mono"), std::string::npos);
    options.look = CameraLook{CameraLook::Builtin{BuiltinLook::sonySLog3}};
    const auto name = options.look->reportName(ReportLanguage::english());
    ASSERT_TRUE(name);
    EXPECT_NE(render(model, options).find("LUT \u00B7 " + ReportChrome::htmlEscape(*name)), std::string::npos);

    // No frames per clip: no contact sheet even with frames supplied.
    options.thumbnailCount = 0;
    options.thumbnails[CameraReport::thumbKey(model.allClips()[0], 0)] = "/9j/x";
    EXPECT_EQ(render(model, options).find("class=\"contact\""), std::string::npos);
}

TEST(CameraReportDocument, RuntimeAndFrameTiles) {
    ClipMetadata timed;
    timed.durationSec = 90;
    timed.frameRate = 25;
    CameraReportModel model = test::oneReel({reportClip("A/a.mov", timed)});
    std::string html = render(model);
    EXPECT_NE(html.find("<div class=\"stat-n\">1:30</div><div class=\"stat-l mono\">Runtime</div>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"stat-n\">2,250</div><div class=\"stat-l mono\">Frames</div>"), std::string::npos);
    model.days[0].reels[0].clips.push_back(reportClip("A/b.mov"));
    html = render(model);
    EXPECT_NE(html.find("<div class=\"stat-n\">\u2265 1:30</div>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"stat-n\">\u2265 2,250</div>"), std::string::npos);
    EXPECT_EQ(render(test::oneReel({reportClip("A/c.mov")})).find("Runtime"), std::string::npos);
}

TEST(CameraReportDocument, BannerForCapsAndUnreadablePlaces) {
    const auto failures = [](int n) {
        std::vector<MediaScan::ScanFailure> out;
        for (int i = 0; i < n; ++i) out.push_back({"CARD/F" + std::to_string(i), EngineText::verbatim("denied")});
        return out;
    };
    const auto en = ReportLanguage::english();
    CameraReportModel model;
    model.scanFailures = failures(8);
    auto lines = CameraReport::capSummaryLines(model, en);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[8], "CARD/F7: denied");
    model.scanFailures = failures(9);
    lines = CameraReport::capSummaryLines(model, en);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9], "\u2026and 1 more not listed here.");
    EXPECT_NE(render(model).find("Incomplete report: part of the footage could not be read"), std::string::npos);

    std::vector<ReportClip> clips;
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A001/C%03d.mov", i);
        clips.push_back(reportClip(name));
    }
    model = test::oneReel(clips);
    model.thumbnailCap = ReportCap{10, 10, 25};
    model.scanFailures = failures(1);
    CameraReport::DocumentOptions options;
    options.thumbnailCount = 2;
    const std::string html = render(model, options);
    EXPECT_NE(html.find("Incomplete report: limits were reached"), std::string::npos);
    lines = CameraReport::capSummaryLines(model, en);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(
        lines[0].starts_with("15 of 25 clips have NO thumbnail here. This report extracts frames for the "
                             "first 10. Their frames are marked \u201CNOT RENDERED\u201D"))
        << lines[0];
    // Clips 11 to 25 are past the cap: two strip tiles and one contact cell each.
    EXPECT_EQ(count(html, "<span class=\"ph-tag mono\">NOT RENDERED</span>"), 15u * 3);
    const std::string covered = between(html, "<figure class=\"cs\">", "title=\"A001/C010.mov\"");
    EXPECT_NE(covered.find("C009"), std::string::npos);
    EXPECT_EQ(covered.find("NOT RENDERED"), std::string::npos);

    model.metadataCap = ReportCap{20, 20, 25};
    model.thumbnailCap.reset();
    lines = CameraReport::capSummaryLines(model, en);
    EXPECT_TRUE(lines[0].starts_with("5 of 25 clips were NOT probed for metadata. This report stops after 20."));
}

TEST(CameraReportDocument, RightToLeftLanguageSetsTheDirection) {
    CameraReport::DocumentOptions options;
    options.language = ReportLanguage(Language::ar);
    EXPECT_TRUE(render(CameraReportModel{}, options).starts_with("<!doctype html><html lang=\"ar\" dir=\"rtl\">"));
}

TEST(CameraReportDocument, StylesheetNumbersComeFromTheLayout) {
    EXPECT_NEAR(CameraReport::contactFrameHeight, 77.4, 1e-9);
    EXPECT_NEAR(CameraReport::stripFrameHeight, 100.875, 1e-9);
    const std::string css = CameraReport::cameraCSS();
    for (const char* rule : {".cs-frame--ph{height:77.4px;", ".tframe--ph{height:100.88px;",
                             ".grid{display:grid;grid-template-columns:repeat(5,1fr);gap:12px;",
                             ".clip{display:grid;grid-template-columns:1fr 196px;",
                             ".strip{display:grid;grid-template-columns:repeat(3,1fr);gap:1px;",
                             "width:20%;padding-right:12px;margin-bottom:12px;"})
        EXPECT_NE(css.find(rule), std::string::npos) << rule;
}

// A synthetic card tree with hostile names, scanned, recognised and rendered as the application
// does; the document is then held to tidy and drawn by headless Chromium.
class HostileCards : public ::testing::Test {
protected:
    void SetUp() override {
        // A Sony card whose XML names the model, and clips whose names carry markup and quotes.
        dir_.write("FX6/M4ROOT/MEDIAPRO.XML", R"(<?xml version="1.0"?><Device modelName="ILME-FX6 &lt;b&gt;"/>)");
        dir_.write("FX6/M4ROOT/CLIP/C0001.MP4", std::string(2048, 'v'));
        dir_.write("FX6/M4ROOT/CLIP/<b>C0002 & \"q\" 'a'.MP4", std::string(4096, 'v'));
        // A GoPro card with a name that is not UTF-8.
        dir_.write("GOPRO/DCIM/100GOPRO/GX010001.MP4", std::string(1000, 'g'));
        dir_.write("GOPRO/DCIM/100GOPRO/GX01\xFF\xFE.MP4", std::string(1000, 'g'));
        dir_.write("GOPRO/DCIM/100GOPRO/A001<script>alert(1)<\\script>.wav", std::string(100, 'a'));
        for (const char* card : {"FX6", "GOPRO"}) {
            CameraReportModel scanned = MediaScan::scan({dir_ / card});
            const auto camera = CameraDetect::detect((dir_ / card).string());
            for (auto& day : scanned.days)
                for (auto& reel : day.reels)
                    for (auto& clip : reel.clips) {
                        clip.fileDate = momentFromEpoch(1'787'000'000);
                        if (camera) {
                            clip.meta.cameraMake = camera->brand;
                            clip.meta.cameraModel = camera->model;
                        }
                    }
            cameras_.push_back(camera);
            for (auto& day : scanned.days) model_.days.push_back(std::move(day));
            if (scanned.scanFailures)
                for (auto& failure : *scanned.scanFailures) failures_.push_back(std::move(failure));
        }
        model_.scanFailures = failures_;
        model_.scanFailures->push_back({"FX6/\xC3(<i>\"", EngineText::verbatim("Permission denied <&>")});
        model_.thumbnailCap = ReportCap{3, 3, model_.clipCount()};
        model_.metadataCap = ReportCap{2000, model_.clipCount(), model_.clipCount()};
        ClipMetadata& first = clip("C0001.MP4").meta;
        first.durationSec = 12.48;
        first.frameRate = 25;
        first.width = 3840;
        first.height = 2160;
        first.codec = "hevc";
        first.startTimecode = "01:00:00:00";
        first.iso = 800;
        first.whiteBalanceKelvin = 5600;
        first.shutterAngle = 180;
        first.scene = "12<A>";
        first.take = "3 & 4";
        // Damaged metadata: no display width, no frame count may be made of it.
        ReportClip& damaged = clip("C0002");
        damaged.meta.pixelAspect = std::numeric_limits<double>::infinity();
        damaged.meta.width = 1920;
        damaged.meta.height = 1080;
        damaged.meta.durationSec = std::numeric_limits<double>::infinity();
        damaged.meta.frameRate = 25;
        damaged.setLookNotApplied(true);

        options_.branding = ReportBranding{
            {{"Production", "Night <Shift> & \"Co\""}, {"DP", "O'Hara"}, {"Camera", "A-cam \xFF"}}, true};
        options_.thumbnailCount = 3;
        options_.lutName = "Show \"LUT\" <v2>";
        options_.appVersion = "9.7.1";
        for (const auto& day : model_.days)
            for (const auto& reel : day.reels) options_.reelLookNames[reel.name] = "Custom <cube> & \"grade\"";
        frames();
    }

    // Real frames from ffmpeg's test pattern when it is there; a hostile value stands in for one
    // more frame either way.
    void frames() {
        const auto ffmpeg = test::findTool("ffmpeg");
        const auto clips = model_.allClips();
        if (clips.empty()) throw std::runtime_error("the scan found no clip");
        if (ffmpeg) {
            const auto jpeg = test::runTool({ffmpeg->string(), "-v", "error", "-f", "lavfi", "-i",
                                             "testsrc2=size=320x180", "-frames:v", "1", "-y", "f.jpg"},
                                            dir_.path());
            const auto tall = test::runTool({ffmpeg->string(), "-v", "error", "-f", "lavfi", "-i",
                                             "testsrc2=size=90x160", "-frames:v", "1", "-y", "t.png"},
                                            dir_.path());
            if (jpeg.exitCode == 0 && tall.exitCode == 0) {
                const std::string wide = Base64::encode(dir_.read("f.jpg"));
                const std::string narrow = Base64::encode(dir_.read("t.png"));
                for (std::size_t i = 0; i < clips.size() && i < 3; ++i)
                    for (int f = 0; f < 3; ++f)
                        options_.thumbnails[CameraReport::thumbKey(clips[i], f)] = (i + f) % 2 ? narrow : wide;
            }
        }
        options_.thumbnails[CameraReport::thumbKey(clips[0], 2)] = "\"><script>alert(1)</script>";
    }

    // The clip whose name holds `part`; the test stops when there is none.
    ReportClip& clip(std::string_view part) {
        for (auto& day : model_.days)
            for (auto& reel : day.reels)
                for (auto& c : reel.clips)
                    if (c.name.find(part) != std::string::npos) return c;
        throw std::runtime_error("the scan found no clip named like " + std::string(part));
    }

    std::string html() const {
        test::ScopedTimeZone utc("UTC");
        return CameraReport::renderHTML(model_, options_, kGenerated);
    }

    test::TempDir dir_;
    CameraReportModel model_;
    CameraReport::DocumentOptions options_;
    std::vector<std::optional<CameraInfo>> cameras_;
    std::vector<MediaScan::ScanFailure> failures_;
};

TEST_F(HostileCards, EveryDataTextIsEscaped) {
    ASSERT_EQ(cameras_.size(), 2u);
    ASSERT_TRUE(cameras_[0]);
    EXPECT_EQ(cameras_[0]->brand, "Sony");
    ASSERT_TRUE(cameras_[1]);
    EXPECT_EQ(cameras_[1]->brand, "GoPro");
    const std::string page = html();
    EXPECT_TRUE(Utf8::isValid(page));
    // Nothing from a name, a value or a frame opens an element or ends an attribute.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<cube>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find("\"q\""), std::string::npos);
    EXPECT_EQ(page.find("<A>"), std::string::npos);
    EXPECT_NE(page.find("title=\"FX6/M4ROOT/CLIP/&lt;b&gt;C0002 &amp; &quot;q&quot; &#39;a&#39;.MP4\""),
              std::string::npos);
    EXPECT_NE(page.find("Night &lt;Shift&gt; &amp; &quot;Co&quot;"), std::string::npos);
    EXPECT_NE(page.find("LUT \u00B7 Custom &lt;cube&gt; &amp; &quot;grade&quot;"), std::string::npos);
    EXPECT_NE(page.find("src=\"data:image/png;base64,&quot;&gt;&lt;script&gt;"), std::string::npos);
    // The name that is not UTF-8 is a scan failure under its escaped form.
    EXPECT_NE(page.find("GX01\\xFF\\xFE.MP4: file name is not valid UTF-8 text"), std::string::npos);
    EXPECT_NE(page.find("A-cam \uFFFD"), std::string::npos);
    EXPECT_NE(page.find(CameraReport::lookNotAppliedNote().substr(0, 20)), std::string::npos);
    EXPECT_EQ(count(page, "<figure class=\"clip\">"), static_cast<std::size_t>(model_.clipCount()));
}

TEST_F(HostileCards, TidyFindsNoError) {
    const auto tidy = test::findTool("tidy");
    if (!tidy) GTEST_SKIP() << "tidy is not installed (Debian package tidy)";
    dir_.write("report.html", html());
    const auto run = test::runTool({tidy->string(), "-errors", "-q", "report.html"}, dir_.path());
    // 0: clean, 1: warnings only, 2: errors.
    EXPECT_LT(run.exitCode, 2) << run.errors << run.output;
    EXPECT_EQ(run.errors.find("Error:"), std::string::npos) << run.errors;
}

TEST_F(HostileCards, DrawsInAHeadlessBrowser) {
    const auto chromium = test::findTool("chromium");
    if (!chromium) GTEST_SKIP() << "chromium is not installed";
    dir_.write("report.html", html());
    const auto browser = [&](const std::vector<std::string>& what, const std::string& profile) {
        std::vector<std::string> args{"/usr/bin/timeout",
                                      "90",
                                      chromium->string(),
                                      "--headless",
                                      "--no-sandbox",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--host-resolver-rules=MAP * ~NOTFOUND",
                                      "--proxy-server=127.0.0.1:9",
                                      "--user-data-dir=" + (dir_ / profile).string()};
        args.insert(args.end(), what.begin(), what.end());
        args.push_back("file://" + (dir_ / "report.html").string());
        return test::runTool(args, dir_.path());
    };
    const auto dom = browser({"--dump-dom"}, "p1");
    ASSERT_EQ(dom.exitCode, 0) << dom.errors;
    // The browser builds the same structure the markup names: no hostile text split an element.
    EXPECT_EQ(count(dom.output, "<figure class=\"clip\">"), static_cast<std::size_t>(model_.clipCount()));
    EXPECT_EQ(count(dom.output, "<figure class=\"cs\">"), static_cast<std::size_t>(model_.clipCount()));
    EXPECT_EQ(dom.output.find("<script"), std::string::npos);
    const auto png = browser({"--window-size=900,2600", "--screenshot=" + (dir_ / "report.png").string()}, "p2");
    ASSERT_EQ(png.exitCode, 0) << png.errors;
    EXPECT_GT(fs::file_size(dir_ / "report.png"), 20'000u);
    if (const char* keep = std::getenv("MARLOX_REPORT_RENDERS"))
        for (const char* name : {"report.html", "report.png"})
            fs::copy_file(dir_ / name, fs::path(keep) / ("camera-" + std::string(name)),
                          fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace marlox
