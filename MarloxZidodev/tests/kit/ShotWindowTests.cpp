#include "kit/ShotWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marlox::kit {
namespace {

TEST(ShotWindowLines, AUsageErrorNamesTheModeAndItsUsageLine) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShotWindow::usageFailure("verify-shot", "--verify-shot <out.png> [width] [height]"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "verify-shot: usage: --verify-shot <out.png> [width] [height]\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShotWindow::fail("verify-shot", "no bitmap for the view"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "verify-shot: no bitmap for the view\n");
}

}  // namespace
}  // namespace marlox::kit

namespace marlox::kit {
namespace {

TEST(ShotWindowSizes, PositionalAndNumericRules) {
    const ShotWindow::Size defaults{980, 640};
    struct Case {
        std::vector<std::string> arguments;
        ShotWindow::Size positional, numeric;
    };
    const Case cases[] = {
        {{"o.png"}, {980, 640}, {980, 640}},
        {{"o.png", "500"}, {500, 640}, {500, 640}},
        {{"o.png", "x", "500"}, {980, 500}, {500, 640}},
        {{"o.png", "abc", "600"}, {980, 600}, {600, 640}},
        {{"o.png", "state", "500", "word", "300"}, {980, 500}, {500, 300}},
        {{"o.png", "1240.7", "1.2e3"}, {1240.7, 1200}, {1240.7, 1200}},
        {{"o.png", " 500", "500px"}, {980, 640}, {980, 640}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShotWindow::positionalSize(c.arguments, defaults), c.positional) << c.arguments.back();
        EXPECT_EQ(ShotWindow::numericSize(c.arguments, defaults), c.numeric) << c.arguments.back();
    }
    for (const ShotWindow::Size size : {ShotWindow::Size{0, 10}, {-1, 10}, {10, std::nan("")}, {10, HUGE_VAL}, {20000, 10}})
        EXPECT_FALSE(ShotWindow::drawable(size)) << size.width << "×" << size.height;
    EXPECT_TRUE(ShotWindow::drawable({1240.7, 820}));
    EXPECT_EQ(ShotWindow::successLine("m", "/o.png", {1240.7, 820.9}, 1240, 820, "d"), "m: wrote /o.png (1240×820, 1240×820 px) — d");
}

}  // namespace
}  // namespace marlox::kit
