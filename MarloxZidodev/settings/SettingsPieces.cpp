#include "settings/SettingsPieces.h"

#include <cmath>

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/Pills.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"

namespace marlox::zidodev::settings {

using namespace marlox::kit;

void BoundPage::bind(std::function<void()> refresher) {
    refresher();
    refreshers_.push_back(std::move(refresher));
}

void BoundPage::refresh() {
    for (const auto& refresher : refreshers_) refresher();
}

namespace {
class ParentCover : public QObject {
public:
    explicit ParentCover(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->parentWidget()->installEventFilter(this);
        widget->setGeometry(widget->parentWidget()->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_->parentWidget() && event->type() == QEvent::Resize)
            widget_->setGeometry(widget_->parentWidget()->rect());
        return false;
    }

private:
    QWidget* widget_;
};
}  // namespace

QScrollArea* clearScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->viewport()->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(250, 250, 249, 38); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    return scroll;
}

void coverParent(QWidget* widget) {
    if (widget->parentWidget()) new ParentCover(widget);
}

MonoLine::MonoLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setFont(font);
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void MonoLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void MonoLine::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize MonoLine::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize MonoLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MonoLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font()).elidedText(text_, Qt::ElideMiddle, width()));
}

MonoLine* monoLine(const QString& text, double size, const QColor& color, QWidget* parent) {
    return new MonoLine(text, monoFont(size), color, parent);
}

Slot::Slot(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setVisible(false);
}

void Slot::setContent(QWidget* content) {
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        layout()->addWidget(content_);
    }
    setVisible(content_ != nullptr);
}
RadedidOvivir* boundSwitch(QWidget* parent, bool destructive) {
    return new RadedidOvivir(false, destructive ? RadedidOvivirRole::destructive : RadedidOvivirRole::standard, parent);
}

void showSwitch(RadedidOvivir* control, bool on) {
    if (control->isChecked() == on) return;
    const QSignalBlocker quiet(control);
    control->setChecked(on);
}

void showPill(PillPair* pills, const QVariant& value) {
    const QSignalBlocker quiet(pills);
    pills->setSelection(value);
}
MenuButton::MenuButton(const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
    setText(title);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &MenuButton::popUp);
}

void MenuButton::setTitle(const QString& title) {
    if (title == text()) return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void MenuButton::setStyle(Style style) {
    style_ = std::move(style);
    updateGeometry();
    update();
}

void MenuButton::setOptions(std::vector<Option> options) { options_ = std::move(options); }

void MenuButton::choose(const QVariant& value) { emit chosen(value); }

QSize MenuButton::sizeHint() const {
    const QFontMetricsF metrics(style_.font);
    const double chevron = style_.chevron ? 6 + 10 : 0;
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + chevron + 2 * style_.horizontalPadding)),
            static_cast<int>(std::ceil(style_.height))};
}

void MenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    paintSurface(painter, QRectF(rect()), {style_.cornerRadius, style_.fill, style_.stroke, 1});
    QRectF inner = QRectF(rect()).adjusted(style_.horizontalPadding, 0, -style_.horizontalPadding, 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (style_.chevron) {
        const QRectF glyph(rtl ? inner.left() : inner.right() - 10, height() / 2.0 - 5, 10, 10);
        strokeGlyph(painter, glyphDrawing(Glyph::chevronDown), glyph, 2, style_.color);
        if (rtl)
            inner.setLeft(inner.left() + 16);
        else
            inner.setRight(inner.right() - 16);
    }
    painter.setFont(style_.font);
    painter.setPen(style_.color);
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeading,
                     QFontMetricsF(style_.font).elidedText(text(), Qt::ElideRight, inner.width()));
}

void MenuButton::popUp() {
    QMenu menu(this);
    for (const auto& option : options_) {
        if (option.label.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(option.label);
        action->setCheckable(option.checked);
        action->setChecked(option.checked);
        const QVariant value = option.value;
        connect(action, &QAction::triggered, this, [this, value] { emit chosen(value); });
    }
    menu.exec(mapToGlobal(QPoint(0, height())));
}

}  // namespace marlox::zidodev::settings
