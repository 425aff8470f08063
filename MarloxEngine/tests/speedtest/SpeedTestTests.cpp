#include "media/SpeedTest.h"

#include "media/SpeedTest.h"
#include "speedtest/SpeedTestRun.h"

#include <gtest/gtest.h>

namespace marlox::SpeedTest {
namespace {

using nlohmann::json;

TEST(SpeedTestTests, Words) {
    for (const Completion c : {Completion::completed, Completion::canceled, Completion::failed})
        EXPECT_EQ(completion(rawValue(c)), c);
    EXPECT_EQ(rawValue(Completion::canceled), "canceled");
    for (const char* bad : {"stopped", "Completed", "cancelled", ""}) EXPECT_EQ(completion(bad), std::nullopt) << bad;
    EXPECT_EQ(writeStop("cacheCliffAndTail"), WriteStop::cacheCliffAndTail);
    EXPECT_EQ(writeStop("sizeLimit"), WriteStop::sizeLimit);
    EXPECT_EQ(writeStop("cliff"), std::nullopt);
}

TEST(SpeedTestTests, Lengths) {
    const struct {
        const char* text;
        std::optional<Length> length;
    } cases[] = {
        {R"({"quick": {}})", Length{Length::Kind::quick}},
        {R"({"thorough": {}, "later": 1})", Length{Length::Kind::thorough}},
        {R"({"customBytes": {"_0": 8000000000}})", Length{Length::Kind::customBytes, 8000000000}},
        {R"({"customBytes": {"_0": 8e9}})", Length{Length::Kind::customBytes, 8000000000}},
        {R"({"customSeconds": {"_0": 90}})", Length{Length::Kind::customSeconds, 0, 90}},
        {R"({"customSeconds": {"_0": 1.5}})", Length{Length::Kind::customSeconds, 0, 1.5}},
        {R"({"quick": {}, "thorough": {}})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"later": {}})", std::nullopt},
        {R"({"quick": null})", std::nullopt},
        {R"({"quick": []})", std::nullopt},
        {R"({"customBytes": {}})", std::nullopt},
        {R"({"customBytes": {"_0": 1.5}})", std::nullopt},
        {R"({"customSeconds": {"_0": "90"}})", std::nullopt},
        {R"("quick")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Length::fromJson(json::parse(c.text)), c.length) << c.text;
}

TEST(SpeedTestTests, AStoredRunFeedsTheRecordingFormatVerdicts) {
    // The history's samples and link are the very types a speed-test result carries.
    const auto run = SpeedTestRun::fromJson(json::parse(R"({
        "id": "3F2504E0-4F89-41D3-9A0C-0305E82C3301", "date": "2025-03-07T14:05:09Z", "volumeName": "A002",
        "link": {"kind": "pcie", "pcieGigatransfers": 8, "pcieLanes": 4},
        "capacityBytes": 64000000000, "freeBytesAtStart": 60000000000, "plannedBytes": 8000000000,
        "completion": "completed", "appVersion": "1.0", "formatTableVersion": "1",
        "write": {"bytesMoved": 10, "elapsed": 1, "curve": [{"at": 1, "bytesPerSecond": 10, "cumulativeBytes": 10}]}})"));
    ASSERT_TRUE(run && run->link && run->write);
    Result result;
    result.target.link = run->link;
    result.write = Curve{};
    result.write->samples = run->write->curve;
    EXPECT_EQ(result.target.link->kind, Link::Kind::pcie);
    EXPECT_EQ(result.target.link->pcieLanes, 4);
    EXPECT_EQ(result.write->samples, (std::vector<Sample>{{1, 10, 10}}));
}

}  // namespace
}  // namespace marlox::SpeedTest
