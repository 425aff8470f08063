#include "kit/Buttons.h"

#include <cmath>

#include <QEnterEvent>
#include <QPainter>

#include "kit/BrandFonts.h"
#include "kit/KitAccessibility.h"
#include "kit/Motion.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "text/EngineText.h"

namespace marlox::kit {

namespace {
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto lerp = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}
}  // namespace

TextButton::TextButton(const QString& title, const ButtonStyle& style, const QFont& font, const QColor& titleColor,
                       QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(title);
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, titleColor);
    setPalette(p);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

double TextButton::opacity() const {
    if (!isEnabled()) return 0.45;
    return hovering_ ? hoverOpacity() : 1.0;
}

QSize TextButton::sizeHint() const {
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(textWidth + 2 * style_.horizontalPadding)),
            static_cast<int>(std::ceil(style_.height))};
}

void TextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity());
    const QRectF frame(0, (height() - style_.height) / 2, width(), style_.height);
    paintSurface(painter, frame);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignCenter, text());
}

TextAction::TextAction(const QString& text, const QFont& font, const QColor& color, const TextActionLook& look,
                       QWidget* parent)
    : QAbstractButton(parent), font_(font), color_(color), look_(look) {
    if (look.underline) font_.setUnderline(true);
    setText(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

double TextAction::glyphSide() const {
    if (look_.glyphFit == GlyphFit::lineHeight) return QFontMetricsF(font_).height() * 0.9;
    return font_.pixelSize() > 0 ? font_.pixelSize() : font_.pointSizeF();
}

QSize TextAction::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const QMarginsF& pad = look_.padding;
    const double glyphRoom = look_.glyphFit == GlyphFit::lineHeight ? metrics.height() : glyphSide();
    const double glyphWidth = look_.glyph ? glyphRoom + glyphGap() : 0;
    const double w = metrics.horizontalAdvance(text()) + glyphWidth + pad.left() + pad.right();
    const double h = look_.height ? *look_.height : metrics.height() + pad.top() + pad.bottom();
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void TextAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? (underMouse() ? look_.hoverOpacity : 1.0) : 0.45);
    kit::paintSurface(painter, QRectF(rect()), look_.surface);
    const QRectF inner = QRectF(rect()).marginsRemoved(look_.padding);
    double x = inner.left();
    if (look_.glyph) {
        const double side = glyphSide();
        strokeGlyph(painter, glyphDrawing(*look_.glyph), QRectF(x, inner.center().y() - side / 2, side, side), 1.8,
                    color_);
        x += side + glyphGap();
    }
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()),
                     (look_.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text());
}

void TextButton::enterEvent(QEnterEvent* event) {
    hovering_ = isEnabled();
    update();
    QAbstractButton::enterEvent(event);
}

void TextButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TextButton::changeEvent(QEvent* event) {
    // A disabled button never counts as hovered; enabling it under a resting pointer does not
    // make it hovered until the pointer leaves and comes back.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) hovering_ = false;
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

PrimaryButton::PrimaryButton(const QString& title, const ButtonStyle& style, QWidget* parent)
    : TextButton(title, style, brandFont(FontWeight::semibold, style.fontSize), Qt::white, parent) {}

void PrimaryButton::paintSurface(QPainter& painter, const QRectF& rect) const {
    kit::paintSurface(painter, rect, {style().cornerRadius, Theme::accent});
}

GlassButton::GlassButton(const QString& title, const ButtonStyle& style, QWidget* parent)
    : TextButton(title, style, brandFont(FontWeight::regular, style.fontSize), Theme::inkDim, parent) {}

void GlassButton::paintSurface(QPainter& painter, const QRectF& rect) const {
    kit::paintSurface(painter, rect, glassSurface(style().cornerRadius));
}

RadedidOvivir::RadedidOvivir(bool isOn, RadedidOvivirRole role, QWidget* parent)
    : QAbstractButton(parent), role_(role), position_(isOn ? 1 : 0) {
    setCheckable(true);
    setChecked(isOn);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    animation_.setDuration(250);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
    describe(isOn);
    // A click changes the state without `checkStateSet`; the program's changes come through it.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        follow(on);
        describe(on);
    });
}

void RadedidOvivir::checkStateSet() {
    QAbstractButton::checkStateSet();
    follow(isChecked());
    describe(isChecked());
}

void RadedidOvivir::describe(bool on) {
    setAccessibleValue(this, QString::fromStdString(EngineText(on ? "On" : "Off", {}).app()));
}

void RadedidOvivir::follow(bool on) {
    const double target = on ? 1 : 0;
    const bool moving = animation_.state() == QAbstractAnimation::Running;
    if (moving ? animation_.endValue().toDouble() == target : position_ == target) return;
    animation_.stop();
    if (reduceMotion()) {
        position_ = target;
        update();
        return;
    }
    animation_.setStartValue(position_);
    animation_.setEndValue(target);
    animation_.start();
}

QColor RadedidOvivir::trackColor() const {
    const QColor on = role_ == RadedidOvivirRole::destructive ? Theme::statusRed : Theme::accent;
    return mix(Theme::panelStroke, on, position_);
}

QColor RadedidOvivir::knobColor() const { return mix(Theme::inkMuted, Qt::white, position_); }

QRectF RadedidOvivir::knobRect() const {
    const QRectF track((width() - 38) / 2.0, (height() - 22) / 2.0, 38, 22);
    // 3 points in from either end; the leading end is the right one in a right-to-left layout.
    double x = track.left() + 3 + position_ * (38 - 6 - 16);
    if (layoutDirection() == Qt::RightToLeft) x = track.right() - 3 - 16 - position_ * (38 - 6 - 16);
    return {x, track.center().y() - 8, 16, 16};
}

void RadedidOvivir::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - 38) / 2.0, (height() - 22) / 2.0, 38, 22);
    painter.fillPath(capsule(track), trackColor());
    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor());
    painter.drawEllipse(knobRect());
}

}  // namespace marlox::kit
