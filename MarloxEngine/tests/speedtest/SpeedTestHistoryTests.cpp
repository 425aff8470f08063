#include "speedtest/SpeedTestHistory.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace marlox {
namespace {

const std::filesystem::path data = std::filesystem::path(MARLOX_TEST_DATA) / "speed-test-history";

std::string fixture(const char* name) { return test::readFile(data / name); }

TEST(SpeedTestHistoryTests, ReadsEveryField) {
    const auto file = SpeedTestHistory::decode(fixture("two-runs.json"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, 1);
    ASSERT_EQ(file->runs.size(), 2u);

    const SpeedTestRun& full = file->runs[0];
    EXPECT_EQ(full.id, "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(epochSeconds(full.date), 1741356309);
    EXPECT_EQ(full.cardKey, "uuid:7C1B-22AF");
    EXPECT_EQ(full.volumeName, "A002");
    EXPECT_EQ(full.readerName, "CFexpress Reader");
    ASSERT_TRUE(full.link);
    EXPECT_EQ(full.link->kind, SpeedTest::Link::Kind::usb);
    EXPECT_EQ(full.link->hubDepth, 1);
    EXPECT_EQ(full.fillPercent, 12.5);
    EXPECT_EQ(full.length, (SpeedTest::Length{SpeedTest::Length::Kind::customBytes, 8000000000}));
    EXPECT_EQ(full.completion, SpeedTest::Completion::completed);
    EXPECT_EQ(full.writeStop, SpeedTest::WriteStop::cacheCliffAndTail);
    ASSERT_TRUE(full.write && full.read);
    EXPECT_EQ(full.write->burst, 1500000000.0);
    EXPECT_EQ(full.write->worstWindow, 580000000.5);
    EXPECT_EQ(full.write->cliffAfterBytes, 4000000000);
    EXPECT_EQ(full.write->passes, std::nullopt);
    ASSERT_EQ(full.write->curve.size(), 2u);
    EXPECT_EQ(full.write->curve[1], (SpeedTest::Sample{1, 1480000000.5, 1490000000}));
    EXPECT_EQ(full.read->sustained, 1640000000.4);
    EXPECT_EQ(full.read->burst, std::nullopt);
    EXPECT_EQ(full.read->passes, 1);
    EXPECT_EQ(full.macModel, "Mac15,6");
    EXPECT_EQ(full.formatTableVersion, "2026-09-30.1");

    // A lower-case id reads in its canonical form; nulls are absent; unknown members are ignored.
    const SpeedTestRun& canceled = file->runs[1];
    EXPECT_EQ(canceled.id, "9B2D6A1C-0E44-4B7E-8C57-1A2B3C4D5E6F");
    EXPECT_EQ(canceled.cardKey, std::nullopt);
    EXPECT_EQ(canceled.completion, SpeedTest::Completion::canceled);
    EXPECT_EQ(canceled.read, std::nullopt);
    ASSERT_TRUE(canceled.write);
    EXPECT_TRUE(canceled.write->curve.empty());
    EXPECT_EQ(canceled.link, std::nullopt);
    EXPECT_EQ(canceled.length, (SpeedTest::Length{SpeedTest::Length::Kind::quick}));
}

TEST(SpeedTestHistoryTests, ARunThatDoesNotReadSpoilsTheFile) {
    const auto valid = nlohmann::json::parse(fixture("two-runs.json"));
    for (const char* key : {"id", "date", "volumeName", "capacityBytes", "freeBytesAtStart", "plannedBytes", "completion",
                            "appVersion", "formatTableVersion"}) {
        auto missing = valid;
        missing["runs"][1].erase(key);
        EXPECT_FALSE(SpeedTestHistory::decode(missing.dump())) << key << " missing";
        auto null = valid;
        null["runs"][1][key] = nullptr;
        EXPECT_FALSE(SpeedTestHistory::decode(null.dump())) << key << " null";
    }
    const struct {
        const char* pointer;
        nlohmann::json value;
    } cases[] = {
        {"/runs/0/id", "3F2504E0-4F89-41D3-9A0C-0305E82C330"},
        {"/runs/0/id", "3F2504E0+4F89-41D3-9A0C-0305E82C3301"},
        {"/runs/0/id", "3F2504E0-4F89-41D3-9A0C-0305E82C330G"},
        {"/runs/0/date", "2025-03-07 14:05:09Z"},
        {"/runs/0/date", "2025-03-07T14:05:09+01:00"},
        {"/runs/0/date", 1741356309},
        {"/runs/0/completion", "stopped"},
        {"/runs/0/writeStop", "cliff"},
        {"/runs/0/cardKey", 7},
        {"/runs/0/capacityBytes", 1.5},
        {"/runs/0/fillPercent", "12.5"},
        {"/runs/0/link/kind", "firewire"},
        {"/runs/0/write/bytesMoved", nullptr},
        {"/runs/0/write/curve", nullptr},
        {"/runs/0/write/curve/0/at", "0.5"},
        {"/runs/0/write/worstWindow", "fast"},
        {"/runs/0/read/passes", 1.5},
        {"/runs/0/read", nlohmann::json::array()},
        {"/runs", nlohmann::json::object()},
        {"/version", 1.5},
    };
    for (const auto& c : cases) {
        auto bad = valid;
        bad[nlohmann::json::json_pointer(c.pointer)] = c.value;
        EXPECT_FALSE(SpeedTestHistory::decode(bad.dump())) << c.pointer << " = " << c.value.dump();
    }
}

TEST(SpeedTestHistoryTests, MalformedFilesLoadAsAnEmptyHistory) {
    for (const char* name : {"truncated.json", "fractional-date.json", "length-two-cases.json"}) {
        EXPECT_FALSE(SpeedTestHistory::decode(fixture(name))) << name;
        EXPECT_EQ(SpeedTestHistory::load(data / name), SpeedTestHistoryFile{}) << name;
    }
    std::string deep = "{\"version\": 1, \"runs\": [], \"later\": " + std::string(40, '[') + std::string(40, ']') + "}";
    EXPECT_FALSE(SpeedTestHistory::decode(deep));
    EXPECT_TRUE(SpeedTestHistory::decode("{\"version\": 1, \"runs\": [], \"later\": [[[]]]}"));

    test::TempDir dir;
    EXPECT_EQ(SpeedTestHistory::load(dir / "missing.json"), SpeedTestHistoryFile{});
    const auto path = SpeedTestHistory::defaultPath(dir.path());
    EXPECT_EQ(path, dir / "speed-test-history.json");
    std::filesystem::copy_file(data / "two-runs.json", path);
    EXPECT_EQ(SpeedTestHistory::load(path).runs.size(), 2u);
}

}  // namespace
}  // namespace marlox
