#include "kit/MarloxMark.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include "kit/Motion.h"
#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox;
using namespace marlox::kit;

TEST(MarloxMark, BreathingPhase) {
    EXPECT_NEAR(MarloxMark::phase(0), 0, 1e-12);
    EXPECT_NEAR(MarloxMark::phase(1.6), 1, 1e-12);
    EXPECT_NEAR(MarloxMark::phase(3.2), 0, 1e-12);
    EXPECT_NEAR(MarloxMark::phase(0.8), 0.5, 1e-12);
    // At full breath bar A has risen 2 units (to 16) and bar B sunk 2.5 (to 20.5); at a fitted
    // size of 72 × 64 one unit is one point and the design box starts at (14, 16).
    const auto rest = MarloxMark::bars(QSizeF(72, 64), 0), breath = MarloxMark::bars(QSizeF(72, 64), 1);
    EXPECT_NEAR(rest[0].boundingRect().top(), 2, 1e-9);
    EXPECT_NEAR(breath[0].boundingRect().top(), 0, 1e-9);
    EXPECT_NEAR(rest[1].boundingRect().top(), 2, 1e-9);
    EXPECT_NEAR(breath[1].boundingRect().top(), 4.5, 1e-9);
    // Leaning right: the bottom of a bar lies further left than its top.
    const QPainterPath a = rest[0];
    const QRectF box = a.boundingRect();
    EXPECT_GT(box.width(), 38 + 5);
    EXPECT_TRUE(a.contains(QPointF(box.left() + 1, box.bottom() - 12)));
    EXPECT_FALSE(a.contains(QPointF(box.left() + 1, box.top() + 12)));
}

TEST(MarloxMark, StillWithReducedMotionAndHidden) {
    MarloxMark mark(40, std::nullopt, true);
    test::grabWidget(mark);
    pinClock(1'767'225'600.0 + 1.6);
    EXPECT_EQ(mark.currentPhase(), 0);  // reduced motion
    setReduceMotion(false);
    EXPECT_NEAR(mark.currentPhase(), 1, 1e-9);  // 1.6 s after it first appeared
    setReduceMotion(true);
    pinClock(1'767'225'600.0);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&mark)->state().invisible);
}

TEST(MarloxMark, InksCompareByBothColours) {
    EXPECT_EQ(MarloxMark::defaultInk(), (MarloxMark::Ink{QColor(Qt::white), Theme::accent}));
    EXPECT_NE(MarloxMark::defaultInk(), (MarloxMark::Ink{QColor(Qt::white), Theme::statusRed}));
    EXPECT_NE(MarloxMark::defaultInk(), (MarloxMark::Ink{Theme::ink, Theme::accent}));
    MarloxMark mark(64);
    const QImage shot = test::grabWidget(mark);
    // The accent bar sits right of centre, the light one left of it.
    EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(45, 32)), Theme::accent));
    EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(22, 32)), Qt::white));
}
