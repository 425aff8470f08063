#include "kit/DialogPieces.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/KitText.h"
#include "kit/Motion.h"
#include "tests/support/Goldens.h"

using namespace marlox;
using namespace marlox::kit;

namespace {
// Reduced motion off and the clock pinned, for as long as a test runs.
struct Moving {
    explicit Moving(double now) {
        setReduceMotion(false);
        pinClock(now);
    }
    ~Moving() {
        setReduceMotion(true);
        pinClock(1'767'225'600.0);
    }
};
constexpr double kReference = 978'307'200;  // 2001-01-01 UTC
}  // namespace

TEST(DialogSpinner, LineWidthAndAngleFromTheClock) {
    EXPECT_DOUBLE_EQ(DialogSpinner(9, Theme::accent).lineWidth(), 1.2);
    EXPECT_DOUBLE_EQ(DialogSpinner(27, Theme::accent).lineWidth(), 3);
    EXPECT_DOUBLE_EQ(DialogSpinner(5, Theme::accent).lineWidth(), 1.2);
    DialogSpinner spinner(27, Theme::accent);
    EXPECT_EQ(spinner.angle(), 0);  // reduced motion: still
    {
        Moving moving(kReference + 900 + 0.45);
        EXPECT_NEAR(spinner.angle(), 180, 1e-3);
        DialogSpinner another(12, Theme::inkMuted);
        EXPECT_NEAR(another.angle(), spinner.angle(), 1e-9);  // every spinner turns in step
        pinClock(kReference + 0.225);
        EXPECT_NEAR(spinner.angle(), 90, 1e-3);
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&spinner)->state().invisible);
}

TEST(DialogSpinner, ThreeQuartersFromTheRightClockwise) {
    DialogSpinner spinner(27, Qt::black);
    const QImage shot = test::grabWidget(spinner);
    // Stroke 3, inset 1.5: the arc passes the right, bottom and left, and leaves the top-right quarter open.
    EXPECT_GT(qAlpha(shot.pixel(25, 13)), 128);  // right
    EXPECT_GT(qAlpha(shot.pixel(13, 25)), 128);  // bottom
    EXPECT_GT(qAlpha(shot.pixel(1, 13)), 128);   // left
    EXPECT_EQ(qAlpha(shot.pixel(21, 5)), 0);     // the open quarter
    EXPECT_GT(qAlpha(shot.pixel(5, 21)), 128);   // bottom-left
}

TEST(SheetHeader, CloseButtonAndEscape) {
    QWidget window;
    int closed = 0;
    auto* header = new SheetHeader(
        QStringLiteral("Verify"), QStringLiteral("A001 · 3 files"), nullptr, [&] { ++closed; }, &window);
    window.resize(500, 60);
    header->resize(500, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(header->closeButton(), nullptr);
    EXPECT_EQ(header->closeButton()->accessibleName(), "Close");
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(header->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(header->titleText()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(header->titleText()->color(), Theme::ink);
    EXPECT_EQ(header->titleText()->x(), 22);
    EXPECT_EQ(header->titleText()->lines(), KitText::Lines::single);
    EXPECT_EQ(header->contextText()->lines(), KitText::Lines::single);
    EXPECT_EQ(header->closeButton()->geometry().right(), 500 - 22 - 1);

    QWidget other;
    auto* plain = new SheetHeader(QStringLiteral("Verify"), std::nullopt, new QLabel(QStringLiteral("accessory")),
                                  nullptr, &other);
    other.resize(500, 60);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(plain->closeButton(), nullptr);
    QTest::keyClick(&other, Qt::Key_Escape);  // nothing to press
    EXPECT_EQ(closed, 2);
}

TEST(SheetHeader, LongContextStaysOnOneLine) {
    SheetHeader header(QStringLiteral("Verify"), QString(QStringLiteral("/media/card/A001/CLIPS/")).repeated(10),
                       nullptr, [] {});
    test::grabWidget(header, QSize(400, 60));
    EXPECT_EQ(header.contextText()->height(), header.contextText()->sizeHint().height());
    EXPECT_LE(header.contextText()->geometry().right(), header.closeButton()->x());
}

TEST(DeterminateBar, FillAndReportedPercent) {
    struct Case {
        double fraction, fill;
        long long percent;
    };
    const Case cases[] = {
        {0.001, 4, 0},  {0, 0, 0},          {-1, 0, 0},    {1.7, 300, 100},
        {0.5, 150, 50}, {0.555, 166.5, 56}, {0.005, 4, 1}, {0.995, 298.5, 100},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DeterminateBar::fillWidth(c.fraction, 300), c.fill) << c.fraction;
        EXPECT_EQ(DeterminateBar::percent(c.fraction), c.percent) << c.fraction;
    }
    DeterminateBar bar(0.555, Theme::statusGreen, 4);
    const QImage shot = test::grabWidget(bar, QSize(300, 4));
    EXPECT_DOUBLE_EQ(bar.shownFillWidth(), 166.5);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), "56 percent");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->childCount(), 0);
    EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(80, 2)), Theme::statusGreen));
    const QImage onStage = test::grabWidget(bar, QSize(300, 4), Theme::stage);
    EXPECT_TRUE(test::near(QColor::fromRgb(onStage.pixel(250, 2)), test::composite(Theme::trackFill, Theme::stage)));
    bar.setFraction(1.7);
    EXPECT_DOUBLE_EQ(bar.shownFillWidth(), 300);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), "100 percent");
}

TEST(RevoradUvadovid, TheWholeRowToggles) {
    auto* label = new QLabel(QStringLiteral("Eject when done"));
    RevoradUvadovid box(false, Theme::accent, label);
    test::grabWidget(box, QSize(300, 20));
    EXPECT_EQ(box.boxRect(), QRectF(0, 1, 15, 15));
    EXPECT_EQ(label->x(), 15 + 9);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Value), "Unchecked");
    QSignalSpy toggled(&box, &QAbstractButton::toggled);
    QTest::mouseClick(label, Qt::LeftButton);  // the label toggles like the box
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(280, 8));  // and so does the empty end of the row
    EXPECT_FALSE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(7, 8));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(toggled.count(), 3);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Value), "Checked");
    // Checked: the box is tinted and the check mark drawn in the tint.
    const QImage shot = test::grabWidget(box, QSize(300, 20), Theme::stage);
    EXPECT_TRUE(test::near(QColor::fromRgb(shot.pixel(7, 1)), Theme::accent, 40));
}

TEST(BusyLine, StillSpinnerWithItsText) {
    BusyLine line(QStringLiteral("Reading the card…"), 12);
    test::grabWidget(line);
    EXPECT_EQ(line.spinner()->angle(), 0);
    EXPECT_EQ(line.text()->text(), "Reading the card…");
    EXPECT_EQ(line.text()->color(), Theme::inkMuted);
    EXPECT_EQ(line.text()->x(), line.spinner()->geometry().right() + 1 + 8);
}
