#include "speedtest/SpeedTestPlan.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "TempDir.h"
#include "speedtest/SpeedTestChartAxes.h"
#include "speedtest/SpeedTestHistory.h"
#include "speedtest/ZidodevEstimate.h"

namespace marlox {
namespace {

using namespace SpeedTest;

TEST(SpeedTestPlan, PlansFromFreeSpace) {
    EXPECT_EQ(plan(Length::quick(), 1'999'999'999), std::nullopt);
    for (const Length& l : {Length::quick(), Length::thorough(), Length::customBytes(5), Length::customSeconds(90)})
        EXPECT_EQ(plan(l, 2'000'000'000)->bytesPerDirection, 998'244'352);
    EXPECT_EQ(plan(Length::quick(), 101'000'000'000)->bytesPerDirection, 49'996'103'680);
    const Plan thorough = *plan(Length::thorough(), 201'000'000'000);
    EXPECT_EQ(thorough.bytesPerDirection, 63'996'690'432);
    EXPECT_EQ(thorough.readBytesCap, 64'000'000'000);
    const Plan small = *plan(Length::customBytes(500'000'000), 900'000'000'000);
    EXPECT_EQ(small.bytesPerDirection, 998'244'352);
    EXPECT_EQ(small.length, Length::customBytes(500'000'000));
    EXPECT_EQ(plan(Length::customSeconds(5), 1e12)->writeSecondsCap, 15);
    EXPECT_EQ(plan(Length::customSeconds(5), 1e12)->readSecondsCap, 20);
    EXPECT_EQ(plan(Length::customSeconds(3600), 1e12)->readSecondsCap, 1800);
    EXPECT_EQ(plan(Length::customSeconds(INFINITY), 1e12)->length, Length::customSeconds(15));
}

TEST(SpeedTestPlan, TypedLengths) {
    const std::pair<const char*, std::optional<Length>> cases[] = {
        {"90 s", Length::customSeconds(90)},  {"90s", Length::customSeconds(90)},
        {"1.5 min", Length::customSeconds(90)}, {"2 MIN", Length::customSeconds(120)},
        {"10 сек", Length::customSeconds(10)}, {"3 хв", Length::customSeconds(180)},
        {"8 GB", Length::customBytes(8'000'000'000)}, {"8gb", Length::customBytes(8'000'000'000)},
        {"90", std::nullopt}, {"0 s", std::nullopt}, {"-5 s", std::nullopt}, {"1,5 min", std::nullopt},
        {"2 h", std::nullopt}, {"", std::nullopt}};
    for (const auto& [text, length] : cases) EXPECT_EQ(parseCustomLength(text), length) << text;
}

TEST(SpeedTestPlan, StopRules) {
    const Plan quick = *plan(Length::quick(), 1e12);
    std::vector<Sample> samples{{1, 900e6, 1}, {4, 100e6, 2}, {4.5, 100e6, 3}, {5, 100e6, 4}};
    EXPECT_EQ(writeStop(samples, 18.9, 5'000'000'000, quick), std::nullopt);
    EXPECT_EQ(writeStop(samples, 19, 5'000'000'000, quick), WriteStop::cacheCliffAndTail);
    EXPECT_EQ(writeStop(samples, 19, 3'999'999'999, quick), std::nullopt);
    const Plan twoGB = *plan(Length::quick(), 5'000'000'000);
    EXPECT_EQ(writeStop(samples, 30, 1'000'000'000, twoGB), std::nullopt);
    EXPECT_FALSE(readShouldStop(8, 1, true, quick));
    EXPECT_TRUE(readShouldStop(20, 1, true, quick));
    EXPECT_DOUBLE_EQ(estimatedSecondsLeft(Direction::write, 10, 0, 0, std::nullopt, quick, {}), 110);
}

TEST(SpeedTestPlan, ChartAxes) {
    const ChartAxes floor = chartAxes({}, std::nullopt, 4, 4);
    EXPECT_EQ(floor.maxRate, 100e6);
    ASSERT_EQ(floor.rateTicks.size(), 3u);
    EXPECT_EQ(floor.rateTicks[1].label, "50");
    EXPECT_EQ(floor.maxBytes, 1'000'000'000);
    ASSERT_EQ(floor.byteTicks.size(), 3u);
    EXPECT_EQ(floor.byteTicks[1].label, "0.5 GB");
    Curve c;
    c.samples = {{1, 312e6, 1}};
    c.bytesMoved = 2'600'000'000;
    const ChartAxes a = chartAxes({c}, std::nullopt, 4, 4);
    EXPECT_EQ(a.maxRate, 400e6);
    EXPECT_EQ(a.maxBytes, 3'000'000'000);
    EXPECT_EQ(a.byteTicks.back().label, "3 GB");
    EXPECT_EQ(chartAxes({}, 300e6, 4, 4).maxRate, 300e6);
    const std::pair<double, double> steps[] = {{0, 1}, {1, 1}, {2, 2}, {3, 5}, {7, 10}, {10, 10}, {0.3, 0.5}};
    for (const auto& [in, out] : steps) EXPECT_DOUBLE_EQ(niceStep(in), out) << in;
}

TEST(SpeedTestPlan, OffloadEstimate) {
    EXPECT_EQ(ZidodevEstimate::make(0, 200e6, "RAID", 100e6, 400e6, CopyMode::pro), std::nullopt);
    EXPECT_EQ(ZidodevEstimate::make(100, NAN, "RAID", 100e6, 400e6, CopyMode::pro), std::nullopt);
    const auto pro = ZidodevEstimate::make(100'000'000'000, 200e6, "RAID", 100e6, 400e6, CopyMode::pro);
    EXPECT_EQ(pro->totalSeconds, 1250);
    EXPECT_TRUE(ZidodevEstimate::make(100, 200e6, "RAID", 100e6, std::nullopt, CopyMode::pro)->missing);
    EXPECT_TRUE(ZidodevEstimate::make(100, 200e6, "RAID", 100e6, std::nullopt, CopyMode::verified)->totalSeconds);
    EXPECT_EQ(ZidodevEstimate::make(1000, 200, "RAID", 400, std::nullopt, CopyMode::source)->totalSeconds, 5);
}

TEST(SpeedTestHistory, AppendsPrivatelyAndKeepsAnUnreadableFileAside) {
    test::TempDir dir;
    const auto path = dir.path() / "support" / "speed-test-history.json";
    SpeedTest::Result result;
    result.target.volumeName = "A001";
    result.finishedAt = momentFromEpoch(1'700'000'000.7);
    const SpeedTestRun run = SpeedTestRun::of(result, "3f2504e0-4f89-41d3-9a0c-0305e82c3301", std::nullopt, "1.0", std::nullopt);
    EXPECT_EQ(run.id, "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(SpeedTestHistory::append(run, path), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto loaded = SpeedTestHistory::load(path);
    ASSERT_EQ(loaded.runs.size(), 1u);
    EXPECT_EQ(loaded.runs[0], run);
    EXPECT_EQ(SpeedTestHistory::append(run, path), std::nullopt);
    EXPECT_EQ(SpeedTestHistory::load(path).runs.size(), 1u);  // the same id replaces

    // One run without its version makes the whole file unreadable: kept aside, a new one started.
    std::ofstream(path) << R"({"version": 1, "runs": [{"id": "x"}]})";
    const auto notice = SpeedTestHistory::append(run, path);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("could not be read. It was kept, unchanged, as"), std::string::npos);
    EXPECT_EQ(SpeedTestHistory::load(path).runs.size(), 1u);
    int asides = 0;
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
        asides += e.path().filename().string().find(".unreadable-") != std::string::npos;
    EXPECT_EQ(asides, 1);
}

TEST(SpeedTestHistory, ThinsCurvesAndReadsTheModelName) {
    std::vector<Sample> samples;
    for (int i = 0; i < 121; ++i) samples.push_back({i * 0.5, 1, i});
    const auto thinned = SpeedTestHistory::downsample(samples, 120);
    ASSERT_EQ(thinned.size(), 120u);
    EXPECT_EQ(thinned.front(), samples.front());
    EXPECT_EQ(thinned.back(), samples.back());
    EXPECT_EQ(SpeedTestHistory::downsample(samples, 1), samples);

    test::TempDir sys;
    EXPECT_EQ(SpeedTestHistory::macModel(sys.path()), std::nullopt);
    std::filesystem::create_directories(sys.path() / "class/dmi/id");
    std::ofstream(sys.path() / "class/dmi/id/product_name") << "  \n";
    EXPECT_EQ(SpeedTestHistory::macModel(sys.path()), std::nullopt);
    std::ofstream(sys.path() / "class/dmi/id/product_name") << "ThinkPad X1\n";
    EXPECT_EQ(SpeedTestHistory::macModel(sys.path()), "ThinkPad X1");
}

}  // namespace
}  // namespace marlox
