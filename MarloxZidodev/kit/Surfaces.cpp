#include "kit/Surfaces.h"

#include <algorithm>

#include <QPainter>

#include "kit/Theme.h"

namespace marlox::kit {

namespace {
// How far along each edge a continuous corner of radius 1 reaches, and where its two halves meet
// (the same distance from both edges, close to where a circular corner passes).
constexpr double kReach = 1.528665;
constexpr double kMeet = 0.29;
}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::max(0.0, radius);
    const double a = r * kReach;
    if (r <= 0 || a > std::min(rect.width(), rect.height()) / 2) {
        const double circular = std::min({r, rect.width() / 2, rect.height() / 2});
        path.addRoundedRect(rect, circular, circular);
        return path;
    }
    const double m = r * kMeet, b = (a + 2 * m) / 2;
    // One corner, drawn from the edge before it to the edge after it, in a frame where the corner
    // is at `k`, `in` runs back along the incoming edge and `out` along the outgoing one.
    const auto corner = [&](QPointF k, QPointF in, QPointF out) {
        const auto at = [&](double along, double across) { return k + in * along + out * across; };
        path.lineTo(at(a, 0));
        path.cubicTo(at(b, 0), at(2 * m, 0), at(m, m));
        path.cubicTo(at(0, 2 * m), at(0, b), at(0, a));
    };
    const QPointF left(-1, 0), right(1, 0), up(0, -1), down(0, 1);
    path.moveTo(rect.left() + a, rect.top());
    corner(rect.topRight(), left, down);
    corner(rect.bottomRight(), up, left);
    corner(rect.bottomLeft(), right, up);
    corner(rect.topLeft(), down, right);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintSurface(QPainter& painter, const QRectF& rect, const Surface& surface) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto shape = [&](const QRectF& r) {
        return surface.capsule ? capsule(r) : continuousRoundedRect(r, surface.cornerRadius);
    };
    if (surface.fill.alpha() > 0) painter.fillPath(shape(rect), surface.fill);
    if (surface.strokeWidth > 0 && surface.stroke.alpha() > 0) {
        const double half = surface.strokeWidth / 2;
        const QRectF inset = rect.adjusted(half, half, -half, -half);
        QPen pen(surface.stroke, surface.strokeWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(surface.capsule ? capsule(inset)
                                         : continuousRoundedRect(inset, std::max(0.0, surface.cornerRadius - half)));
    }
    painter.restore();
}

Surface glassSurface(double cornerRadius) { return {cornerRadius, Theme::panelFill, Theme::panelStroke, 1}; }

}  // namespace marlox::kit
