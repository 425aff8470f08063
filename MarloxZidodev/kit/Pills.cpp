#include "kit/Pills.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include "kit/BrandFonts.h"
#include "kit/KitAccessibility.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "text/EngineText.h"

namespace marlox::kit {

namespace {
constexpr double kPadX = 14, kPadY = 7, kGap = 8;
const QFont& exampleFont() {
    static const QFont font = monoFont(11);
    return font;
}
}  // namespace

PillChoice::PillChoice(const QString& label, const std::optional<QString>& example, bool isActive, QWidget* parent)
    : QAbstractButton(parent), label_(label), example_(example), active_(isActive) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setText(label);
    describe();
}

void PillChoice::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    describe();
    updateGeometry();
    update();
}

void PillChoice::describe() {
    setAccessibleName(
        example_ ? QString::fromStdString(EngineText("%@, %@", {label_.toStdString(), example_->toStdString()}).app())
                 : label_);
    setAccessibleSelected(this, active_);
}

QFont PillChoice::labelFont() const { return brandFont(active_ ? FontWeight::semibold : FontWeight::regular, 12); }

QSize PillChoice::sizeHint() const {
    const QFontMetricsF label(labelFont()), example(exampleFont());
    double width = label.horizontalAdvance(label_);
    double ascent = label.ascent(), descent = label.descent();
    if (example_) {
        width += kGap + example.horizontalAdvance(*example_);
        ascent = std::max(ascent, example.ascent());
        descent = std::max(descent, example.descent());
    }
    return {static_cast<int>(std::ceil(width + 2 * kPadX)), static_cast<int>(std::ceil(ascent + descent + 2 * kPadY))};
}

void PillChoice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF frame = rect();
    paintSurface(painter, frame,
                 active_ ? Surface{9, Theme::withOpacity(Theme::accent, 0.18), Theme::accent, 1.5}
                         : Surface{9, Theme::controlFill, Theme::controlStroke, 1});
    // Label and example share the first baseline.
    const QFontMetricsF label(labelFont()), example(exampleFont());
    const double ascent = std::max(label.ascent(), example_ ? example.ascent() : 0.0);
    const double baseline = kPadY + ascent + (frame.height() - sizeHint().height()) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = rtl ? frame.right() - kPadX : kPadX;
    const auto draw = [&](const QString& text, const QFont& font, const QColor& color) {
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(rtl ? x - w : x, baseline), text);
        x += rtl ? -(w + kGap) : w + kGap;
    };
    draw(label_, labelFont(), active_ ? Theme::ink : Theme::inkDim);
    if (example_) draw(*example_, exampleFont(), active_ ? Theme::accentSoft : Theme::inkFaint);
}

PillPair::PillPair(std::vector<Option> options, const QVariant& selection, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(selection) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(kGap));
    for (const auto& option : options_) {
        auto* pill = new PillChoice(option.label, option.example, option.value == selection_, this);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        pills_.push_back(pill);
        connect(pill, &QAbstractButton::clicked, this, [this, value = option.value] { setSelection(value); });
    }
    row->addStretch(1);
}

void PillPair::setSelection(const QVariant& value) {
    const bool changed = value != selection_;
    selection_ = value;
    for (std::size_t i = 0; i < pills_.size(); ++i) pills_[i]->setActive(options_[i].value == selection_);
    if (changed) emit selectionChanged(selection_);
}

}  // namespace marlox::kit
