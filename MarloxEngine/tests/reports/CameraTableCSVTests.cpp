#include "reports/CameraTableCSV.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CameraReportFixture.h"
#include "RunTool.h"
#include "TempDir.h"

using namespace marlox;
using marlox::test::oneReel;
using marlox::test::reportClip;
using marlox::test::shot;

namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

const ALEOptions csvOptions{std::nullopt, "48kHz", std::nullopt, ALEOptions::TapeSource::reel, true};

}  // namespace

// Spreadsheet-hostile cells read back by Python's csv module: every cell as the table holds it
// (formulas defused with an apostrophe), lines split at CR LF, nothing after the last line.
TEST(CameraTableCSV, ReadBackByPythonCsv) {
    const auto python = marlox::test::findTool("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";

    ClipMetadata hostile = shot(25, "01:00:00:00", 1);
    hostile.cameraMake = "=HYPERLINK(\"http://x\")";
    hostile.cameraModel = "-5 apples";
    hostile.codec = "Pro,Res\n422";
    hostile.scene = "  12 \"A\"  ";
    hostile.shutterAngle = 180;
    ClipMetadata plain = shot(25, "-1");  // unreadable: counted, never written
    plain.take = "-12";
    const auto model = oneReel({reportClip("A001/A001C001.mov", hostile), reportClip("A001/b\xFF.mov", plain)});

    const auto csv = ReportALE::csv(model, csvOptions);
    EXPECT_EQ(csv.text.find("\r\n\r\n"), std::string::npos);
    EXPECT_FALSE(csv.text.ends_with("\n"));
    EXPECT_EQ(csv.rowCount, 2);
    EXPECT_EQ(csv.clipsWithUnreadableTimecode, 1);

    marlox::test::TempDir dir;
    dir.write("table.csv", csv.text);
    dir.write("read.py",
              "import csv, json, sys\n"
              "with open('table.csv', newline='', encoding='utf-8', errors='surrogateescape') as f:\n"
              "    rows = [[c.encode('utf-8', 'surrogateescape').hex() for c in r] for r in csv.reader(f)]\n"
              "data = open('table.csv', 'rb').read()\n"
              "lines = data.count(b'\\r\\n')\n"
              "print(json.dumps({'rows': rows, 'crlf': lines, 'bare_lf': data.count(b'\\n') - lines}))\n");
    const auto run = marlox::test::runTool({python->string(), "read.py"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto read = nlohmann::json::parse(run.output);
    // Three lines, two line ends; the one bare line feed is inside the quoted codec cell.
    EXPECT_EQ(read["crlf"], 2);
    EXPECT_EQ(read["bare_lf"], 1);
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : read["rows"]) {
        rows.emplace_back();
        for (const auto& hex : row) rows.back().push_back(fromHex(hex.get<std::string>()));
    }
    ASSERT_EQ(rows.size(), 3u);
    const auto& header = rows[0];
    EXPECT_EQ(header, csv.columns);
    const auto at = [&](std::size_t row, const std::string& column) {
        const auto i = std::find(header.begin(), header.end(), column) - header.begin();
        return rows[row].at(static_cast<std::size_t>(i));
    };
    EXPECT_EQ(at(1, "Manufacturer"), "'=HYPERLINK(\"http://x\")");
    EXPECT_EQ(at(1, "Camera Type"), "'-5 apples");
    EXPECT_EQ(at(1, "Video Codec"), "Pro,Res\n422");
    EXPECT_EQ(at(1, "Scene"), "  12 \"A\"  ");       // not trimmed
    EXPECT_EQ(at(1, "Shutter"), "180\xC2\xB0");      // no degree replacement
    EXPECT_EQ(at(1, "Start"), "01:00:00:00");
    EXPECT_EQ(at(1, "End"), "01:00:01:00");
    EXPECT_EQ(at(2, "Take"), "-12");                 // a number stays as it is
    EXPECT_EQ(at(2, "Start"), "");
    // The name that is not UTF-8 comes through byte for byte.
    EXPECT_EQ(rows[2][0], "b\xFF.mov");
}

TEST(CameraTableCSV, WithoutRateStartsAreCopiedAsRecorded) {
    const auto model = oneReel({reportClip("A001/a.mov", shot(std::nullopt, "01:00:00;00", 2)),
                                reportClip("A001/b.mov", shot(std::nullopt, "garbage")),
                                reportClip("A001/c.mov", shot(std::nullopt))});
    const auto csv = ReportALE::csv(model, csvOptions);
    EXPECT_EQ(csv.frameRate, 0);
    EXPECT_EQ(csv.text,
              "Name,Tracks,Start,End,Duration,Tape,Source File,Camroll,File Size,Source File Path\r\n"
              "a.mov,V,01:00:00;00,,,A001,a.mov,A001,1000,A001/a.mov\r\n"
              "b.mov,V,garbage,,,A001,b.mov,A001,1000,A001/b.mov\r\n"
              "c.mov,V,,,,A001,c.mov,A001,1000,A001/c.mov");
    EXPECT_EQ(csv.clipsAtForeignRate, 0);
    EXPECT_EQ(csv.clipsWithUnreadableTimecode, 0);
    EXPECT_EQ(csv.clipsWithoutTimecode, 1);
    EXPECT_EQ(csv.videoFormat, "CUSTOM");
}

TEST(CameraTableCSV, EmptyModelGivesTheHeaderAlone) {
    const auto csv = ReportALE::csv(CameraReportModel{}, csvOptions);
    EXPECT_EQ(csv.text, "Name,Tracks,Start,End,Duration,Tape,Source File");
    EXPECT_EQ(csv.rowCount, 0);
}

TEST(CameraTableCSV, NamedRateAndFormatWin) {
    ALEOptions options = csvOptions;
    options.fps = 50;
    options.videoFormat = "1080";
    const auto csv = ReportALE::csv(oneReel({reportClip("A001/a.mov", shot(25, "10:00:00:00", 1))}), options);
    EXPECT_EQ(csv.frameRate, 50);
    EXPECT_EQ(csv.videoFormat, "1080");
    EXPECT_NE(csv.text.find(",10:00:00:00,10:00:01:00,00:00:01:00,"), std::string::npos);
}
