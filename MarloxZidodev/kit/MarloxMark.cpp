#include "kit/MarloxMark.h"

#include <cmath>
#include <numbers>

#include <QPainter>

#include "kit/AnimationFrames.h"
#include "kit/KitAccessibility.h"
#include "kit/Motion.h"
#include "kit/Theme.h"

namespace marlox::kit {

namespace {
constexpr double kCycle = 3.2;
}  // namespace

MarloxMark::Ink MarloxMark::defaultInk() { return {QColor(Qt::white), Theme::accent}; }

MarloxMark::MarloxMark(double size, const std::optional<Ink>& ink, bool breathes, QWidget* parent)
    : QWidget(parent), size_(size), ink_(ink.value_or(defaultInk())), breathes_(breathes) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibilityHidden(this, true);
    if (breathes_) new AnimationFrames(this, 20);
}

double MarloxMark::phase(double seconds) {
    return (1 - std::cos(2 * std::numbers::pi * std::fmod(seconds, kCycle) / kCycle)) / 2;
}

std::array<QPainterPath, 2> MarloxMark::bars(const QSizeF& size, double p) {
    const double shear = std::tan(8 * std::numbers::pi / 180);
    const double s = std::min(size.width() / 72, size.height() / 64);
    const QPointF offset((size.width() - 72 * s) / 2 - 14 * s, (size.height() - 64 * s) / 2 - 16 * s);
    // Lean right by 8 degrees about the design's baseline, then fit the 72 × 64 design box.
    const QTransform lean(1, 0, -shear, 1, 8, 0);
    const QTransform fit = QTransform(s, 0, 0, s, offset.x(), offset.y());
    const auto bar = [&](double x, double y, double w) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, 60), 10, 10);
        return (lean * fit).map(path);
    };
    return {bar(16, 18 - 2 * p, 38), bar(62, 18 + 2.5 * p, 20)};
}

double MarloxMark::currentPhase() const {
    if (!appeared_) appeared_ = nowSeconds();
    if (!breathes_ || reduceMotion()) return 0;
    return phase(nowSeconds() - *appeared_);
}

QSize MarloxMark::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_)));
}

void MarloxMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate((width() - size_) / 2, (height() - size_) / 2);
    const auto paths = bars(QSizeF(size_, size_), currentPhase());
    painter.fillPath(paths[0], ink_.light);
    painter.fillPath(paths[1], ink_.accent);
}

}  // namespace marlox::kit
