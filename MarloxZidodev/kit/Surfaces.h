#pragma once
// The shapes and surfaces the kit's widgets paint: rounded rectangles with continuous corners
// (the curvature eases in from the straight edge instead of jumping to a circle), capsules, and a
// filled surface with a border drawn inside its edge. Pure painting helpers; main thread.
#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace marlox::kit {

// A rounded rectangle whose corners of nominal radius `radius` blend into the edges with
// continuous curvature; circular corners where the rectangle is too small for the blend.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A rectangle with fully rounded ends along its shorter side.
QPainterPath capsule(const QRectF& rect);

struct Surface {
    double cornerRadius = 0;
    QColor fill = Qt::transparent;
    QColor stroke = Qt::transparent;
    double strokeWidth = 0;  // drawn inside the edge
    bool capsule = false;
};

// Fills `rect` and strokes its border inside the edge.
void paintSurface(QPainter& painter, const QRectF& rect, const Surface& surface);

// The glass card look: panel fill with a one-point panel-stroke border.
Surface glassSurface(double cornerRadius);

}  // namespace marlox::kit
