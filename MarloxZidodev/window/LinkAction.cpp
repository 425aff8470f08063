#include "window/LinkAction.h"

#include <QPainter>

#include "kit/BrandFonts.h"
#include "kit/Theme.h"

namespace marlox::zidodev {

LinkAction::LinkAction(const QString& title, double size, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), size_(size), tint_(tint) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont LinkAction::font() const {
    QFont f = kit::brandFont(kit::FontWeight::semibold, size_);
    f.setUnderline(isEnabled());
    return f;
}

QSize LinkAction::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 1,
                 static_cast<int>(std::ceil(metrics.height())));
}

void LinkAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    QColor color = isEnabled() ? tint_ : kit::Theme::inkFaint;
    if (isEnabled() && hovering_) color.setAlphaF(color.alphaF() * 0.8);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading, text());
}

void LinkAction::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkAction::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace marlox::zidodev
