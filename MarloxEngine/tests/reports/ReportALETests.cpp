#include "reports/ReportALE.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraReportFixture.h"
#include "ScopedTimeZone.h"

using namespace marlox;
using marlox::test::oneReel;
using marlox::test::reportClip;
using marlox::test::shot;

namespace {

ALEOptions options(std::optional<double> fps = std::nullopt, bool extended = true) {
    return ALEOptions{std::nullopt, "48kHz", fps, ALEOptions::TapeSource::reel, extended};
}

// The cells of the data rows, split at tabs.
std::vector<std::vector<std::string>> dataRows(const std::string& ale) {
    std::vector<std::vector<std::string>> rows;
    const auto data = ale.find("\nData\n");
    std::string_view rest = std::string_view(ale).substr(data + 6);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::vector<std::string> cells;
        std::string_view line = rest.substr(0, end);
        for (;;) {
            const auto tab = line.find('\t');
            cells.emplace_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        rows.push_back(cells);
        rest.remove_prefix(end + 1);
    }
    return rows;
}

std::string cell(const CameraTableExport& ale, std::size_t row, const std::string& column) {
    const auto at = std::find(ale.columns.begin(), ale.columns.end(), column);
    if (at == ale.columns.end()) return "<no column>";
    return dataRows(ale.text).at(row).at(static_cast<std::size_t>(at - ale.columns.begin()));
}

}  // namespace

TEST(ReportALE, WholeDocument) {
    ClipMetadata video = shot(25, "01:00:00:00", 2);
    video.width = 1920;
    video.height = 1080;
    video.codec = "ProRes 422 HQ";
    video.cameraMake = "ARRI";
    video.cameraModel = "ALEXA Mini";
    video.audioChannels = 2;
    video.iso = 800;
    ClipMetadata sound = shot(std::nullopt, std::nullopt, 1);
    sound.audioChannels = 2;
    const auto model = oneReel({reportClip("A001/A001C001.mov", video), reportClip("A001/A001C002.wav", sound, ClipSupport::audio)});

    const auto ale = ReportALE::ale(model, options());
    ASSERT_TRUE(ale);
    EXPECT_EQ(ale->text,
              "Heading\n"
              "FIELD_DELIM\tTABS\n"
              "VIDEO_FORMAT\t1080\n"
              "AUDIO_FORMAT\t48kHz\n"
              "FPS\t25\n"
              "\n"
              "Column\n"
              "Name\tTracks\tStart\tEnd\tDuration\tTape\tSource File\tCamroll\tManufacturer\tCamera Type\t"
              "Source Resolution\tVideo Codec\tFPS\tFile Size\tSource File Path\tASA\tAudio Channels\n"
              "\n"
              "Data\n"
              "A001C001.mov\tVA\t01:00:00:00\t01:00:02:00\t00:00:02:00\tA001\tA001C001.mov\tA001\tARRI\tALEXA Mini\t"
              "1920x1080\tProRes 422 HQ\t25\t1000\tA001/A001C001.mov\t800\t2\n"
              "A001C002.wav\tA\t\t\t\tA001\tA001C002.wav\tA001\t\t\t\t\t\t1000\tA001/A001C002.wav\t\t2\n");
    EXPECT_EQ(ale->rowCount, 2);
    EXPECT_EQ(ale->frameRate, 25);
    EXPECT_EQ(ale->videoFormat, "1080");
    EXPECT_EQ(ale->clipsWithoutTimecode, 1);
    EXPECT_EQ(ale->imageSequencesExcluded, 0);
}

TEST(ReportALE, NoRateNoDocument) {
    const auto model = oneReel({reportClip("A001/a.mov", shot(std::nullopt, "01:00:00:00"))});
    EXPECT_FALSE(ReportALE::ale(model, options()));
    const auto rated = oneReel({reportClip("A001/a.mov", shot(25, "01:00:00:00"))});
    EXPECT_FALSE(ReportALE::ale(rated, options(0.0)));
    EXPECT_FALSE(ReportALE::ale(rated, options(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(ReportALE::ale(rated, options()));
    EXPECT_NE(ReportALE::noFrameRateReason().find("Media Composer"), std::string::npos);
}

TEST(ReportALE, EmptyModelHasHeadingColumnsAndNoRows) {
    const auto ale = ReportALE::ale(CameraReportModel{}, options(25.0));
    ASSERT_TRUE(ale);
    EXPECT_EQ(ale->text,
              "Heading\nFIELD_DELIM\tTABS\nVIDEO_FORMAT\tCUSTOM\nAUDIO_FORMAT\t48kHz\nFPS\t25\n\nColumn\n"
              "Name\tTracks\tStart\tEnd\tDuration\tTape\tSource File\n\nData\n");
    EXPECT_EQ(ale->rowCount, 0);
}

TEST(ReportALE, TimecodeCells) {
    const double ntsc30 = 30000.0 / 1001.0;
    const struct {
        ClipMetadata meta;
        double fps;
        const char *start, *end, *duration;
    } cases[] = {
        {shot(25, "01:00:00:00", 2), 25, "01:00:00:00", "01:00:02:00", "00:00:02:00"},
        {shot(25, "01:00:00:00", 0.001), 25, "01:00:00:00", "01:00:00:01", "00:00:00:01"},
        {shot(25, "01:00:00:00"), 25, "01:00:00:00", "", ""},  // no duration, no end
        {shot(ntsc30, "00:00:59;28", 2), ntsc30, "00:00:59;28", "00:01:02;00", "00:00:02:00"},  // labels ;00 and ;01 skipped
        {shot(std::nullopt, "01:00:00;00", 1), 25, "01:00:00:00", "01:00:01:00", "00:00:01:00"},  // non-drop at 25
        {shot(24, "00:00:00:01", 1), 25, "", "", ""},   // not on a whole frame at 25
        {shot(25, "00:00:00:99", 1), 25, "", "", ""},   // unreadable: never copied into the file
        {shot(25, "   ", 1), 25, "", "", ""},           // blanks only: trimmed away
    };
    for (const auto& c : cases) {
        const auto ale = ReportALE::ale(oneReel({reportClip("A001/a.mov", c.meta)}), options(c.fps));
        ASSERT_TRUE(ale);
        EXPECT_EQ(cell(*ale, 0, "Start"), c.start) << *c.meta.startTimecode;
        EXPECT_EQ(cell(*ale, 0, "End"), c.end) << *c.meta.startTimecode;
        EXPECT_EQ(cell(*ale, 0, "Duration"), c.duration) << *c.meta.startTimecode;
    }
}

TEST(ReportALE, ClipsWhoseStartCannotBePlacedAreCounted) {
    const auto model = oneReel({
        reportClip("A001/none.mov", shot(25)),
        reportClip("A001/empty.mov", shot(25, "")),
        reportClip("A001/foreign.mov", shot(24, "00:00:00:01")),
        reportClip("A001/unreadable.mov", shot(25, "00:00:00:30")),
        reportClip("A001/garbage.mov", shot(25, "slate 4")),
        reportClip("A001/downgraded.mov", shot(25, "01:00:00;00")),
        reportClip("A001/fine.mov", shot(25, "01:00:00:00")),
    });
    const auto ale = ReportALE::ale(model, options(25.0));
    ASSERT_TRUE(ale);
    EXPECT_EQ(ale->clipsWithoutTimecode, 2);
    EXPECT_EQ(ale->clipsAtForeignRate, 1);
    EXPECT_EQ(ale->clipsWithUnreadableTimecode, 2);
    EXPECT_EQ(ale->clipsWithDowngradedDropFrame, 1);
    EXPECT_EQ(ale->text.find("slate 4"), std::string::npos);
    EXPECT_EQ(ale->text.find("00:00:00:30"), std::string::npos);
}

TEST(ReportALE, OptionalColumnsOnlyWhenSomeRowHasThem) {
    ReportClip clip = reportClip("A001/a.mov", shot(25));
    const auto plain = ReportALE::table(oneReel({clip}, " \t "), options(), 25);
    EXPECT_EQ(plain.columns, (std::vector<std::string>{"Name", "Tracks", "Start", "End", "Duration", "Tape",
                                                       "Source File", "FPS", "File Size", "Source File Path"}));
    EXPECT_EQ(plain.rows.at(0).at("Tape"), " \t ");  // always set, even when blank

    marlox::test::ScopedTimeZone zone("America/Los_Angeles");
    clip.fileDate = momentFromEpoch(1714532400);  // 2024-05-01 03:00 UTC: the evening before in California
    clip.meta.cameraMake = "  ";
    const auto dated = ReportALE::table(oneReel({clip}), options(), 25);
    EXPECT_EQ(dated.rows.at(0).at("Shoot Date"), "2024-04-30");
    EXPECT_EQ(dated.rows.at(0).at("Camroll"), "A001");
    EXPECT_FALSE(dated.rows.at(0).contains("Manufacturer"));
    clip.meta.creationDate = momentFromEpoch(1714600000);
    EXPECT_EQ(ReportALE::table(oneReel({clip}), options(), 25).rows.at(0).at("Shoot Date"), "2024-05-01");

    ALEOptions byName = options();
    byName.tape = ALEOptions::TapeSource::clipName;
    EXPECT_EQ(ReportALE::table(oneReel({clip}), byName, 25).rows.at(0).at("Tape"), "a.mov");
}

TEST(ReportALE, ExtendedColumns) {
    ClipMetadata full = shot(25);
    full.iso = 800;
    full.exposureIndex = 1280;
    full.whiteBalanceKelvin = 5600;
    full.whiteBalanceTint = -2.5;
    full.shutterAngle = 172.8;
    full.lensMake = "Acme";
    full.lensModel = "ACME Prime 50";
    full.focalLengthMM = 50.001;
    full.aperture = "T2.8";
    full.ndFilter = "0.6";
    full.colorSpace = "S-Gamut3.Cine";
    full.gamma = "S-Log3";
    full.bitDepth = 10;
    full.audioChannels = 4;
    full.scene = "12A";
    full.take = "3";
    full.slate = "45";
    const auto table = ReportALE::table(oneReel({reportClip("A001/a.mov", full)}), options(), 25);
    const std::vector<std::string> extended(table.columns.end() - 16, table.columns.end());
    EXPECT_EQ(extended, (std::vector<std::string>{"ASA", "Exposure Index", "White Point", "Tint", "Shutter", "Lens Type",
                                                  "Focal Length", "Iris", "ND Filter", "Color Space", "Gamma",
                                                  "Bit Depth", "Audio Channels", "Scene", "Take", "Slate"}));
    const auto& row = table.rows.at(0);
    const std::pair<const char*, const char*> cells[] = {
        {"ASA", "800"},         {"Exposure Index", "1280"}, {"White Point", "5600K"},     {"Tint", "-2.50"},
        {"Shutter", "172.80\xC2\xB0"}, {"Lens Type", "ACME Prime 50"}, {"Focal Length", "50 mm"}, {"Bit Depth", "10-bit"},
        {"Audio Channels", "4"},
    };
    for (const auto& [column, value] : cells) EXPECT_EQ(row.at(column), value) << column;

    const auto ale = ReportALE::ale(oneReel({reportClip("A001/a.mov", full)}), options());
    EXPECT_NE(ale->text.find("\t172.80 deg\t"), std::string::npos);

    ClipMetadata isoOnly = shot(25);
    isoOnly.iso = 400;
    isoOnly.shutterSpeed = "1/50";
    isoOnly.scene = " ";
    const auto some = ReportALE::table(oneReel({reportClip("A001/a.mov", isoOnly)}), options(), 25);
    EXPECT_EQ(std::vector<std::string>(some.columns.end() - 2, some.columns.end()),
              (std::vector<std::string>{"ASA", "Shutter"}));
    const auto none = ReportALE::table(oneReel({reportClip("A001/a.mov", full)}), options(std::nullopt, false), 25);
    EXPECT_EQ(std::find(none.columns.begin(), none.columns.end(), "ASA"), none.columns.end());
}

TEST(ReportALE, TracksByKindAndAudio) {
    ClipMetadata withAudio;
    withAudio.audioChannels = 2;
    ClipMetadata silent;
    silent.audioChannels = 0;
    const struct {
        ClipSupport support;
        ClipMetadata meta;
        const char* letters;
    } cases[] = {
        {ClipSupport::avfoundation, withAudio, "VA"}, {ClipSupport::avfoundation, silent, "V"},
        {ClipSupport::braw, withAudio, "VA"},         {ClipSupport::proprietaryRaw, {}, "V"},
        {ClipSupport::unsupported, withAudio, "VA"},  {ClipSupport::dng, withAudio, "V"},
        {ClipSupport::imageSequence, withAudio, "V"}, {ClipSupport::audio, {}, "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportALE::trackLetters(reportClip("A/a", c.meta, c.support)), c.letters);
    // Image sequences are rows like any other clip.
    const auto table = ReportALE::table(oneReel({reportClip("A001/frame_[0001-0100].dpx", {}, ClipSupport::imageSequence)}),
                                        options(), 25);
    EXPECT_EQ(table.rows.at(0).at("Tracks"), "V");
}

TEST(ReportALE, VideoFormatByMostFrequentHeight) {
    const auto format = [](std::vector<std::int64_t> heights) {
        std::vector<ReportClip> clips;
        for (const auto h : heights) {
            ClipMetadata meta;
            meta.height = h;
            clips.push_back(reportClip("A/c.mov", meta));
        }
        return ReportALE::videoFormat(oneReel(clips));
    };
    EXPECT_EQ(format({1080, 2160, 1080, 2160}), "CUSTOM");  // the tie goes to 2160
    EXPECT_EQ(format({1080, 1080, 2160}), "1080");
    EXPECT_EQ(format({1088}), "1080");
    EXPECT_EQ(format({486, 720}), "720");
    EXPECT_EQ(format({486}), "NTSC");
    EXPECT_EQ(format({608}), "PAL");
    EXPECT_EQ(format({0, -1}), "CUSTOM");
    EXPECT_EQ(format({}), "CUSTOM");
}

TEST(ReportALE, Cells) {
    const struct {
        const char *text, *cell;
    } cases[] = {
        {"a\tb", "a b"},
        {"a\nb", "a b"},
        {"a\r\nb", "a b"},       // a CR LF pair is one character
        {"a\r\rb", "a  b"},
        {"180\xC2\xB0", "180 deg"},
        {"  padded  ", "padded"},
        {"\x01x\x1F", "x"},
        {"bad \xFF name", "bad \xFF name"},  // never refused
    };
    for (const auto& c : cases) EXPECT_EQ(ReportALE::aleCell(c.text), c.cell) << c.text;
}

TEST(ReportALE, TapeSourceRawValues) {
    for (const auto tape : {ALEOptions::TapeSource::reel, ALEOptions::TapeSource::clipName})
        EXPECT_EQ(tapeSourceFromRawValue(rawValue(tape)), tape);
    EXPECT_EQ(rawValue(ALEOptions::TapeSource::clipName), "clipName");
    EXPECT_EQ(tapeSourceFromRawValue("Reel"), std::nullopt);
}
