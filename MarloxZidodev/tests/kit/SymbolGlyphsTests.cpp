#include "kit/SymbolGlyphs.h"

#include <algorithm>

#include <QPainter>

#include <gtest/gtest.h>

#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox;
using namespace marlox::kit;

namespace {
QImage drawn(std::string_view name, int side, Qt::LayoutDirection direction = Qt::LeftToRight) {
    SymbolIcon icon(name, side, 2.2, Qt::black);
    icon.setLayoutDirection(direction);
    return test::grabWidget(icon);
}
// Equal but for anti-aliasing: no pixel differs by more than the goldens' channel tolerance.
bool alike(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!test::near(QColor::fromRgba(a.pixel(x, y)), QColor::fromRgba(b.pixel(x, y)), 24)) return false;
    return true;
}
int alphaAt(const QImage& image, double x, double y) {
    return qAlpha(image.pixel(static_cast<int>(x * image.width() / 24.0), static_cast<int>(y * image.height() / 24.0)));
}
}  // namespace

// Both kinds of entry: a kit glyph under a symbol's name, and a drawing of the table's own; an
// unknown name falls back to the info glyph instead of drawing nothing.
TEST(SymbolGlyphs, NamesMapToOneDrawingEach) {
    const auto names = symbolNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (std::string_view name : names) {
        EXPECT_TRUE(knowsSymbol(name)) << name;
        const QRectF box = GlyphShape::gridPath(symbolDrawing(name)).boundingRect();
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(box)) << name;
    }
    EXPECT_EQ(symbolDrawing("chevron.down").elements.data(), glyphDrawing(Glyph::chevronDown).elements.data());
    EXPECT_EQ(symbolDrawing("checkmark.seal.fill").elements.data(), glyphDrawing(Glyph::verify).elements.data());
    EXPECT_FALSE(knowsSymbol("Chevron.down"));
    EXPECT_FALSE(knowsSymbol(""));
    EXPECT_EQ(symbolDrawing("no.such.symbol").elements.data(), glyphDrawing(Glyph::info).elements.data());
}

// A ".fill" shape is painted solid with the lens cut out of it; a line drawing is not filled in.
TEST(SymbolGlyphs, FilledShapesKeepTheirHoles) {
    const QImage camera = drawn("camera.fill", 48);
    EXPECT_GT(alphaAt(camera, 4, 18), 200);   // the body
    EXPECT_GT(alphaAt(camera, 12, 5), 200);   // the viewfinder hump
    EXPECT_LT(alphaAt(camera, 12, 14), 20);   // the lens
    EXPECT_LT(alphaAt(camera, 4, 4), 20);     // beside the hump
    const QImage stop = drawn("stop.fill", 48);
    EXPECT_GT(alphaAt(stop, 12, 12), 200);
    const QImage triangle = drawn("exclamationmark.triangle", 48);
    EXPECT_LT(alphaAt(triangle, 8, 17), 20);  // inside the outline
    EXPECT_GT(alphaAt(triangle, 12, 3.6), 100);
}

// The turn arrow points the way the text runs; symbols without a direction stay as drawn.
TEST(SymbolGlyphs, DirectionalSymbolsMirrorInRightToLeft) {
    const QImage ltr = drawn("arrow.turn.down.right", 24), rtl = drawn("arrow.turn.down.right", 24, Qt::RightToLeft);
    EXPECT_FALSE(alike(ltr, rtl));
    EXPECT_TRUE(alike(ltr.mirrored(true, false), rtl));
    EXPECT_EQ(drawn("arrow.right", 24), drawn("arrow.right", 24, Qt::RightToLeft));
}

TEST(SymbolGlyphs, IconChangesSymbolAndLetsClicksThrough) {
    SymbolIcon icon("chevron.down", 10, 2.2, Theme::ink);
    EXPECT_EQ(icon.sizeHint(), QSize(10, 10));
    EXPECT_TRUE(icon.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage down = test::grabWidget(icon);
    icon.setSymbol("chevron.up");
    EXPECT_EQ(icon.name(), "chevron.up");
    EXPECT_EQ(icon.drawing().elements.data(), glyphDrawing(Glyph::chevronUp).elements.data());
    EXPECT_TRUE(alike(down.mirrored(false, true), test::grabWidget(icon)));
}

TEST(SymbolGlyphs, TheTableMatchesItsGolden) {
    // Every entry at 32 points in rows of nine, lines at the screens' 2.2 units, on the stage colour.
    constexpr int kCell = 44, kSize = 32, kColumns = 9;
    const auto names = symbolNames();
    const int rows = static_cast<int>((names.size() + kColumns - 1) / kColumns);
    QImage sheet(kColumns * kCell, rows * kCell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Theme::stage);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QPointF origin(static_cast<double>(i % kColumns) * kCell + (kCell - kSize) / 2.0,
                             static_cast<double>(i / kColumns) * kCell + (kCell - kSize) / 2.0);
        drawGlyph(painter, symbolDrawing(names[i]), QRectF(origin, QSizeF(kSize, kSize)), 2.2, Theme::ink);
    }
    painter.end();
    test::expectMatchesGolden(sheet, "kit/symbol-set.png");
}
