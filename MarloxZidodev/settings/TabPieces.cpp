#include "settings/TabPieces.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/HairlineRule.h"
#include "kit/Pills.h"
#include "kit/KitAccessibility.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "kit/ZidodevTextField.h"
#include "naming/Tokens.h"

namespace marlox::zidodev::settings {

using namespace marlox::kit;

QString uiText(const std::string& key, std::vector<LocalizedPayload::Arg> args) {
    return qs(EngineText(key, std::move(args)).app());
}

std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

void BoundPage::bind(std::function<void()> refresher) {
    refresher();
    refreshers_.push_back(std::move(refresher));
}

void BoundPage::refresh() {
    for (const auto& refresher : refreshers_) refresher();
}

Section::Section(const QString& title, int spacing, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    title_ = new MonoLabel(title, 11, 0.22, Theme::tungsten, this);
    column->addWidget(title_);
    body_ = new QVBoxLayout;
    body_->setSpacing(spacing);
    column->addLayout(body_);
}

void Section::add(QWidget* row) { body_->addWidget(row); }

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

QWidget* dividedRow(QWidget* row, bool divider, QWidget* parent) {
    if (!divider) return row;
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new HairlineRule(Qt::Horizontal, holder));
    column->addWidget(row);
    return holder;
}

QWidget* hRow(const std::vector<QWidget*>& items, int spacing, bool trailingStretch, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* item : items) row->addWidget(item, 0, Qt::AlignVCenter);
    if (trailingStretch) row->addStretch(1);
    return holder;
}

QWidget* vColumn(const std::vector<QWidget*>& items, int spacing, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* item : items) column->addWidget(item);
    return holder;
}

KitText* fieldCaption(const QString& text, int width, QWidget* parent) {
    auto* caption = new KitText(text, brandFont(FontWeight::regular, 11), Theme::inkDim, parent);
    caption->setLines(KitText::Lines::single);
    caption->setFixedWidth(width);
    return caption;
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

NoteSlot::NoteSlot(CautionTone tone, std::optional<QString> title, QWidget* parent)
    : Slot(parent), tone_(tone), title_(std::move(title)) {}

void NoteSlot::setText(const QString& text) {
    if (text == text_ && (content() != nullptr) == !text.isEmpty()) return;
    text_ = text;
    setContent(text.isEmpty() ? nullptr : new CautionNote(title_, paragraphs(text), tone_));
}

CautionNote* NoteSlot::note() const { return qobject_cast<CautionNote*>(content()); }

LinkButton::LinkButton(const QString& title, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
    setText(title);
    setFont(brandFont(FontWeight::regular, 12));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
            static_cast<int>(std::ceil(metrics.height())) + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    QFont face = font();
    face.setUnderline(hovering_ && isEnabled());
    painter.setFont(face);
    painter.setPen(tint_);
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading, text());
}

void LinkButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void LinkButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

DeleteButton::DeleteButton(const QString& help, QWidget* parent) : QAbstractButton(parent) {
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DeleteButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, QRectF(rect()), {0, Theme::controlFill, Theme::controlStroke, 1, true});
    strokeGlyph(painter, glyphDrawing(Glyph::close), QRectF(rect()).adjusted(6, 6, -6, -6), 2.4,
                underMouse() ? Theme::statusRed : Theme::inkMuted);
}

namespace {

// One option of a ChoiceList: a round mark and the label.
class ChoiceRow : public QAbstractButton {
public:
    ChoiceRow(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setFont(brandFont(FontWeight::regular, 12));
        setCheckable(true);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 34, 28};
    }
    QSize minimumSizeHint() const override { return {60, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked())
            paintSurface(painter, box, {7, Theme::rgb(0x7D62CE, 0.10), Theme::rgb(0x7D62CE, 0.35), 1});
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF mark(rtl ? width() - 22 : 10, height() / 2.0 - 6, 12, 12);
        painter.setPen(QPen(isChecked() ? Theme::accent : Theme::inkMuted, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::accent);
            painter.drawEllipse(mark.adjusted(3, 3, -3, -3));
        }
        painter.setFont(font());
        painter.setPen(isChecked() ? Theme::ink : Theme::inkDim);
        const QRectF textRect = rtl ? QRectF(8, 0, width() - 38, height()) : QRectF(30, 0, width() - 38, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    }
};

}  // namespace

ChoiceList::ChoiceList(std::vector<Option> options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const auto& option : options_) {
        auto* row = new ChoiceRow(option.label, this);
        column->addWidget(row);
        rows_.push_back(row);
        const QVariant value = option.value;
        connect(row, &QAbstractButton::clicked, this, [this, value] {
            setSelection(value);
            emit chosen(value);
        });
    }
}

void ChoiceList::setSelection(const QVariant& value) {
    selection_ = value;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setChecked(options_[i].value == value);
        setAccessibleSelected(rows_[i], options_[i].value == value);
    }
}

int ChoiceList::selectedIndex() const {
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].value == selection_) return static_cast<int>(i);
    return -1;
}

RadedidOvivir* boundSwitch(QWidget* parent, bool destructive) {
    return new RadedidOvivir(false, destructive ? RadedidOvivirRole::destructive : RadedidOvivirRole::standard,
                             parent);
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

InlineToggle::InlineToggle(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    switch_ = boundSwitch(this);
    label_ = new KitText(label, brandFont(FontWeight::regular, 12), Theme::inkDim, this);
    label_->setLines(KitText::Lines::single);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(switch_, &QAbstractButton::toggled, this, &InlineToggle::toggled);
}

void InlineToggle::setOn(bool on) { showSwitch(switch_, on); }
bool InlineToggle::isOn() const { return switch_->isChecked(); }

void InlineToggle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) label_->setColor(isEnabled() ? Theme::inkDim : Theme::inkGhost);
    QWidget::changeEvent(event);
}

TextField::TextField(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    field_ = new ZidodevTextField({}, placeholder, 30, 8, this);
    row->addWidget(field_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(field_->lineEdit(), &QLineEdit::textEdited, this, &TextField::edited);
}

void TextField::setText(const QString& text) {
    if (field_->text() == text) return;
    const QSignalBlocker quiet(field_);
    field_->setText(text);
}

QString TextField::text() const { return field_->text(); }

void TextField::typeText(const QString& text) {
    field_->lineEdit()->setText(text);
    emit field_->lineEdit()->textEdited(text);
}

ListField::ListField(const QString& placeholder, QWidget* parent) : TextField(placeholder, parent) {
    field()->lineEdit()->installEventFilter(this);
    connect(this, &TextField::edited, this, [this](const QString& text) {
        draft_ = text;
        const auto parsed = parse(text);
        if (parsed != items_) {
            items_ = parsed;
            emit listEdited(parsed);
        }
    });
    connect(field()->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        draft_.reset();
        setList(items_);
    });
}

std::vector<std::string> ListField::parse(const QString& text) {
    std::vector<std::string> items;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        auto trimmed = trimSpacesAndTabs(ss(piece));
        if (!trimmed.empty()) items.push_back(std::move(trimmed));
    }
    return items;
}

void ListField::setList(const std::vector<std::string>& items) {
    if (draft_ && parse(*draft_) == items) {
        items_ = items;
        return;
    }
    draft_.reset();
    items_ = items;
    QStringList shown;
    for (const auto& item : items) shown << qs(item);
    setText(shown.join(QStringLiteral(", ")));
}

bool ListField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && draft_) {
        draft_.reset();
        setList(items_);
    }
    return TextField::eventFilter(watched, event);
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

MonoValueBox::MonoValueBox(const QColor& tint, int lineLimit, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 8, 11, 8);
    text_ = new KitText({}, monoFont(11), tint, this);
    text_->setLayoutDirection(Qt::LeftToRight);
    if (lineLimit == 1) text_->setLines(KitText::Lines::single);
    row->addWidget(text_);
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MonoValueBox::setText(const QString& text) { text_->setText(text); }
QString MonoValueBox::text() const { return text_->text(); }

void MonoValueBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, QRectF(rect()), {8, Theme::controlFill, Theme::controlStroke, 1});
}

namespace {

std::unique_ptr<icu::SimpleDateFormat> posixFormatter(std::string_view pattern) {
    auto formatter = Clock::formatter(pattern, icu::Locale("en_US_POSIX"));
    if (formatter) formatter->setLenient(false);
    return formatter;
}

}  // namespace

std::string MonoDateField::format(Moment date, std::string_view pattern) {
    const auto formatter = posixFormatter(pattern);
    if (!formatter) return {};
    icu::UnicodeString out;
    formatter->format(epochSeconds(date) * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<Moment> MonoDateField::parse(const std::string& text, std::string_view pattern) {
    const auto formatter = posixFormatter(pattern);
    if (!formatter) return std::nullopt;
    const auto trimmed = QString::fromStdString(text).trimmed().toStdString();
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(trimmed);
    icu::ParsePosition position(0);
    const UDate parsed = formatter->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return momentFromEpoch(parsed / 1000.0);
}

MonoDateField::MonoDateField(std::string pattern, int width, QWidget* parent)
    : QWidget(parent), pattern_(std::move(pattern)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    field_ = new TextField(qs(pattern_), this);
    field_->setFixedWidth(width);
    field_->setLayoutDirection(Qt::LeftToRight);
    error_ = new NoteSlot(CautionTone::caution, std::nullopt, this);
    column->addWidget(field_);
    column->addWidget(error_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(field_, &TextField::edited, this, [this](const QString& text) {
        if (const auto date = parse(ss(text), pattern_)) {
            error_->setText({});
            emit dateEdited(*date);
        } else {
            error_->setText(uiText("Not a %@: the pinned value has not changed.", {pattern_}));
        }
    });
}

void MonoDateField::setDate(Moment date) {
    const QString shown = qs(format(date, pattern_));
    if (const auto typed = parse(ss(field_->text()), pattern_); typed && qs(format(*typed, pattern_)) == shown) return;
    field_->setText(shown);
    error_->setText({});
}

bool MonoDateField::showsError() const { return !error_->text().isEmpty(); }
QString MonoDateField::errorText() const { return error_->text(); }

namespace {

// A token chip: "{name}" in the mono face, always left to right.
class TokenChip : public QAbstractButton {
public:
    TokenChip(const QString& name, QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("{") + name + QStringLiteral("}"));
        setFont(monoFont(9));
        setAccessibleName(text());
        setLayoutDirection(Qt::LeftToRight);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {std::max(104, static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 14),
                static_cast<int>(std::ceil(metrics.height())) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSurface(painter, QRectF(rect()), {5, Theme::controlFill, Theme::controlStroke, 1});
        painter.setFont(font());
        painter.setPen(Theme::accentSoft);
        painter.drawText(QRectF(rect()).adjusted(7, 4, -7, -4), Qt::AlignCenter,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width() - 14));
    }
};

// Chips in columns at least 104 points wide, 6 points apart both ways.
class TokenGrid : public QWidget {
public:
    TokenGrid(const std::vector<std::string>& tokens, QWidget* parent) : QWidget(parent) {
        for (const auto& token : tokens) chips.push_back(new TokenChip(qs(token), this));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    std::vector<QAbstractButton*> chips;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int columns = columnsFor(width);
        const int rows = (static_cast<int>(chips.size()) + columns - 1) / columns;
        return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * 6;
    }
    QSize sizeHint() const override { return {4 * 104 + 18, heightForWidth(4 * 104 + 18)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int columns = columnsFor(width());
        const double cell = (width() - 6.0 * (columns - 1)) / columns;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
            const int x = static_cast<int>(std::round(column * (cell + 6)));
            QRect place(x, row * (rowHeight() + 6), static_cast<int>(std::floor(cell)), rowHeight());
            chips[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
        }
    }

private:
    static int columnsFor(int width) { return std::max(1, (width + 6) / (104 + 6)); }
    int rowHeight() const { return chips.empty() ? 0 : chips.front()->sizeHint().height(); }
};

}  // namespace

FormatField::FormatField(const QString& title, std::vector<std::string> palette, const std::optional<QString>& help,
                         QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new MonoLabel(title.toUpper(), 11, 0.22, Theme::tungsten, this));
    if (help) column->addWidget(new HelperText(*help, 560, this));
    field_ = new TextField(uiText("format"), this);
    field_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(field_);
    column->addWidget(new HelperText(uiText("Click a token to insert it"), 560, this));
    palette_ = tokenGrid(palette);
    column->addWidget(palette_);
    groupsSlot_ = new Slot(this);
    column->addWidget(groupsSlot_);
    preview_ = new MonoValueBox(Theme::ink, 1, this);
    column->addWidget(preview_);
    connect(field_, &TextField::edited, this, &FormatField::edited);
}

QWidget* FormatField::tokenGrid(const std::vector<std::string>& tokens) {
    auto* grid = new TokenGrid(tokens, this);
    for (QAbstractButton* chip : grid->chips) {
        const QString token = chip->text();
        connect(chip, &QAbstractButton::clicked, this, [this, token] {
            field_->typeText(field_->text() + token);
        });
    }
    return grid;
}

void FormatField::setText(const QString& text) { field_->setText(text); }
void FormatField::setPreview(const QString& preview) { preview_->setText(preview); }

void FormatField::setGroups(const std::vector<TokenGroup>& groups) {
    const auto same = [](const TokenGroup& a, const TokenGroup& b) { return a.caption == b.caption && a.tokens == b.tokens; };
    if (groups.size() == groups_.size() && std::equal(groups.begin(), groups.end(), groups_.begin(), same) &&
        (groupsSlot_->content() != nullptr) == !groups.empty())
        return;
    groups_ = groups;
    if (groups.empty()) {
        groupsSlot_->setContent(nullptr);
        return;
    }
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const auto& group : groups) {
        auto* caption = new HelperText(group.caption, 560, holder);
        caption->setContentsMargins(0, 2, 0, 0);
        column->addWidget(caption);
        column->addWidget(tokenGrid(group.tokens));
    }
    groupsSlot_->setContent(holder);
}

std::vector<QAbstractButton*> FormatField::chips() const {
    std::vector<QAbstractButton*> out;
    for (auto* grid : findChildren<QWidget*>()) {
        if (auto* tokens = dynamic_cast<TokenGrid*>(grid)) out.insert(out.end(), tokens->chips.begin(), tokens->chips.end());
    }
    return out;
}

namespace {
QString withMidShoot(const std::string& caption, bool folder) {
    QString text = uiText(caption);
    if (folder)
        text += QStringLiteral(" ") + uiText("Changing one mid-shoot changes the folder name, so a second ingest of the "
                                             "same card lands beside the first instead of continuing it.");
    return text;
}
std::vector<std::string> names(std::span<const std::string_view> tokens) {
    return {tokens.begin(), tokens.end()};
}
}  // namespace

FormatField::TokenGroup FormatField::cardNameGroup(bool folder) {
    return {withMidShoot("The card's name: what you type on the source card and in the transfer panel, and what the "
                         "reports and the transfer log call it. An unnamed card falls back to the volume's own name, "
                         "so {Label} and {Source Name} then read the same. Anything that cannot be part of a folder "
                         "name (a slash, a “..”) is dropped from the path but kept on the paperwork.",
                         folder),
            names(Tokens::cardNamePalette)};
}

FormatField::TokenGroup FormatField::productionGroup(bool folder) {
    return {withMidShoot("From the production fields you fill in when a transfer starts. These names are reserved: an "
                         "element called Client is ignored in favour of the field. A blank field expands to nothing; "
                         "in a folder path its whole segment disappears.",
                         folder),
            names(Tokens::productionPalette)};
}

}  // namespace marlox::zidodev::settings
