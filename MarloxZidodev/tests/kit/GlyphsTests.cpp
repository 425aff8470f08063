#include "kit/Glyphs.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kit/TextBridge.h"
#include "kit/Theme.h"
#include "tests/support/Goldens.h"

using namespace marlox::kit;

TEST(Glyphs, RawValuesAreTheCaseNames) {
    ASSERT_EQ(allGlyphs().size(), 28u);
    EXPECT_EQ(allGlyphs().front(), Glyph::bell);
    EXPECT_EQ(allGlyphs().back(), Glyph::file);
    for (Glyph g : allGlyphs()) EXPECT_EQ(glyphFromRawValue(rawValue(g)), g) << rawValue(g);
    EXPECT_EQ(rawValue(Glyph::zidodevArrow), "zidodevArrow");
    EXPECT_EQ(glyphFromRawValue("Bell"), std::nullopt);
    EXPECT_EQ(glyphFromRawValue(""), std::nullopt);
}

TEST(Glyphs, FittingKeepsTheAspectAndCentres) {
    // "check" starts at (5, 13); fitted into 40 × 20 it scales by 20/24 and sits 10 points in.
    const QPainterPath fitted = GlyphShape::path(Glyph::check, QRectF(0, 0, 40, 20));
    EXPECT_NEAR(fitted.elementAt(0).x, 10 + 5 * 20.0 / 24, 1e-9);
    EXPECT_NEAR(fitted.elementAt(0).y, 13 * 20.0 / 24, 1e-9);
    // dropArrow has its own 22 × 26 grid: at size 22 the frame is 22 × 26 and the scale 1.
    GlyphIcon arrow(Glyph::dropArrow, 22, 1.8, Theme::ink);
    EXPECT_EQ(arrow.sizeHint(), QSize(22, 26));
    const QPainterPath drop = GlyphShape::path(Glyph::dropArrow, QRectF(0, 0, 22, 26));
    EXPECT_EQ(QPointF(drop.elementAt(0)), QPointF(11, 2));
    EXPECT_EQ(GlyphIcon(Glyph::gear, 16, 2, Theme::ink).sizeHint(), QSize(16, 16));
}

TEST(Glyphs, JoinsAndAccessibility) {
    for (Glyph g : allGlyphs()) {
        const bool mitred =
            g == Glyph::close || g == Glyph::sliders || g == Glyph::info || g == Glyph::calendar || g == Glyph::sun;
        EXPECT_EQ(glyphDrawing(g).mitredJoins, mitred) << rawValue(g);
        EXPECT_FALSE(glyphDrawing(g).elements.empty()) << rawValue(g);
    }
    // The two page glyphs are the same drawing under two names.
    EXPECT_EQ(glyphDrawing(Glyph::document).elements.data(), glyphDrawing(Glyph::reports).elements.data());

    GlyphIcon labelled(Glyph::close, 16, 2, Theme::inkMuted, QStringLiteral("Close"));
    marlox::test::grabWidget(labelled);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&labelled);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Close");
    EXPECT_FALSE(a->state().invisible);
    GlyphIcon decorative(Glyph::close, 16, 2, Theme::inkMuted);
    marlox::test::grabWidget(decorative);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&decorative)->state().invisible);
}

TEST(Glyphs, TheGearOutlineStaysOnItsGrid) {
    const QRectF box = GlyphShape::gridPath(glyphDrawing(Glyph::gear)).boundingRect();
    // The coordinates are written to two decimals.
    EXPECT_NEAR(box.left(), 1, 0.03);
    EXPECT_NEAR(box.top(), 1, 0.03);
    EXPECT_NEAR(box.right(), 23, 0.03);
    EXPECT_NEAR(box.bottom(), 23, 0.03);
    // One closed outline after the centre circle: it ends where it began.
    const QPainterPath cog = GlyphShape::gridPath(glyphDrawing(Glyph::gear));
    EXPECT_EQ(QPointF(cog.elementAt(cog.elementCount() - 1)), QPointF(10, 3));
}

namespace {

// 8 pixels per grid unit: large enough that anti-aliased edges weigh little in the comparison.
QSize renderSize(Glyph g) { return (GlyphShape::viewBox(g) * 8).toSize(); }

QImage renderWithKit(Glyph g) {
    QImage image(renderSize(g), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    strokeGlyph(painter, glyphDrawing(g), QRectF(QPointF(), renderSize(g)), 1.8, Qt::black);
    return image;
}

QString svgNumber(double v) { return QString::number(v, 'g', 10); }

QString svgDocument(Glyph g) {
    const GlyphDrawing d = glyphDrawing(g);
    QString body;
    for (const auto& e : d.elements) {
        switch (e.kind) {
        case GlyphElement::Kind::path: body += QStringLiteral("<path d=\"%1\"/>").arg(qs(e.data)); break;
        case GlyphElement::Kind::circle:
            body += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"/>")
                        .arg(svgNumber(e.x), svgNumber(e.y), svgNumber(e.radius));
            break;
        case GlyphElement::Kind::rect:
            body +=
                QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"/>")
                    .arg(svgNumber(e.x), svgNumber(e.y), svgNumber(e.width), svgNumber(e.height), svgNumber(e.radius));
            break;
        }
    }
    const QSize size = renderSize(g);
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">"
               "<g fill=\"none\" stroke=\"#000\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"%5\" stroke-miterlimit=\"4\">%6</g></svg>")
        .arg(size.width())
        .arg(size.height())
        .arg(svgNumber(d.grid.width()), svgNumber(d.grid.height()), d.mitredJoins ? "miter" : "round", body);
}

// Share of the covered pixels both renders cover (intersection over union of alpha ≥ 50%).
double maskOverlap(const QImage& a, const QImage& b) {
    qint64 both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = qAlpha(a.pixel(x, y)) >= 128, inB = qAlpha(b.pixel(x, y)) >= 128;
            both += inA && inB;
            either += inA || inB;
        }
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

}  // namespace

// The path reader against librsvg drawing the same SVG: every glyph, arcs and smooth curves
// included, must cover the same pixels.
TEST(Glyphs, DrawTheSameAsLibrsvg) {
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr double kMinimumOverlap = 0.97;
    for (Glyph g : allGlyphs()) {
        const QString name = qs(rawValue(g));
        const QString svgPath = dir.filePath(name + ".svg"), pngPath = dir.filePath(name + ".png");
        QFile svg(svgPath);
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(svgDocument(g).toUtf8());
        svg.close();
        QProcess process;
        process.start(rsvg, {QStringLiteral("-o"), pngPath, svgPath});
        ASSERT_TRUE(process.waitForFinished(30'000)) << name.toStdString();
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QImage reference(pngPath);
        ASSERT_EQ(reference.size(), renderSize(g)) << name.toStdString();
        const QImage ours = renderWithKit(g);
        const double overlap = maskOverlap(ours, reference.convertToFormat(QImage::Format_ARGB32));
        if (overlap < kMinimumOverlap) {
            const QString kept = QDir::temp().filePath(QStringLiteral("glyph-%1-kit.png").arg(name));
            ours.save(kept);
            ADD_FAILURE() << name.toStdString() << ": overlap " << overlap << " with librsvg; renders at "
                          << kept.toStdString() << " and " << pngPath.toStdString();
            dir.setAutoRemove(false);
        }
    }
}

TEST(Glyphs, TheSetMatchesItsGolden) {
    // Seven columns of four rows at 40 points with the screens' usual stroke, on the stage colour.
    constexpr int kCell = 56, kSize = 40;
    QImage sheet(7 * kCell, 4 * kCell + 8, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Theme::stage);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < allGlyphs().size(); ++i) {
        const Glyph g = allGlyphs()[i];
        const QSizeF grid = GlyphShape::viewBox(g);
        const QSizeF frame(kSize, kSize * grid.height() / grid.width());
        const QPointF origin(static_cast<double>(i % 7) * kCell + (kCell - frame.width()) / 2,
                             static_cast<double>(i / 7) * kCell + (kCell - kSize) / 2.0);
        strokeGlyph(painter, glyphDrawing(g), QRectF(origin, frame), 1.8, i % 3 == 0 ? Theme::accent : Theme::ink);
    }
    painter.end();
    marlox::test::expectMatchesGolden(sheet, "kit/glyph-set.png");
}
