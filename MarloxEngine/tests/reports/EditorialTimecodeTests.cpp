#include "reports/EditorialTimecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "CameraReportFixture.h"
#include "RunTool.h"
#include "TempDir.h"

using namespace marlox;
using marlox::test::oneReel;
using marlox::test::reportClip;
using marlox::test::shot;

namespace {

constexpr double ntsc24 = 24000.0 / 1001.0;
constexpr double ntsc30 = 30000.0 / 1001.0;
constexpr double ntsc60 = 60000.0 / 1001.0;
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

}  // namespace

TEST(EditorialTimecode, RatesAsText) {
    const struct {
        double fps;
        const char* text;
    } cases[] = {
        {ntsc24, "23.976"}, {ntsc30, "29.97"}, {ntsc60, "59.94"}, {25, "25"},   {23.98, "23.98"},
        {23.9996, "24"},    {12.5, "12.5"},    {0, "0"},          {-25, "0"},   {notANumber, "0"},
        {infinity, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportALE::fmtFPS(c.fps), c.text) << c.fps;
}

TEST(EditorialTimecode, ExactRatesAndTheirDropFrameForms) {
    using NLEExport::FrameDuration;
    const struct {
        double fps;
        std::optional<FrameDuration> duration;
        bool ntsc, dropFrame;
        std::int64_t nominal;
    } cases[] = {
        {ntsc24, FrameDuration{1001, 24000}, true, false, 24},
        {23.98, FrameDuration{1001, 24000}, true, false, 24},  // within 0.005 of 23.976
        {24, FrameDuration{1, 24}, false, false, 24},
        {25, FrameDuration{1, 25}, false, false, 25},
        {29.97, FrameDuration{1001, 30000}, true, true, 30},
        {30, FrameDuration{1, 30}, false, false, 30},
        {48, FrameDuration{1, 48}, false, false, 48},
        {50, FrameDuration{1, 50}, false, false, 50},
        {59.94, FrameDuration{1001, 60000}, true, true, 60},
        {60, FrameDuration{1, 60}, false, false, 60},
        {47.952, std::nullopt, false, false, 48},
        {12.5, std::nullopt, false, false, 13},  // halves away from zero
        {0, std::nullopt, false, false, 0},
        {notANumber, std::nullopt, false, false, 0},
        {1e300, std::nullopt, false, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NLEExport::frameDuration(c.fps), c.duration) << c.fps;
        EXPECT_EQ(NLEExport::isNTSCRate(c.fps), c.ntsc) << c.fps;
        EXPECT_EQ(NLEExport::admitsDropFrame(c.fps), c.dropFrame) << c.fps;
        EXPECT_EQ(ReportALE::nominalRate(c.fps), c.nominal) << c.fps;
    }
    EXPECT_EQ(ReportALE::dropFramesPerMinute(ntsc30), 2);
    EXPECT_EQ(ReportALE::dropFramesPerMinute(ntsc60), 4);
    EXPECT_EQ(ReportALE::dropFramesPerMinute(ntsc24), std::nullopt);
    EXPECT_EQ(ReportALE::dropFramesPerMinute(30), std::nullopt);

    EXPECT_TRUE(NLEExport::sameRate(ntsc24, 23.98));
    EXPECT_FALSE(NLEExport::sameRate(ntsc24, 24));
    EXPECT_TRUE(NLEExport::sameRate(12, 12.004));
    EXPECT_FALSE(NLEExport::sameRate(12, 12.01));
    EXPECT_FALSE(NLEExport::sameRate(infinity, infinity));
}

TEST(EditorialTimecode, FramesToTimecode) {
    const struct {
        std::int64_t frames;
        double fps;
        bool dropFrame;
        const char* text;
    } cases[] = {
        {1800, ntsc30, true, "00:01:00;02"},
        {1800, ntsc30, false, "00:01:00:00"},
        {17982, ntsc30, true, "00:10:00;00"},
        {107892, ntsc30, true, "01:00:00;00"},
        {0, ntsc60, true, "00:00:00;00"},
        {3600, ntsc60, true, "00:01:00;04"},
        {90000, 25, false, "01:00:00:00"},
        {24 * 3600 * 25, 25, false, "00:00:00:00"},  // hours wrap at 24
        {26, 25, true, "00:00:01:01"},               // no drop-frame form at 25
        {-1, 25, false, ""},
        {10, 0, false, ""},
        {10, notANumber, false, ""},
        {std::numeric_limits<std::int64_t>::max(), ntsc30, true, "22:22:15;29"},  // no overflow at the top
    };
    for (const auto& c : cases) EXPECT_EQ(ReportALE::timecode(c.frames, c.fps, c.dropFrame), c.text) << c.frames;
}

TEST(EditorialTimecode, TimecodeToFrames) {
    const struct {
        const char* text;
        double fps;
        std::optional<std::int64_t> frames;
    } cases[] = {
        {"00:01:00;02", ntsc30, 1800},
        {"00:10:00;00", ntsc30, 17982},  // labels are kept in the tenth minute
        {"01:00:00;00", ntsc30, 107892},
        {"00:01:00.02", ntsc30, 1800},   // "." marks drop-frame too
        {"00:01:00:02", ntsc30, 1802},
        {"01:00:00:00", 25, 90000},
        {"  01:00:00:00\t", 25, 90000},
        {"00;00;00;05", 25, 5},          // a mark at a rate without drop frames is ignored
        {"+00:00:01:00", 25, 25},
        {"100:00:00:00", 25, 9000000},   // hours are not bounded
        {"00:00:00:24", 24, std::nullopt},
        {"00:00:60:00", 25, std::nullopt},
        {"00:60:00:00", 25, std::nullopt},
        {"00:00:00", 25, std::nullopt},
        {"00:00:00:00:00", 25, std::nullopt},
        {"00::00:00", 25, std::nullopt},
        {"00:00:0x:00", 25, std::nullopt},
        {"-01:00:00:00", 25, std::nullopt},
        {"00:00:00:00", 0, std::nullopt},
        {"99999999999999999999:00:00:00", 25, std::nullopt},  // past what a frame number holds
        {"2562047788015215:00:00:00", 25, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportALE::frames(c.text, c.fps), c.frames) << c.text;
}

TEST(EditorialTimecode, StartOnTheExportGrid) {
    using NLEExport::ForeignRate;
    using NLEExport::NoStart;
    using NLEExport::PlacedStart;
    const struct {
        ClipMetadata meta;
        double fps;
        NLEExport::StartFrames start;
    } cases[] = {
        {shot(25), 25, NoStart{}},
        {shot(25, "10:00:00:00"), 50, PlacedStart{1800000, false, false}},
        {shot(24, "00:00:00:01"), 25, ForeignRate{}},
        {shot(ntsc24, "00:00:00:00"), 24, PlacedStart{0, false, false}},
        {shot(ntsc24, "00:00:41:16"), 24, PlacedStart{1001, false, false}},  // frame 1000 at 23.976
        {shot(ntsc24, "00:00:00:01"), 24, ForeignRate{}},
        {shot(std::nullopt, "01:00:00;00"), ntsc30, PlacedStart{107892, true, false}},
        {shot(ntsc30, "00:00:01;00"), ntsc30, PlacedStart{30, true, false}},
        {shot(ntsc30, "00:01:00;02"), ntsc60, PlacedStart{3600, true, false}},
        {shot(std::nullopt, "01:00:00;00"), 25, PlacedStart{90000, false, true}},
        {shot(25, "00:00:00:25"), 25, NoStart{}},
        {shot(24, "00:00:00:30"), 25, NoStart{}},  // unreadable at the clip's own rate
        {shot(12.5, "00:00:01:00"), 25, ForeignRate{}},
        {shot(std::nullopt, ""), 25, NoStart{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NLEExport::startFrames(c.meta, c.fps), c.start) << c.meta.startTimecode.value_or("-") << " @" << c.fps;
}

TEST(EditorialTimecode, LengthOnTheExportGrid) {
    ClipMetadata counted = shot(25, std::nullopt, 10);
    counted.frameCount = 251;
    EXPECT_EQ(NLEExport::lengthFrames(counted, 25), 251);
    EXPECT_EQ(NLEExport::lengthFrames(counted, 50), 500);  // another rate goes by the duration
    EXPECT_EQ(NLEExport::lengthFrames(shot(25, std::nullopt, 0.01), 25), 1);
    EXPECT_EQ(NLEExport::lengthFrames(shot(25, std::nullopt, 2), 25), 50);
    EXPECT_EQ(NLEExport::lengthFrames(shot(25), 25), std::nullopt);
    EXPECT_EQ(NLEExport::lengthFrames(shot(25, std::nullopt, infinity), 25), std::nullopt);
    EXPECT_EQ(NLEExport::lengthFrames(shot(25, std::nullopt, 1e300), 25), std::nullopt);  // never a wrapped integer
}

TEST(EditorialTimecode, DominantRate) {
    using marlox::test::reportClip;
    const auto rates = [](std::vector<std::optional<double>> fps) {
        std::vector<ReportClip> clips;
        for (const auto& f : fps) clips.push_back(reportClip("A001/c" + std::to_string(clips.size()) + ".mov", shot(f)));
        return ReportALE::dominantFrameRate(oneReel(clips));
    };
    EXPECT_EQ(rates({24, 25, 24, 25}), 25.0);  // a tie goes to the higher rate
    EXPECT_EQ(rates({24, 24, 25}), 24.0);
    EXPECT_EQ(rates({ntsc24, 23.976, 25}), 23.976);  // one group by text; the last clip's rate stands
    EXPECT_EQ(rates({std::nullopt, 0.0, -24.0, notANumber}), std::nullopt);
    EXPECT_EQ(ReportALE::dominantFrameRate(CameraReportModel{}), std::nullopt);
}

// Both directions against the smpte-timecode package (npm), at the drop-frame and the plain
// rates; scripts/test installs it and puts it on NODE_PATH.
TEST(EditorialTimecode, AgreesWithSmpteTimecode) {
    const auto node = marlox::test::findTool("node");
    if (!node) GTEST_SKIP() << "node is not installed";
    marlox::test::TempDir dir;
    const auto probe = marlox::test::runTool({node->string(), "-e", "require('smpte-timecode')"}, dir.path());
    if (probe.exitCode != 0) GTEST_SKIP() << "the npm package smpte-timecode is not on NODE_PATH (scripts/test installs it)";

    struct Rate {
        double fps;
        const char* peerRate;
        bool dropFrame;
    };
    const Rate rates[] = {{ntsc30, "[30000,1001]", true}, {ntsc60, "[60000,1001]", true}, {ntsc30, "[30000,1001]", false},
                          {ntsc24, "[24000,1001]", false}, {25, "25", false}, {24, "24", false}, {50, "50", false}};
    const std::int64_t frames[] = {0, 1, 29, 30, 1799, 1800, 1801, 3599, 3600, 17981, 17982, 17983, 107891, 107892,
                                   1000000, 2589407, 5178815};
    std::string script = "const T = require('smpte-timecode'); const out = [];\n";
    for (const auto& rate : rates)
        for (const auto f : frames)
            script += fmt::format("{{ const t = T({}, {}, {}); out.push([t.toString(), T(t.toString(), {}, {}).frameCount]); }}\n", f,
                                  rate.peerRate, rate.dropFrame, rate.peerRate, rate.dropFrame);
    script += "console.log(JSON.stringify(out));\n";
    dir.write("peer.js", script);
    const auto run = marlox::test::runTool({node->string(), "peer.js"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto answers = nlohmann::json::parse(run.output);

    std::size_t i = 0;
    for (const auto& rate : rates)
        for (const auto f : frames) {
            const auto& [text, count] = std::pair(answers.at(i)[0].get<std::string>(), answers.at(i)[1].get<std::int64_t>());
            ++i;
            // The peer keeps counting past 24 hours; both write the label within the day.
            const std::int64_t perDay = ReportALE::frames(rate.dropFrame ? "24:00:00;00" : "24:00:00:00", rate.fps).value();
            EXPECT_EQ(ReportALE::timecode(f, rate.fps, rate.dropFrame), text) << f << " @" << rate.fps;
            EXPECT_EQ(ReportALE::frames(text, rate.fps), count % perDay) << text << " @" << rate.fps;
            EXPECT_EQ(count % perDay, f % perDay) << text;
        }
}
