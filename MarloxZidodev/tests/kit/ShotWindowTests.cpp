#include "kit/ShotWindow.h"

#include <gtest/gtest.h>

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
