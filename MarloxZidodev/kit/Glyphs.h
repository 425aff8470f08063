#pragma once
// The application's own icon set: 28 line drawings on a 24-unit grid (22 × 26 for dropArrow),
// stroked in any colour at any size, and the engine that draws them and the kit's other drawings
// (the symbols of kit/SymbolGlyphs.h, the volume kinds), a few of which are filled shapes. The
// element lists are constants; drawing runs on the main thread as part of painting.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace marlox::kit {

enum class Glyph {
    bell,
    media,
    verify,
    speed,
    alerts,
    drives,
    reports,
    search,
    restore,
    proxies,
    recovery,
    gear,
    dropArrow,
    zidodevArrow,
    close,
    sliders,
    info,
    calendar,
    chevronDown,
    chevronUp,
    folder,
    sun,
    document,
    bolt,
    disk,
    person,
    check,
    file,
};

const std::array<Glyph, 28>& allGlyphs();
std::string_view rawValue(Glyph glyph);
std::optional<Glyph> glyphFromRawValue(std::string_view raw);

// One drawing element in grid units: SVG path data, a circle, or a rectangle with circular corners.
struct GlyphElement {
    enum class Kind { path, circle, rect };
    Kind kind;
    std::string_view data;                                   // path only
    double x = 0, y = 0, width = 0, height = 0, radius = 0;  // circle: centre x, y and radius

    static constexpr GlyphElement path(std::string_view d) { return {Kind::path, d}; }
    static constexpr GlyphElement circle(double cx, double cy, double r) { return {Kind::circle, {}, cx, cy, 0, 0, r}; }
    static constexpr GlyphElement rect(double x, double y, double w, double h, double rx) {
        return {Kind::rect, {}, x, y, w, h, rx};
    }
};

// A drawing: its elements in drawing order, its grid, and whether its joins are mitred. A filled
// drawing is painted as one shape (even-odd, so an inner element cuts a hole) instead of
// stroked; a directional one is mirrored in a right-to-left layout.
struct GlyphDrawing {
    std::span<const GlyphElement> elements;
    QSizeF grid{24, 24};
    bool mitredJoins = false;
    bool filled = false;
    bool mirroredRightToLeft = false;
};

GlyphDrawing glyphDrawing(Glyph glyph);

namespace GlyphShape {
QSizeF viewBox(Glyph glyph);
// The drawing's elements as one path in grid units.
QPainterPath gridPath(const GlyphDrawing& drawing);
// The glyph fitted into `rect`: scaled to fit (aspect kept) and centred.
QPainterPath path(Glyph glyph, const QRectF& rect);
QPainterPath path(const GlyphDrawing& drawing, const QRectF& rect);
}  // namespace GlyphShape

// Strokes a drawing fitted into `rect`: line width `stroke` grid units scaled with the drawing,
// round caps, round or mitred joins (miter limit 4).
void strokeGlyph(QPainter& painter, const GlyphDrawing& drawing, const QRectF& rect, double stroke,
                 const QColor& color);
// strokeGlyph, or the shape filled for a filled drawing.
void drawGlyph(QPainter& painter, const GlyphDrawing& drawing, const QRectF& rect, double stroke, const QColor& color);

// A glyph (or another kit drawing) `size` points wide, as high as its grid's proportion makes it.
// With a label it is one accessibility element carrying it; without one it is hidden from
// accessibility.
class GlyphIcon : public QWidget {
    Q_OBJECT
public:
    GlyphIcon(Glyph glyph, double size, double stroke, const QColor& color,
              const std::optional<QString>& accessibilityLabel = std::nullopt, QWidget* parent = nullptr);
    GlyphIcon(const GlyphDrawing& drawing, double size, double stroke, const QColor& color,
              const std::optional<QString>& accessibilityLabel = std::nullopt, QWidget* parent = nullptr);

    const GlyphDrawing& drawing() const { return drawing_; }
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void setDrawing(const GlyphDrawing& drawing);
    void paintEvent(QPaintEvent*) override;

private:
    GlyphDrawing drawing_;
    double size_, stroke_;
    QColor color_;
};

}  // namespace marlox::kit
