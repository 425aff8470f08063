#include "cardcheck/CardCheckLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cardcheck/CardCheckPattern.h"

namespace marlox::CardCheck {
namespace {

TEST(CardCheckLayoutTests, PlansBlocksBeyondTheReserve) {
    const struct {
        std::int64_t free, blockSize, perFile;
        Layout expected;
    } cases[] = {
        {256'000'000 + 8'011'775, defaultBlockSize, defaultBlocksPerFile, {defaultBlockSize, 125, 0}},
        {256'000'000 + 8'011'776, defaultBlockSize, defaultBlocksPerFile, {defaultBlockSize, 125, 1}},
        {256'000'000 + 100, 10, 4, {32, 4, 3}},
        {256'000'000 + (std::int64_t(1) << 32), std::int64_t(1) << 31, 125, {std::int64_t(1) << 31, 1, 2}},
        {256'000'000 + std::int64_t(8'011'776) * 1000, defaultBlockSize, 1000, {defaultBlockSize, 536, 1000}},
        {100, defaultBlockSize, 125, {defaultBlockSize, 125, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout(c.free, c.blockSize, c.perFile, scratchReserveBytes), c.expected) << c.free;
    EXPECT_EQ(Layout({defaultBlockSize, 125, 1}).fileBytes(), 1'001'472'000);
}

TEST(CardCheckLayoutTests, PlacesBlocksInFiles) {
    const Layout l = Layout::make(64, 3, 7);
    EXPECT_EQ(l.fileCount(), 3);
    EXPECT_EQ(l.testSpaceBytes(), 448);
    EXPECT_EQ(l.file(4), 1);
    EXPECT_EQ(l.offsetInFile(4), 64);
    EXPECT_EQ(l.blocksInFile(2), std::make_pair(std::int64_t(6), std::int64_t(7)));
    EXPECT_EQ(l.blocksInFile(3), std::make_pair(std::int64_t(7), std::int64_t(7)));
    EXPECT_EQ(Layout::make(1, 0, -5), (Layout{32, 1, 0}));
    EXPECT_EQ((Layout::fromJson(Layout{1, 0, 3}.toJson())), (Layout{1, 0, 3}));
    EXPECT_EQ((Layout{1, 2, 3}.toJson().dump()), R"({"blockSize":1,"blocksPerFile":2,"blockCount":3})");
}

TEST(CardCheckLayoutTests, CheckBacks) {
    EXPECT_EQ(checkBackInterval(199'999'999'999), 4'000'000'000);
    EXPECT_EQ(checkBackInterval(1'000'000'000'000), 20'000'000'000);
    EXPECT_EQ(checkBackBytes(Layout::make(100, 10, 10), 1, 50), 0);  // one file
    // Four files of 1000 bytes, a check-back every two files, 50 bytes probed per file: after
    // file 2 (two files probed) only, since j stays below the file count.
    EXPECT_EQ(checkBackBytes(Layout::make(100, 10, 40), 2000, 50), 2 * 50);
    EXPECT_EQ(checkBackBytes(Layout::make(100, 10, 40), 1, 500), (1 + 2 + 3) * 100);
    EXPECT_EQ(checkBackBytes(Layout::make(100, 10, 40), 0, 50), 0);
}

TEST(CardCheckLayoutTests, ProjectsDurations) {
    const Layout l = Layout::make(1000, 10, 100);
    EXPECT_EQ(projectedSeconds(l, 1'000'000, 100, 200), 100'000.0 / 100 + 100'000.0 / 200);
    EXPECT_EQ(projectedSeconds(l, 1'000'000, std::nullopt, 200), std::nullopt);
    EXPECT_EQ(projectedSeconds(l, 1'000'000, 0, 200), std::nullopt);
    EXPECT_EQ(projectedSeconds(Layout::make(1000, 10, 0), 1'000'000, 1, 1), std::nullopt);
}

TEST(CardCheckLayoutTests, EstimateModelFollowsSlowdownsFast) {
    EstimateModel m;
    for (const double s : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) m.observeWrite(100, s);
    m.observeWrite(0, 1);
    EXPECT_EQ(m, EstimateModel{});
    m.observeWrite(100, 1);
    EXPECT_EQ(m.writeRate, 100);
    m.observeWrite(50, 1);
    EXPECT_DOUBLE_EQ(*m.writeRate, 100 + (50 - 100) * 0.6);
    m.observeWrite(200, 1);
    EXPECT_DOUBLE_EQ(*m.writeRate, 70 + (200 - 70) * 0.2);
    EXPECT_DOUBLE_EQ(*m.averageWriteRate(), 350.0 / 3);
    EXPECT_EQ(m.averageReadRate(), std::nullopt);

    EstimateModel readOnly;
    readOnly.readRate = 50;
    EXPECT_EQ(readOnly.projectedSeconds(100, 50), 100.0 / 50 + 50.0 / 50);
    EXPECT_EQ(EstimateModel{}.projectedSeconds(1, 1), std::nullopt);
    EXPECT_EQ(readOnly.projectedSeconds(-5, -5), 0.0);
}

}  // namespace
}  // namespace marlox::CardCheck
