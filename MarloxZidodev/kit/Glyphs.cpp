#include "kit/Glyphs.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "kit/KitAccessibility.h"
#include "kit/SvgPath.h"

namespace marlox::kit {

namespace {

using E = GlyphElement;

constexpr std::string_view kShield = "M12 3l7 4v5c0 4.5-3 7.5-7 9-4-1.5-7-4.5-7-9V7z";
constexpr E kDriveBody = E::rect(3, 5, 18, 14, 2);
constexpr E kPage = E::rect(4, 3, 16, 18, 2);
constexpr std::string_view kPageLines = "M8 8h8M8 12h8M8 16h5";

// Eight teeth at the sides and diagonals, each a half circle of radius 2 reaching 1 unit inside
// the grid edge, joined by concave flanks of radius 1.65 and short straight pieces.
constexpr std::string_view kCog =
    "M10 3a2 2 0 0 1 4 0V3.19a1.65 1.65 0 0 0 2.82 1.17l.13-.13a2 2 0 0 1 2.83 2.83l-.13 .13a1.65 1.65 0 0 0 "
    "1.17 2.82h.19a2 2 0 0 1 0 4H20.81a1.65 1.65 0 0 0-1.17 2.82l.13 .13a2 2 0 0 1-2.83 2.83l-.13-.13a1.65 1.65 "
    "0 0 0-2.82 1.17v.19a2 2 0 0 1-4 0V20.81a1.65 1.65 0 0 0-2.82-1.17l-.13 .13a2 2 0 0 1-2.83-2.83l.13-.13a1.65 "
    "1.65 0 0 0-1.17-2.82h-.19a2 2 0 0 1 0-4H3.19a1.65 1.65 0 0 0 1.17-2.82l-.13-.13a2 2 0 0 1 2.83-2.83l.13 "
    ".13a1.65 1.65 0 0 0 2.82-1.17v-.19z";

constexpr E kBell[] = {E::path("M18 8a6 6 0 0 0-12 0c0 7-3 9-3 9h18s-3-2-3-9"), E::path("M13.7 21a2 2 0 0 1-3.4 0")};
constexpr E kMedia[] = {kDriveBody, E::path("M3 10h18M8 5v14M16 5v14")};
constexpr E kVerify[] = {E::path(kShield), E::path("M9 12l2 2 4-4")};
constexpr E kSpeed[] = {E::path("M4.2 18.5a9 9 0 1 1 15.6 0"), E::path("M12 14l4.5-4.5")};
constexpr E kAlerts[] = {E::path(kShield), E::path("M12 8.6v4M12 15.6v.5")};
constexpr E kDrives[] = {kDriveBody, E::path("M7 9h.5"), E::path("M11 9.5l7 7M18 9.5l-7 7")};
constexpr E kReports[] = {kPage, E::path(kPageLines)};
constexpr E kSearch[] = {E::circle(10.5, 10.5, 7), E::path("M15.5 15.5l5 5")};
constexpr E kRestore[] = {E::path("M4 12a8 8 0 1 0 2.34-5.66L4 8.7"), E::path("M4 4v4.7h4.7")};
constexpr E kProxies[] = {E::path("M6 4h8a2 2 0 0 1 2 2v8"), E::rect(8, 8, 12, 12, 2)};
constexpr E kRecovery[] = {E::circle(12, 12, 8),
                           E::circle(12, 12, 3.2),
                           E::path("M6.34 6.34l3.4 3.4"),
                           E::path("M14.26 14.26l3.4 3.4"),
                           E::path("M17.66 6.34l-3.4 3.4"),
                           E::path("M9.74 14.26l-3.4 3.4")};
constexpr E kGear[] = {E::circle(12, 12, 3), E::path(kCog)};
constexpr E kDropArrow[] = {E::path("M11 2v18M3 13l8 8 8-8")};
constexpr E kZidodevArrow[] = {E::path("M12 3v10M8 9l4 4 4-4"), E::path("M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3")};
constexpr E kClose[] = {E::path("M6 6l12 12M18 6L6 18")};
constexpr E kSliders[] = {E::path("M4 8h10M18 8h2M4 16h2M10 16h10"), E::circle(16, 8, 2), E::circle(8, 16, 2)};
constexpr E kInfo[] = {E::circle(12, 12, 9), E::path("M12 11v5M12 8v.5")};
constexpr E kCalendar[] = {E::rect(3, 5, 18, 16, 3), E::path("M3 10h18M8 3v4M16 3v4")};
constexpr E kChevronDown[] = {E::path("M6 9l6 6 6-6")};
constexpr E kChevronUp[] = {E::path("M18 15l-6-6-6 6")};
constexpr E kFolder[] = {E::path("M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z")};
constexpr E kSun[] = {
    E::circle(12, 12, 3),
    E::path("M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M18.4 5.6l-2.1 2.1M7.7 16.3l-2.1 2.1")};
constexpr E kBolt[] = {E::path("M13 2L4 14h7l-1 8 9-12h-7z")};
constexpr E kDisk[] = {kDriveBody, E::path("M7 9h.5M7 15h6")};
constexpr E kPerson[] = {E::circle(12, 8, 3.4), E::path("M5 20c1.2-3.4 4-5 7-5s5.8 1.6 7 5")};
constexpr E kCheck[] = {E::path("M5 13l4 4L19 7")};
constexpr E kFile[] = {E::path("M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"), E::path("M14 3v5h5")};

struct Entry {
    Glyph glyph;
    std::string_view raw;
    std::span<const GlyphElement> elements;
};

constexpr Entry kGlyphs[] = {
    {Glyph::bell, "bell", kBell},
    {Glyph::media, "media", kMedia},
    {Glyph::verify, "verify", kVerify},
    {Glyph::speed, "speed", kSpeed},
    {Glyph::alerts, "alerts", kAlerts},
    {Glyph::drives, "drives", kDrives},
    {Glyph::reports, "reports", kReports},
    {Glyph::search, "search", kSearch},
    {Glyph::restore, "restore", kRestore},
    {Glyph::proxies, "proxies", kProxies},
    {Glyph::recovery, "recovery", kRecovery},
    {Glyph::gear, "gear", kGear},
    {Glyph::dropArrow, "dropArrow", kDropArrow},
    {Glyph::zidodevArrow, "zidodevArrow", kZidodevArrow},
    {Glyph::close, "close", kClose},
    {Glyph::sliders, "sliders", kSliders},
    {Glyph::info, "info", kInfo},
    {Glyph::calendar, "calendar", kCalendar},
    {Glyph::chevronDown, "chevronDown", kChevronDown},
    {Glyph::chevronUp, "chevronUp", kChevronUp},
    {Glyph::folder, "folder", kFolder},
    {Glyph::sun, "sun", kSun},
    {Glyph::document, "document", kReports},
    {Glyph::bolt, "bolt", kBolt},
    {Glyph::disk, "disk", kDisk},
    {Glyph::person, "person", kPerson},
    {Glyph::check, "check", kCheck},
    {Glyph::file, "file", kFile},
};

const Entry& entry(Glyph glyph) { return kGlyphs[static_cast<std::size_t>(glyph)]; }

}  // namespace

const std::array<Glyph, 28>& allGlyphs() {
    static const std::array<Glyph, 28> all = [] {
        std::array<Glyph, 28> a{};
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = kGlyphs[i].glyph;
        return a;
    }();
    return all;
}

std::string_view rawValue(Glyph glyph) { return entry(glyph).raw; }

std::optional<Glyph> glyphFromRawValue(std::string_view raw) {
    for (const auto& e : kGlyphs)
        if (e.raw == raw) return e.glyph;
    return std::nullopt;
}

GlyphDrawing glyphDrawing(Glyph glyph) {
    const bool mitred = glyph == Glyph::close || glyph == Glyph::sliders || glyph == Glyph::info ||
                        glyph == Glyph::calendar || glyph == Glyph::sun;
    return {entry(glyph).elements, GlyphShape::viewBox(glyph), mitred};
}

namespace GlyphShape {

QSizeF viewBox(Glyph glyph) { return glyph == Glyph::dropArrow ? QSizeF(22, 26) : QSizeF(24, 24); }

QPainterPath gridPath(const GlyphDrawing& drawing) {
    QPainterPath path;
    for (const auto& e : drawing.elements) {
        switch (e.kind) {
        case GlyphElement::Kind::path: addSVGPath(path, e.data); break;
        case GlyphElement::Kind::circle:
            path.addEllipse(QRectF(e.x - e.radius, e.y - e.radius, 2 * e.radius, 2 * e.radius));
            break;
        case GlyphElement::Kind::rect:
            path.addRoundedRect(QRectF(e.x, e.y, e.width, e.height), e.radius, e.radius);
            break;
        }
    }
    return path;
}

QPainterPath path(const GlyphDrawing& drawing, const QRectF& rect) {
    const QSizeF grid = drawing.grid;
    const double s = std::min(rect.width() / grid.width(), rect.height() / grid.height());
    const double tx = rect.x() + (rect.width() - grid.width() * s) / 2;
    const double ty = rect.y() + (rect.height() - grid.height() * s) / 2;
    return QTransform(s, 0, 0, s, tx, ty).map(gridPath(drawing));
}

QPainterPath path(Glyph glyph, const QRectF& rect) { return path(glyphDrawing(glyph), rect); }

}  // namespace GlyphShape

void strokeGlyph(QPainter& painter, const GlyphDrawing& drawing, const QRectF& rect, double stroke,
                 const QColor& color) {
    QPen pen(color, stroke * rect.width() / drawing.grid.width(), Qt::SolidLine, Qt::RoundCap,
             drawing.mitredJoins ? Qt::MiterJoin : Qt::RoundJoin);
    pen.setMiterLimit(4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(GlyphShape::path(drawing, rect));
    painter.restore();
}

void drawGlyph(QPainter& painter, const GlyphDrawing& drawing, const QRectF& rect, double stroke, const QColor& color) {
    if (!drawing.filled) return strokeGlyph(painter, drawing, rect, stroke, color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(GlyphShape::path(drawing, rect));
    painter.restore();
}

GlyphIcon::GlyphIcon(Glyph glyph, double size, double stroke, const QColor& color,
                     const std::optional<QString>& accessibilityLabel, QWidget* parent)
    : GlyphIcon(glyphDrawing(glyph), size, stroke, color, accessibilityLabel, parent) {}

GlyphIcon::GlyphIcon(const GlyphDrawing& drawing, double size, double stroke, const QColor& color,
                     const std::optional<QString>& accessibilityLabel, QWidget* parent)
    : QWidget(parent), drawing_(drawing), size_(size), stroke_(stroke), color_(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (accessibilityLabel)
        setAccessibleElement(this, *accessibilityLabel);
    else
        setAccessibilityHidden(this, true);
}

void GlyphIcon::setColor(const QColor& color) {
    color_ = color;
    update();
}

void GlyphIcon::setDrawing(const GlyphDrawing& drawing) {
    drawing_ = drawing;
    updateGeometry();
    update();
}

QSize GlyphIcon::sizeHint() const {
    const QSizeF grid = drawing_.grid;
    return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_ * grid.height() / grid.width())));
}

void GlyphIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (drawing_.mirroredRightToLeft && layoutDirection() == Qt::RightToLeft) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    const QSizeF grid = drawing_.grid;
    const QSizeF frame(size_, size_ * grid.height() / grid.width());
    const QRectF target(QPointF((width() - frame.width()) / 2, (height() - frame.height()) / 2), frame);
    drawGlyph(painter, drawing_, target, stroke_, color_);
}

}  // namespace marlox::kit
