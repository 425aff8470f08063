#include "kit/DialogPieces.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "kit/AnimationFrames.h"
#include "kit/BrandFonts.h"
#include "kit/Glyphs.h"
#include "kit/HairlineRule.h"
#include "kit/KitAccessibility.h"
#include "kit/KitText.h"
#include "kit/Motion.h"
#include "kit/Surfaces.h"
#include "text/EngineText.h"

namespace marlox::kit {

namespace {

QString app(const char* key, std::vector<LocalizedPayload::Arg> args = {}) {
    return QString::fromStdString(EngineText(key, std::move(args)).app());
}

// Seconds from 1970 to the clock's reference date, 1 January 2001 UTC.
constexpr double kReferenceDate = 978'307'200;
constexpr double kTurnSeconds = 0.9;

// A glyph without bezel that runs its action; its whole frame takes the click.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(Glyph glyph, double size, double stroke, const QColor& color, const QString& label, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph), size_(size), stroke_(stroke), color_(color) {
        setAccessibleName(label);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF frame((width() - size_) / 2, (height() - size_) / 2, size_, size_);
        strokeGlyph(painter, glyphDrawing(glyph_), frame, stroke_, color_);
    }

private:
    Glyph glyph_;
    double size_, stroke_;
    QColor color_;
};

}  // namespace

DialogSpinner::DialogSpinner(double size, const QColor& tint, QWidget* parent)
    : QWidget(parent), size_(size), tint_(tint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibilityHidden(this, true);
    new AnimationFrames(this, 1000 / 30);
}

double DialogSpinner::lineWidth() const { return std::max(size_ / 9, 1.2); }

double DialogSpinner::angle() const {
    if (reduceMotion()) return 0;
    return std::fmod(nowSeconds() - kReferenceDate, kTurnSeconds) * 360 / kTurnSeconds;
}

QSize DialogSpinner::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_)));
}

void DialogSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = lineWidth();
    const QRectF frame((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    painter.translate(frame.center());
    painter.rotate(angle());
    painter.translate(-frame.center());
    QPen pen(tint_, w, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // From the rightmost point three quarters clockwise on screen (Qt counts angles anticlockwise).
    painter.drawArc(frame.adjusted(w / 2, w / 2, -w / 2, -w / 2), 0, -270 * 16);
}

SheetHeader::SheetHeader(const QString& title, const std::optional<QString>& context, QWidget* accessory,
                         std::function<void()> onClose, QWidget* parent)
    : SheetHeader(title, context, std::move(onClose), true, parent) {
    if (accessory) {
        auto* row = static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
        row->insertWidget(row->count() - (close_ ? 1 : 0), accessory, 0, Qt::AlignVCenter);
    }
}

SheetHeader::SheetHeader(const QString& title, const std::optional<QString>& context, std::function<void()> onClose,
                         bool escapeCloses, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(22, 16, 22, 14);
    row->setSpacing(12);
    title_ = new KitText(title, brandFont(FontWeight::semibold, 17, -0.02), Theme::ink, this);
    title_->setLines(KitText::Lines::single);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    if (context) {
        context_ = new KitText(*context, monoFont(11), Theme::inkGhost, this);
        context_->setLines(KitText::Lines::single);
        row->addWidget(context_, 1, Qt::AlignVCenter);
        row->addSpacing(12);
    } else {
        row->addStretch(1);
        row->addSpacing(12);
    }
    if (onClose) {
        close_ = new GlyphButton(Glyph::close, 16, 2, Theme::inkMuted, app("Close"), this);
        connect(close_, &QAbstractButton::clicked, this, onClose);
        row->addWidget(close_, 0, Qt::AlignVCenter);
        if (escapeCloses) {
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
            escape->setContext(Qt::WindowShortcut);
            connect(escape, &QShortcut::activated, close_, &QAbstractButton::click);
        }
    }
    column->addLayout(row);
    column->addWidget(new HairlineRule(Qt::Horizontal, this));
}

DeterminateBar::DeterminateBar(double fraction, const QColor& tint, double height, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tint_(tint), height_(height) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setAccessibleElement(this, QString());
    setAccessibleValue(this, app("%lld percent", {percent(fraction)}));
    animation_.setDuration(120);
    animation_.setEasingCurve(QEasingCurve::Linear);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownFill_ = v.toDouble();
        update();
    });
}

double DeterminateBar::fillWidth(double fraction, double track) {
    if (!(fraction > 0)) return 0;
    if (fraction > 1) return track;
    return std::min(track, std::max(4.0, fraction * track));
}

long long DeterminateBar::percent(double fraction) {
    if (!(fraction > 0)) return 0;
    return std::llround(std::min(fraction, 1.0) * 100);
}

double DeterminateBar::shownFillWidth() const { return shownFill_; }

QSize DeterminateBar::sizeHint() const { return {120, static_cast<int>(std::ceil(height_))}; }

void DeterminateBar::setFraction(double fraction) {
    fraction_ = fraction;
    setAccessibleValue(this, app("%lld percent", {percent(fraction)}));
    const double target = fillWidth(fraction, width());
    animation_.stop();
    if (reduceMotion()) {
        shownFill_ = target;
        update();
        return;
    }
    animation_.setStartValue(shownFill_);
    animation_.setEndValue(target);
    animation_.start();
}

void DeterminateBar::resizeEvent(QResizeEvent*) {
    animation_.stop();
    shownFill_ = fillWidth(fraction_, width());
}

void DeterminateBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - height_) / 2, width(), height_);
    painter.fillPath(capsule(track), Theme::trackFill);
    if (shownFill_ <= 0) return;
    QRectF fill = track;
    fill.setWidth(shownFill_);
    if (layoutDirection() == Qt::RightToLeft) fill.moveRight(track.right());
    painter.fillPath(capsule(fill), tint_);
}

RevoradUvadovid::RevoradUvadovid(bool isOn, const QColor& tint, QWidget* label, QWidget* parent)
    : QAbstractButton(parent), tint_(tint), label_(label) {
    setCheckable(true);
    setChecked(isOn);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    // Holds the box's place; the button paints the box.
    auto* place = new QWidget(this);
    place->setFixedSize(15, 16);
    place->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(place, 0, Qt::AlignTop);
    if (label_) {
        label_->setParent(this);
        row->addWidget(label_, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    const auto describe = [this](bool on) { setAccessibleValue(this, app(on ? "Checked" : "Unchecked")); };
    describe(isOn);
    connect(this, &QAbstractButton::toggled, this, describe);
}

QRectF RevoradUvadovid::boxRect() const {
    const double x = layoutDirection() == Qt::RightToLeft ? width() - 15 : 0;
    return {x, 1, 15, 15};
}

QSize RevoradUvadovid::sizeHint() const {
    const QSize label = label_ ? label_->sizeHint() : QSize();
    return {15 + (label_ ? 9 + label.width() : 0), std::max(16, label.height())};
}

void RevoradUvadovid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = boxRect();
    paintSurface(painter, box,
                 isChecked() ? Surface{4, Theme::withOpacity(tint_, 0.18), tint_, 1.5}
                             : Surface{4, Theme::controlFill, Theme::controlStroke, 1});
    if (isChecked())
        strokeGlyph(painter, glyphDrawing(Glyph::check), QRectF(box.center() - QPointF(4.5, 4.5), QSizeF(9, 9)), 3.4,
                    tint_);
}

BusyLine::BusyLine(const QString& text, double size, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    spinner_ = new DialogSpinner(size, Theme::accent, this);
    text_ = new KitText(text, brandFont(FontWeight::regular, 12), Theme::inkMuted, this);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

}  // namespace marlox::kit
