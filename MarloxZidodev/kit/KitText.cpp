#include "kit/KitText.h"

#include <algorithm>

#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace marlox::kit {

namespace {
constexpr double kUnbounded = 1e6;
int up(double v) { return static_cast<int>(std::ceil(v - 1e-6)); }
}  // namespace

KitText::KitText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    applyPolicy();
}

void KitText::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void KitText::setColor(const QColor& color) {
    color_ = color;
    update();
}

void KitText::setLineSpacing(double points) {
    lineSpacing_ = points;
    updateGeometry();
    update();
}

void KitText::setLines(Lines lines) {
    lines_ = lines;
    applyPolicy();
    updateGeometry();
    update();
}

void KitText::applyPolicy() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(lines_ == Lines::wrap);
    setSizePolicy(policy);
}

double KitText::layOut(QTextLayout& layout, double width) const {
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(lines_ == Lines::wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (!first) y += lineSpacing_;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    layout.endLayout();
    return y;
}

double KitText::usedWidth(int width) const {
    QTextLayout layout(text_);
    layOut(layout, lines_ == Lines::wrap ? width : kUnbounded);
    // The widest line as laid out: QTextLayout::maximumWidth() is the unwrapped width of the whole
    // text, which would make a wrapping paragraph refuse to be narrower than its full length.
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return widest;
}

int KitText::heightForWidth(int width) const {
    // Layouts ask with the width they have, which may be more than the text is allowed to take.
    width = std::min(width, maximumWidth());
    QTextLayout layout(text_);
    const double height = layOut(layout, lines_ == Lines::wrap ? std::max(width, 1) : kUnbounded);
    return std::max(up(height), fontMetrics().height());
}

QSize KitText::sizeHint() const {
    const int width = up(usedWidth(static_cast<int>(kUnbounded)));
    return {width, heightForWidth(width)};
}

QSize KitText::minimumSizeHint() const {
    if (lines_ == Lines::single)
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), fontMetrics().height()};
    // The longest piece that cannot be broken.
    const int width = up(usedWidth(1));
    return {width, heightForWidth(width)};
}

void KitText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.setFont(font());
    if (lines_ == Lines::single) {
        const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
        painter.drawText(
            rect(), static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)),
            shown);
        return;
    }
    QTextLayout layout(text_);
    layOut(layout, width());
    layout.draw(&painter, QPointF());
}

void KitText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace marlox::kit
