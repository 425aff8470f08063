#include "disks/NearFullStrip.h"

#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "kit/Theme.h"
#include "transfers/TransfersPieces.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::disksui;

// The drive exactly on the 90 % line is no warning; only the one above it warns, on both cards.
TEST(NearFullStrip, OnlyTheDriveAboveTheLineWarnsOnBothCards) {
    ScreensFixture f;
    f.makeScreens();
    NearFullStrip strip(*f.context);
    ASSERT_EQ(NearFullStrip::samples().size(), 3u);
    const bool warns[] = {false, false, true};
    const double shares[] = {0.588, 0.9, 0.94};
    for (std::size_t i = 0; i < 3; ++i) {
        const Volume& v = NearFullStrip::samples()[i].volume;
        EXPECT_EQ(v.freeBytes + v.usedBytes, v.totalBytes);
        EXPECT_NEAR(static_cast<double>(v.usedBytes) / static_cast<double>(v.totalBytes), shares[i], 0.0005);
        const QColor expected = warns[i] ? kit::Theme::tungsten : kit::Theme::inkMuted;
        EXPECT_EQ(strip.gridCards()[i]->freeText()->color(), expected) << v.name;
        EXPECT_EQ(strip.routedCards()[i]->freeText()->color(), expected) << v.name;
        EXPECT_EQ(strip.gridCards()[i]->volume().path, v.path);
    }
    strip.resize(1240, 820);
    strip.show();
    QCoreApplication::processEvents();
    // Cards keep their own widths, never the captions'.
    EXPECT_EQ(strip.gridCards()[0]->width(), 220);
    EXPECT_EQ(strip.routedCards()[0]->width(), 205);
    EXPECT_LT(strip.gridCards()[0]->y(), strip.gridCards()[1]->y());
    EXPECT_LT(strip.gridCards()[1]->y(), strip.gridCards()[2]->y());
}

}  // namespace
}  // namespace marlox::test
