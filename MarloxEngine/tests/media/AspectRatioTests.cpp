#include "media/AspectRatio.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

TEST(AspectRatioTests, LabelsAndResolutions) {
    struct Case {
        std::int64_t width, height;
        std::optional<std::string> label;
        std::string resolution;
    };
    const Case cases[] = {
        {1920, 1080, "16:9", "1920\u00D71080 (16:9)"},
        {3840, 2160, "16:9", "3840\u00D72160 (16:9)"},
        {4096, 2160, "17:9", "4096\u00D72160 (17:9)"},
        {2048, 858, "2.39:1", "2048\u00D7858 (2.39:1)"},
        {3840, 1600, "2.39:1", "3840\u00D71600 (2.39:1)"},
        {4448, 3096, "1.43:1", "4448\u00D73096 (1.43:1)"},
        {1080, 1920, "9:16", "1080\u00D71920 (9:16)"},
        {1440, 1080, "4:3", "1440\u00D71080 (4:3)"},
        {1000, 1000, "1:1", "1000\u00D71000 (1:1)"},
        {1900, 1000, "17:9", "1900\u00D71000 (17:9)"},
        {3424, 2202, "1.55:1", "3424\u00D72202 (1.55:1)"},
        {2200, 1000, "2.20:1", "2200\u00D71000 (2.20:1)"},
        {1200, 1000, "1.20:1", "1200\u00D71000 (1.20:1)"},
        {3000, 1000, "3.00:1", "3000\u00D71000 (3.00:1)"},
        {1150, 1000, std::nullopt, "1150\u00D71000"},
        {5000, 1000, std::nullopt, "5000\u00D71000"},
        {0, 1080, std::nullopt, "0\u00D71080"},
        {1920, -1, std::nullopt, "1920\u00D7-1"},
        // Exactly halfway between 2.35:1 and 2.39:1: the earlier entry of the table wins.
        {237, 100, "2.35:1", "237\u00D7100 (2.35:1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AspectRatio::label(c.width, c.height), c.label) << c.width << "x" << c.height;
        EXPECT_EQ(AspectRatio::resolution(c.width, c.height), c.resolution);
    }
}

}  // namespace
}  // namespace marlox
