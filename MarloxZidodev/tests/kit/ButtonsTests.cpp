#include "kit/Buttons.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/Motion.h"
#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox;
using namespace marlox::kit;

namespace {
void enter(QWidget& w) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&w, &event);
}
void leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}
}  // namespace

TEST(Buttons, SizesFollowTheTitleAndTheStyle) {
    PrimaryButton primary(QStringLiteral("Start"));
    GlassButton glass(QStringLiteral("Start"));
    EXPECT_EQ(primary.sizeHint().height(), 33);
    EXPECT_EQ(glass.sizeHint().height(), 30);
    EXPECT_EQ(primary.sizeHint().width(),
              static_cast<int>(std::ceil(QFontMetricsF(primary.font()).horizontalAdvance("Start") + 36)));
    EXPECT_EQ(glass.sizeHint().width(),
              static_cast<int>(std::ceil(QFontMetricsF(glass.font()).horizontalAdvance("Start") + 32)));
    EXPECT_EQ(primary.font().weight(), QFont::DemiBold);
    EXPECT_EQ(glass.font().weight(), QFont::Normal);
    EXPECT_EQ(primary.palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(glass.palette().color(QPalette::ButtonText), Theme::inkDim);
    PrimaryButton tall(QStringLiteral("Go"), {40, 16, 12, 24});
    EXPECT_EQ(tall.sizeHint().height(), 40);
    EXPECT_EQ(primary.accessibleName().isEmpty() ? primary.text() : primary.accessibleName(), "Start");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&primary)->text(QAccessible::Name), "Start");
}

TEST(Buttons, HoverAndDisabledOpacity) {
    PrimaryButton primary(QStringLiteral("Start"));
    GlassButton glass(QStringLiteral("Cancel"));
    test::grabWidget(primary);
    EXPECT_EQ(primary.opacity(), 1.0);
    enter(primary);
    enter(glass);
    EXPECT_EQ(primary.opacity(), 0.92);
    EXPECT_EQ(glass.opacity(), 0.85);
    leave(primary);
    EXPECT_EQ(primary.opacity(), 1.0);

    // Disabled: 0.45 whatever the pointer does; enabled under a resting pointer: not hovered until
    // the pointer leaves and comes back.
    primary.setEnabled(false);
    EXPECT_EQ(primary.opacity(), 0.45);
    enter(primary);
    EXPECT_EQ(primary.opacity(), 0.45);
    EXPECT_FALSE(primary.hovering());
    primary.setEnabled(true);
    EXPECT_EQ(primary.opacity(), 1.0);
    leave(primary);
    enter(primary);
    EXPECT_EQ(primary.opacity(), 0.92);
}

TEST(Buttons, ClicksRunTheActionOnlyWhenEnabled) {
    PrimaryButton primary(QStringLiteral("Start"));
    test::grabWidget(primary);
    QSignalSpy clicked(&primary, &QAbstractButton::clicked);
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    primary.setEnabled(false);
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Buttons, SurfacesInThePalette) {
    PrimaryButton primary(QStringLiteral("Start"));
    const QImage shot = test::grabWidget(primary);
    // Away from the title and the corners the surface is the accent.
    EXPECT_TRUE(test::near(QColor::fromRgba(shot.pixel(6, shot.height() / 2)), Theme::accent));
    GlassButton glass(QStringLiteral("Cancel"));
    const QImage glassShot = test::grabWidget(glass, {}, Theme::stage);
    EXPECT_TRUE(test::near(QColor::fromRgb(glassShot.pixel(6, glassShot.height() / 2)),
                           test::composite(Theme::panelFill, Theme::stage)));
    EXPECT_TRUE(test::near(QColor::fromRgb(glassShot.pixel(glassShot.width() / 2, 0)),
                           test::composite(Theme::panelStroke, test::composite(Theme::panelFill, Theme::stage)), 4));
}

namespace {
// The first and last columns with ink on them (alpha above half), or {-1, -1}.
std::pair<int, int> inkColumns(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}
int maxAlpha(const QImage& image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}
}  // namespace

// The two shapes the screens use: a bare link (text at the leading edge, a glyph before it) and a
// pill (a surface of fixed height, the text centred in it).
TEST(TextAction, SizesFromTextGlyphAndPadding) {
    const QFont font = QFont(QStringLiteral("DejaVu Sans"), 12);
    const double advance = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Start over"));
    const double line = QFontMetricsF(font).height();
    TextAction link(QStringLiteral("Start over"), font, Theme::ink, {.padding = {0, 1, 2, 1}});
    EXPECT_EQ(link.sizeHint(), QSize(static_cast<int>(std::ceil(advance + 2)), static_cast<int>(std::ceil(line + 2))));
    TextAction withGlyph(QStringLiteral("Start over"), font, Theme::ink, {.glyph = Glyph::file});
    EXPECT_EQ(withGlyph.sizeHint().width(), static_cast<int>(std::ceil(advance + font.pointSizeF() + 5)));
    // Fitted to the line: a line height of room and a 6-point gap, the drawing itself 0.9 of the line.
    TextAction filled(QStringLiteral("Start over"), font, Theme::ink,
                      {.padding = {16, 9, 16, 9}, .glyph = Glyph::file, .glyphFit = GlyphFit::lineHeight});
    EXPECT_EQ(filled.sizeHint(),
              QSize(static_cast<int>(std::ceil(advance + line + 6)) + 32, static_cast<int>(std::ceil(line)) + 18));
    TextAction pill(QStringLiteral("Start over"), font, Theme::ink,
                    {.surface = {8, Theme::accent}, .padding = {11, 0, 11, 0}, .height = 26, .centred = true});
    EXPECT_EQ(pill.sizeHint(), QSize(static_cast<int>(std::ceil(advance + 22)), 26));
    EXPECT_EQ(pill.minimumSizeHint(), pill.sizeHint());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&pill)->text(QAccessible::Name), "Start over");
}

TEST(TextAction, PaintsTextGlyphAndSurface) {
    const QFont font = QFont(QStringLiteral("DejaVu Sans"), 12);
    TextAction link(QStringLiteral("Go"), font, Qt::white);
    const QImage linkShot = test::grabWidget(link, {80, 20});
    EXPECT_LE(inkColumns(linkShot).first, 2);  // at the leading edge, however wide it is laid out
    EXPECT_LT(inkColumns(linkShot).second, 30);

    TextAction withGlyph(QStringLiteral("Go"), font, Qt::white, {.glyph = Glyph::file});
    const QImage glyphShot = test::grabWidget(withGlyph);
    const QImage plainShot = test::grabWidget(link);
    // The glyph takes the font's size and a 5-point gap; the text follows it.
    EXPECT_LE(inkColumns(glyphShot).first, 4);
    EXPECT_EQ(glyphShot.width() - plainShot.width(), static_cast<int>(std::ceil(font.pointSizeF() + 5)));
    // Fitted to the line, the text starts 0.9 of a line and 6 points after the drawing's edge.
    TextAction fitted(QStringLiteral("Go"), font, Qt::white, {.glyph = Glyph::file, .glyphFit = GlyphFit::lineHeight});
    const QImage fittedShot = test::grabWidget(fitted);
    const double line = QFontMetricsF(font).height();
    EXPECT_NEAR(inkColumns(fittedShot).second - inkColumns(plainShot).second, line * 0.9 + 6, 1.5);

    TextAction pill(QStringLiteral("Go"), font, Qt::white,
                    {.surface = {6, Theme::accent}, .padding = {20, 0, 20, 0}, .height = 26, .centred = true});
    const QImage pillShot = test::grabWidget(pill, {100, 26});
    EXPECT_TRUE(test::near(QColor::fromRgba(pillShot.pixel(8, 13)), Theme::accent));
    // Centred: as much surface before the text as after it.
    int first = -1, last = -1;
    for (int x = 0; x < pillShot.width(); ++x)
        for (int y = 0; y < pillShot.height(); ++y)
            if (QColor::fromRgba(pillShot.pixel(x, y)).lightness() > 200) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(first, pillShot.width() - 1 - last, 2);

    TextAction underlined(QStringLiteral("Go"), font, Qt::white, {.underline = true});
    EXPECT_NE(test::grabWidget(underlined), plainShot);
    link.setEnabled(false);
    EXPECT_NEAR(maxAlpha(test::grabWidget(link)), 0.45 * maxAlpha(plainShot), 3);
}

TEST(TextAction, ClicksOnlyWhenEnabled) {
    TextAction link(QStringLiteral("Clear"), QFont(QStringLiteral("DejaVu Sans"), 11), Theme::ink);
    test::grabWidget(link);
    QSignalSpy clicked(&link, &QAbstractButton::clicked);
    QTest::mouseClick(&link, Qt::LeftButton);
    link.setEnabled(false);
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(RadedidOvivir, TrackKnobAndValue) {
    RadedidOvivir standard(false);
    RadedidOvivir destructive(false, RadedidOvivirRole::destructive);
    EXPECT_EQ(standard.sizeHint(), QSize(38, 22));
    const QImage offStandard = test::grabWidget(standard), offDestructive = test::grabWidget(destructive);
    EXPECT_EQ(offStandard, offDestructive);  // off, the two roles look alike
    EXPECT_EQ(standard.trackColor(), Theme::panelStroke);
    EXPECT_EQ(standard.knobColor(), Theme::inkMuted);
    EXPECT_EQ(standard.knobRect(), QRectF(3, 3, 16, 16));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&standard)->text(QAccessible::Value), "Off");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&standard)->role(), QAccessible::Button);

    QSignalSpy toggled(&standard, &QAbstractButton::toggled);
    QTest::mouseClick(&standard, Qt::LeftButton, {}, QPoint(5, 5));  // anywhere on the capsule
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(standard.isChecked());
    EXPECT_EQ(standard.knobPosition(), 1.0);  // reduced motion: no animation
    EXPECT_EQ(standard.trackColor(), Theme::accent);
    EXPECT_EQ(standard.knobColor(), QColor(Qt::white));
    EXPECT_EQ(standard.knobRect(), QRectF(19, 3, 16, 16));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&standard)->text(QAccessible::Value), "On");
    destructive.setChecked(true);
    EXPECT_EQ(destructive.trackColor(), Theme::statusRed);
    const QImage on = test::grabWidget(destructive);
    EXPECT_TRUE(test::near(QColor::fromRgba(on.pixel(6, 11)), Theme::statusRed));
}

// Screens show the model's state with signals blocked, so that showing it is not taken for a click.
TEST(RadedidOvivir, AQuietChangeStillMovesTheKnobAndTheSpokenValue) {
    RadedidOvivir quiet(false);
    test::grabWidget(quiet);
    {
        const QSignalBlocker blocked(quiet);
        quiet.setChecked(true);
    }
    EXPECT_EQ(quiet.knobPosition(), 1.0);
    EXPECT_EQ(quiet.knobRect(), QRectF(19, 3, 16, 16));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&quiet)->text(QAccessible::Value), "On");
}

TEST(RadedidOvivir, KnobStartsAtTheLeadingEndInRightToLeft) {
    RadedidOvivir rtl(false);
    rtl.setLayoutDirection(Qt::RightToLeft);
    test::grabWidget(rtl);
    EXPECT_EQ(rtl.knobRect(), QRectF(19, 3, 16, 16));
    rtl.setChecked(true);
    EXPECT_EQ(rtl.knobRect(), QRectF(3, 3, 16, 16));
}

TEST(RadedidOvivir, AnimatesWithoutReducedMotion) {
    setReduceMotion(false);
    RadedidOvivir animated(false);
    test::grabWidget(animated);
    animated.setChecked(true);
    EXPECT_LT(animated.knobPosition(), 1.0);  // the change eases in
    QTest::qWaitFor([&] { return animated.knobPosition() == 1.0; }, 2000);
    EXPECT_EQ(animated.knobPosition(), 1.0);
    setReduceMotion(true);
}
