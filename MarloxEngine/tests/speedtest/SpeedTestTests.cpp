#include "speedtest/SpeedTest.h"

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

TEST(SpeedTestTests, Links) {
    EXPECT_EQ(Link::fromJson(json::parse(R"({"kind": "usb", "bitsPerSecond": 5e9})")),
              (Link{Link::Kind::usb, 5e9, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(Link::fromJson(json::parse(R"({"kind": "pcie", "pcieGigatransfers": 8, "pcieLanes": 2, "hubDepth": null})")),
              (Link{Link::Kind::pcie, std::nullopt, 8.0, 2, std::nullopt}));
    for (const char* bad : {R"({"bitsPerSecond": 5e9})", R"({"kind": "firewire"})", R"({"kind": "usb", "pcieLanes": 1.5})",
                            R"({"kind": "usb", "bitsPerSecond": "fast"})", R"([])"})
        EXPECT_EQ(Link::fromJson(json::parse(bad)), std::nullopt) << bad;
}

TEST(SpeedTestTests, Samples) {
    EXPECT_EQ(Sample::fromJson(json::parse(R"({"at": 0.5, "bytesPerSecond": 0, "cumulativeBytes": 10})")),
              (Sample{0.5, 0, 10}));
    for (const char* bad : {R"({"at": 0.5, "bytesPerSecond": 0})", R"({"at": 0.5, "bytesPerSecond": 0, "cumulativeBytes": 0.5})",
                            R"({"at": null, "bytesPerSecond": 0, "cumulativeBytes": 10})"})
        EXPECT_EQ(Sample::fromJson(json::parse(bad)), std::nullopt) << bad;
}

}  // namespace
}  // namespace marlox::SpeedTest
