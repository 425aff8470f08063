#include "settings/SettingsControls.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/KitAccessibility.h"
#include "kit/KitText.h"
#include "kit/Surfaces.h"
#include "model/CopyMode.h"
#include "settings/SettingsText.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

// The resting look of the kit's text field, shared by the stepper buttons, the value box and the
// reset button.
kit::Surface fieldChrome() { return {8, Theme::panelFill, Theme::panelStroke, 1}; }

// One stepper button: its sign centred in a 28 × 26 frame on field chrome.
class StepButton : public QAbstractButton {
public:
    StepButton(const QString& sign, const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(sign);
        setAccessibleName(label);
        setFixedSize(28, 26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        kit::paintSurface(painter, rect(), fieldChrome());
        painter.setFont(kit::monoFont(13));
        painter.setPen(Theme::inkDim);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

void setDimmed(QWidget* widget, bool dimmed, double opacity) {
    widget->setEnabled(!dimmed);
    if (!dimmed) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double drawnOpacity(const QWidget* widget) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// --- RailRowBackground ---------------------------------------------------------------------------

RailRowBackground::RailRowBackground(bool active, QWidget* parent) : QWidget(parent), active_(active) {
    setAttribute(Qt::WA_Hover);
}

void RailRowBackground::setActive(bool active) {
    active_ = active;
    update();
}

QColor RailRowBackground::fillColor() const {
    if (active_) return Theme::withOpacity(Theme::accent, 0.18);
    return hovering_ ? Theme::trackFill : QColor(Qt::transparent);
}

QColor RailRowBackground::strokeColor() const {
    return active_ ? Theme::withOpacity(Theme::accent, 0.5) : QColor(Qt::transparent);
}

void RailRowBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, rect(), {8, fillColor(), strokeColor(), active_ ? 1.0 : 0.0});
}

void RailRowBackground::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void RailRowBackground::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// --- ChoiceList ----------------------------------------------------------------------------------

ChoiceList::Row::Row(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent), selected_(selected) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_ = new kit::KitText(label, kit::brandFont(kit::FontWeight::regular, 12), Theme::inkDim, this);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    restyle();
}

void ChoiceList::Row::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    restyle();
    update();
}

void ChoiceList::Row::restyle() {
    label_->setFont(kit::brandFont(selected_ ? kit::FontWeight::semibold : kit::FontWeight::regular, 12));
    label_->setColor(selected_ ? Theme::ink : Theme::inkDim);
    kit::setAccessibleSelected(this, selected_);
    updateGeometry();
}

// Padding 12 at the sides and 7 above and below; mark 12 wide, then 10 points of space.
constexpr int kRowPadX = 12, kRowPadY = 7, kMark = 12, kMarkGap = 10;

QSize ChoiceList::Row::sizeHint() const {
    const QSize label = label_->sizeHint();
    return {label.width() + 2 * kRowPadX + kMark + kMarkGap, std::max(label.height(), kMark) + 2 * kRowPadY};
}

int ChoiceList::Row::heightForWidth(int width) const {
    const int textWidth = std::max(1, width - 2 * kRowPadX - kMark - kMarkGap);
    return std::max(label_->heightForWidth(textWidth), kMark) + 2 * kRowPadY;
}

void ChoiceList::Row::resizeEvent(QResizeEvent*) {
    const int textWidth = std::max(1, width() - 2 * kRowPadX - kMark - kMarkGap);
    const int textHeight = label_->heightForWidth(textWidth);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? kRowPadX : kRowPadX + kMark + kMarkGap;
    label_->setGeometry(x, (height() - textHeight) / 2, textWidth, textHeight);
}

void ChoiceList::Row::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, rect(),
                      selected_ ? kit::Surface{9, Theme::withOpacity(Theme::accent, 0.18), Theme::accent, 1.5}
                                : kit::Surface{9, Theme::controlFill, Theme::controlStroke, 1});
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double markX = rtl ? width() - kRowPadX - kMark : kRowPadX;
    const QRectF mark(markX, (height() - kMark) / 2.0, kMark, kMark);
    painter.setPen(QPen(selected_ ? Theme::accent : Theme::controlStroke, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentSoft);
        painter.drawEllipse(QRectF(mark.center().x() - 2.5, mark.center().y() - 2.5, 5, 5));
    }
}

ChoiceList::ChoiceList(std::vector<Option> options, const QVariant& selection, bool enabled, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(selection) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const auto& option : options_) {
        auto* row = new Row(option.label, option.value == selection_, this);
        column->addWidget(row);
        rows_.push_back(row);
        connect(row, &QAbstractButton::clicked, this, [this, value = option.value] {
            setSelection(value);
            emit picked(value);
        });
    }
    setListEnabled(enabled);
}

void ChoiceList::setSelection(const QVariant& value) {
    selection_ = value;
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelected(options_[i].value == selection_);
}

void ChoiceList::setListEnabled(bool enabled) { setDimmed(this, !enabled); }

// --- InlineToggle --------------------------------------------------------------------------------

InlineToggle::InlineToggle(const QString& label, bool isOn, bool enabled, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    label_ = new kit::KitText(label, kit::brandFont(kit::FontWeight::regular, 11), Theme::inkDim, this);
    label_->setLines(kit::KitText::Lines::single);
    switch_ = new kit::RadedidOvivir(isOn, kit::RadedidOvivirRole::standard, this);
    switch_->setAccessibleName(label);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(switch_, &QAbstractButton::toggled, this, &InlineToggle::toggled);
    setToggleEnabled(enabled);
}

bool InlineToggle::isOn() const { return switch_->isChecked(); }

void InlineToggle::setOn(bool on) {
    if (switch_->isChecked() == on) return;
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
}

void InlineToggle::setToggleEnabled(bool enabled) { setDimmed(this, !enabled); }

// --- SettingsLinkButton --------------------------------------------------------------------------

SettingsLinkButton::SettingsLinkButton(const QString& title, const QColor& tint, bool enabled, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
    setText(title);
    setFont(kit::brandFont(kit::FontWeight::medium, 11.5));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setEnabled(enabled);
}

double SettingsLinkButton::opacity() const {
    if (!isEnabled()) return kDimmedOpacity;
    return hovering_ ? 0.8 : 1.0;
}

QSize SettingsLinkButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 1,
            static_cast<int>(std::ceil(metrics.height())) + 1};
}

void SettingsLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity());
    QFont face = font();
    face.setUnderline(isEnabled());
    painter.setFont(face);
    painter.setPen(tint_);
    painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, text());
}

void SettingsLinkButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void SettingsLinkButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void SettingsLinkButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

// --- DeleteButton --------------------------------------------------------------------------------

DeleteButton::DeleteButton(const QString& help, QWidget* parent) : QAbstractButton(parent) {
    setToolTip(help);
    setAccessibleName(help);
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
}

void DeleteButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::strokeGlyph(painter, kit::glyphDrawing(kit::Glyph::close), QRectF(5.5, 5.5, 11, 11), 2.4, Theme::statusRed);
}

// --- CounterStepper ------------------------------------------------------------------------------

CounterStepper::CounterStepper(std::int64_t value, std::int64_t lower, std::int64_t upper, QWidget* parent)
    : QWidget(parent), value_(value), lower_(lower), upper_(upper) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    minus_ = new StepButton(QStringLiteral("\u2212"), localized("Decrease"), this);
    plus_ = new StepButton(QStringLiteral("+"), localized("Increase"), this);
    row->addWidget(minus_, 0, Qt::AlignVCenter);
    row->addWidget(plus_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(minus_, &QAbstractButton::clicked, this, [this] { emit set(std::max(value_ - 1, lower_)); });
    connect(plus_, &QAbstractButton::clicked, this, [this] { emit set(std::min(value_ + 1, upper_)); });
    refresh();
}

void CounterStepper::setValue(std::int64_t value) {
    value_ = value;
    refresh();
}

void CounterStepper::refresh() {
    minus_->setEnabled(value_ > lower_);
    plus_->setEnabled(value_ < upper_);
    minus_->update();
    plus_->update();
}

// --- MonoValueBox --------------------------------------------------------------------------------

namespace {
constexpr int kBoxPadX = 11, kBoxPadY = 8;
const QFont& valueFont() {
    static const QFont font = kit::monoFont(11);
    return font;
}
}  // namespace

MonoValueBox::MonoValueBox(const QString& text, const QColor& tint, std::optional<int> lineLimit, QWidget* parent)
    : QWidget(parent), text_(text), tint_(tint), lineLimit_(lineLimit) {
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(text);
}

void MonoValueBox::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList MonoValueBox::linesFor(double textWidth) const {
    // Wrap at the width; past the line limit the last line shows the rest of the text with its
    // middle cut out, so both ends of a long path stay readable.
    QStringList lines;
    QTextLayout layout(text_, valueFont());
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, textWidth));
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const std::size_t limit = lineLimit_ ? static_cast<std::size_t>(std::max(1, *lineLimit_)) : spans.size();
    for (std::size_t i = 0; i < spans.size() && i < limit; ++i) {
        if (i + 1 == limit && spans.size() > limit) {
            const QString rest = text_.mid(spans[i].first);
            lines << QFontMetricsF(valueFont()).elidedText(rest, Qt::ElideMiddle, std::max(1.0, textWidth));
        } else {
            lines << text_.mid(spans[i].first, spans[i].second).trimmed();
        }
    }
    if (lines.isEmpty()) lines << QString();
    return lines;
}

QStringList MonoValueBox::shownLines() const { return linesFor(width() - 2 * kBoxPadX); }

QSize MonoValueBox::sizeHint() const {
    const QFontMetricsF metrics(valueFont());
    const int w = static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 2 * kBoxPadX + 1;
    return {w, heightForWidth(w)};
}

QSize MonoValueBox::minimumSizeHint() const { return {2 * kBoxPadX + 20, heightForWidth(2 * kBoxPadX + 20)}; }

int MonoValueBox::heightForWidth(int width) const {
    const QFontMetricsF metrics(valueFont());
    const auto count = linesFor(width - 2 * kBoxPadX).size();
    return static_cast<int>(std::ceil(metrics.lineSpacing() * count)) + 2 * kBoxPadY;
}

void MonoValueBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(painter, rect(), fieldChrome());
    painter.setFont(valueFont());
    painter.setPen(tint_);
    const QFontMetricsF metrics(valueFont());
    double y = kBoxPadY + metrics.ascent();
    for (const QString& line : shownLines()) {
        painter.drawText(QPointF(kBoxPadX, y), line);
        y += metrics.lineSpacing();
    }
}

// --- ResetButton ---------------------------------------------------------------------------------

ResetButton::ResetButton(const QString& tab, bool armed, QWidget* parent)
    : QAbstractButton(parent), tab_(tab), armed_(armed) {
    setFont(kit::brandFont(kit::FontWeight::regular, 12));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    disarm_.setSingleShot(true);
    disarm_.setInterval(armedMilliseconds);
    connect(&disarm_, &QTimer::timeout, this, [this] {
        armed_ = false;
        describe();
        emit armedChanged(false);
    });
    connect(this, &QAbstractButton::clicked, this, &ResetButton::press);
    describe();
}

void ResetButton::setTab(const QString& tab) {
    tab_ = tab;
    describe();
}

void ResetButton::setArmed(bool armed) {
    if (!armed) disarm_.stop();
    if (armed == armed_) return;
    armed_ = armed;
    describe();
}

void ResetButton::press() {
    if (!armed_) {
        armed_ = true;
        disarm_.start();
        describe();
        emit armedChanged(true);
        return;
    }
    disarm_.stop();
    emit reset();
    armed_ = false;
    describe();
    emit armedChanged(false);
}

QString ResetButton::face() const {
    return armed_ ? localized("Confirm reset") : localized("Reset %@", {tab_.toStdString()});
}

void ResetButton::describe() {
    setText(face());
    setToolTip(armed_ ? localized("Click again to put every %@ setting back to its default.", {tab_.toStdString()})
                      : localized("Put every %@ setting back to its default.", {tab_.toStdString()}));
    updateGeometry();
    update();
}

QSize ResetButton::sizeHint() const {
    const double w = QFontMetricsF(font()).horizontalAdvance(face());
    return {static_cast<int>(std::ceil(w)) + 32, 30};
}

void ResetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(hovering_ ? 0.85 : 1.0);
    kit::paintSurface(painter, rect(),
                      armed_ ? kit::Surface{8, Theme::withOpacity(Theme::statusRed, 0.14),
                                            Theme::withOpacity(Theme::statusRed, 0.5), 1}
                             : fieldChrome());
    painter.setFont(font());
    painter.setPen(armed_ ? Theme::statusRed : Theme::inkDim);
    painter.drawText(rect(), Qt::AlignCenter, face());
}

void ResetButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ResetButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// --- VerificationInfoButton ----------------------------------------------------------------------

VerificationInfoButton::VerificationInfoButton(double size, QWidget* parent) : QAbstractButton(parent), size_(size) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localized("What each verification level proves"));
    setToolTip(explanation());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this,
            [this] { QToolTip::showText(mapToGlobal(rect().bottomLeft()), explanation(), this); });
}

QString VerificationInfoButton::explanation() {
    QStringList parts;
    for (const CopyMode mode : CopyMode::allCases())
        parts << QString::fromStdString(mode.displayName()) + QStringLiteral(": ") +
                     QString::fromStdString(mode.tooltip());
    return parts.join(QStringLiteral("\n\n"));
}

QSize VerificationInfoButton::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void VerificationInfoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::strokeGlyph(painter, kit::glyphDrawing(kit::Glyph::info), QRectF(rect()), 1.8, Theme::inkMuted);
}

}  // namespace marlox::zidodev::settings
