#include "transfers/PanelControls.h"

#include <cmath>

#include <QApplication>
#include <QCalendarWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QTextCharFormat>

#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "kit/TextFormats.h"
#include "model/AppModel.h"
#include "model/PanelSupport.h"
#include "model/ToolText.h"
#include "text/LocalizationTable.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

namespace {
Qt::LayoutDirection appDirection() {
    return EngineLocalization::appLanguage().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}
}  // namespace

// --- Popover -------------------------------------------------------------------------------------

Popover::Popover(double width, QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(static_cast<int>(width));
    setLayoutDirection(appDirection());
    body_ = vbox(0, this);
}

void Popover::showAt(QWidget* anchor) {
    adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    QPoint at = below;
    if (const auto* screen = anchor->screen(); screen && below.y() + height() > screen->availableGeometry().bottom())
        at = anchor->mapToGlobal(QPoint(0, -height() - 4));
    move(at);
    show();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()), kit::Surface{10, sheetFill, white(0.08), 1});
}

void Popover::hideEvent(QHideEvent*) { emit closed(); }

// --- Info buttons --------------------------------------------------------------------------------

DisclosureInfoButton::DisclosureInfoButton(const QString& title, const QString& message, double size, QWidget* parent)
    : QAbstractButton(parent), title_(title), message_(message), size_(size) {
    glyph_ = new kit::GlyphIcon(kit::Glyph::info, size, 1.8, inkFaint, title, this);
    glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(message);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &DisclosureInfoButton::toggle);
}

QSize DisclosureInfoButton::sizeHint() const { return glyph_->sizeHint(); }

void DisclosureInfoButton::toggle() {
    if (showing()) {
        popover_->hide();
        return;
    }
    if (!popover_) {
        popover_ = new Popover(300, this);
        auto* content = new QWidget;
        auto* l = vbox(8, content);
        content->setContentsMargins(14, 14, 14, 14);
        l->addWidget(new kit::KitText(title_, kit::brandFont(kit::FontWeight::semibold, 12), ink));
        auto* message = new kit::KitText(message_, kit::brandFont(kit::FontWeight::regular, 11), inkMuted);
        message->setLineSpacing(4.95);
        l->addWidget(message);
        popover_->body()->addWidget(content);
        connect(popover_, &Popover::closed, this, [this] { glyph_->setColor(inkFaint); });
    }
    glyph_->setColor(accent);
    popover_->showAt(this);
}

namespace {
QString tierExplanation() {
    QStringList parts;
    for (const auto mode : CopyMode::allCases())
        parts << qs(mode.displayName()) + " — " + qs(mode.shortEvidence()) + "\n" + qs(mode.tooltip());
    return parts.join("\n\n");
}
}  // namespace

VerificationInfoButton::VerificationInfoButton(double size, QWidget* parent)
    : DisclosureInfoButton(appText("What each tier proves"), tierExplanation(), size, parent) {}

// --- Shoot date ----------------------------------------------------------------------------------

namespace {

const kit::AppDateFormatter& pillFormatter(bool compact) {
    static const auto full = kit::makeAppDateFormatter("EEE, MMM d", "EEEMMMd");
    static const auto shortForm = kit::makeAppDateFormatter("MMM d", "MMMd");
    return compact ? shortForm : full;
}

QFont pillDateFont() { return kit::monoFont(12); }
QFont captionFont() { return kit::monoFont(8, 0.16); }

}  // namespace

ShootDateControl::ShootDateControl(AppModel& model, std::function<Moment()> now, QWidget* parent)
    : QAbstractButton(parent), model_(model), now_(std::move(now)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(appText("Shoot date"));
    connect(this, &QAbstractButton::clicked, this, &ShootDateControl::togglePopover);
    connect(&model_, &AppModel::changed, this, &ShootDateControl::refresh);
    refresh();
}

void ShootDateControl::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    refresh();
}

QString ShootDateControl::dayKey() const {
    return qs(Clock::dayBucket(PanelSupport::effectiveDate(model_, now_())));
}

bool ShootDateControl::backdated() const { return PanelSupport::isBackdated(model_, now_()); }

bool ShootDateControl::yesterdayActive() const {
    const Moment now = now_();
    return PanelSupport::isPinned(model_) &&
           Clock::dayBucket(PanelSupport::effectiveDate(model_, now)) == Clock::dayBucket(PanelSupport::yesterday(now));
}

void ShootDateControl::refresh() {
    const bool back = backdated();
    const auto key = dayKey().toStdString();
    pillText_ = back ? pillFormatter(compact_).string(PanelSupport::effectiveDate(model_, now_())) : appText("Today");
    setToolTip(back ? appText("Files will be dated %@ (backdated)", {key})
                    : appText("Files will be dated today (%@)", {key}));
    setAccessibleDescription(back ? appText("Backdated to %@", {key}) : appText("Today, %@", {key}));
    updateGeometry();
    update();
    if (popover_) refreshPopover();
}

QSize ShootDateControl::sizeHint() const {
    const QFontMetricsF date(pillDateFont());
    double textWidth = date.horizontalAdvance(pillText_);
    double textHeight = date.height();
    if (!compact_) {
        const QFontMetricsF caption(captionFont());
        textWidth = std::max(textWidth, caption.horizontalAdvance(appText("SHOOT DATE")));
        textHeight += caption.height();
    }
    const double w = 10 + 15 + 8 + textWidth + 8 + 11 + 10;
    const double h = 5 + std::max(15.0, textHeight) + 5;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void ShootDateControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool back = backdated();
    kit::paintSurface(p, QRectF(rect()),
                      kit::Surface{9, withOpacity(tungsten, 0.1), withOpacity(tungsten, back ? 0.75 : 0.4), back ? 1.5 : 1.0});
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto place = [&](double x, double w) { return rtl ? width() - x - w : x; };
    const double cy = height() / 2.0;
    kit::strokeGlyph(p, kit::glyphDrawing(kit::Glyph::calendar), QRectF(place(10, 15), cy - 7.5, 15, 15), 1.8, tungsten);
    const double textX = 10 + 15 + 8;
    const QFontMetricsF date(pillDateFont());
    double textWidth = date.horizontalAdvance(pillText_);
    const auto align = rtl ? Qt::AlignRight : Qt::AlignLeft;
    if (compact_) {
        p.setFont(pillDateFont());
        p.setPen(tungsten);
        p.drawText(QRectF(place(textX, textWidth), 0, textWidth, height()), align | Qt::AlignVCenter, pillText_);
    } else {
        const QFontMetricsF caption(captionFont());
        const QString captionText = appText("SHOOT DATE");
        textWidth = std::max(textWidth, caption.horizontalAdvance(captionText));
        const double top = (height() - caption.height() - date.height()) / 2;
        p.setFont(captionFont());
        p.setPen(withOpacity(tungsten, 0.75));
        p.drawText(QRectF(place(textX, textWidth), top, textWidth, caption.height()), align | Qt::AlignVCenter, captionText);
        p.setFont(pillDateFont());
        p.setPen(tungsten);
        p.drawText(QRectF(place(textX, textWidth), top + caption.height(), textWidth, date.height()),
                   align | Qt::AlignVCenter, pillText_);
    }
    const double chevronX = textX + textWidth + 8;
    kit::strokeGlyph(p, kit::glyphDrawing(kit::Glyph::chevronDown), QRectF(place(chevronX, 11), cy - 5.5, 11, 11), 2,
                     tungsten);
}

void ShootDateControl::togglePopover() {
    if (popover_ && popover_->isVisible()) {
        popover_->hide();
        return;
    }
    if (!popover_) buildPopover();
    refreshPopover();
    popover_->showAt(this);
}

namespace {
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(7, 7); }
    QColor color = statusGreen;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(rect());
    }
};
}  // namespace

void ShootDateControl::buildPopover() {
    popover_ = new Popover(296, this);
    auto* content = new QWidget;
    auto* l = vbox(12, content);
    content->setContentsMargins(16, 16, 16, 16);
    auto* header = hbox(8);
    header->addWidget(new kit::GlyphIcon(kit::Glyph::calendar, 15, 1.8, accent));
    header->addWidget(new LineText(appText("Shoot date"), kit::brandFont(kit::FontWeight::semibold, 13), ink));
    header->addStretch(1);
    l->addLayout(header);
    l->addWidget(new kit::HelperText(appText("Sets the date used for {YYYY}{MM}{DD} tokens on the transfers you add, so "
                                             "yesterday's cards file under yesterday."),
                                     560));
    auto* pills = hbox(8);
    today_ = new kit::PillChoice(appText("Today"), std::nullopt, true);
    yesterday_ = new kit::PillChoice(appText("Yesterday"), std::nullopt, false);
    connect(today_, &QAbstractButton::clicked, this, [this] { PanelSupport::clearShootDate(model_); });
    connect(yesterday_, &QAbstractButton::clicked, this,
            [this] { PanelSupport::pinShootDateToYesterday(model_, now_()); });
    pills->addWidget(today_);
    pills->addWidget(yesterday_);
    pills->addStretch(1);
    l->addLayout(pills);
    calendar_ = new QCalendarWidget;
    calendar_->setFixedWidth(260);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setStyleSheet(QString("QCalendarWidget QWidget { alternate-background-color: #15141B; color: #FAFAF9; "
                                     "background: #15141B; selection-background-color: #7D62CE; }"));
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) {
        model_.pinShootDate(momentFromEpoch(static_cast<double>(QDateTime(day, QTime(12, 0)).toSecsSinceEpoch())));
    });
    l->addWidget(calendar_);
    auto* status = hbox(8);
    auto* dot = new Dot;
    dot_ = dot;
    status_ = new LineText({}, kit::monoFont(10), inkMuted, Qt::ElideRight);
    useToday_ = new kit::TextAction(appText("Use today"), kit::brandFont(kit::FontWeight::regular, 11), ink,
                                    {.centred = true, .underline = true});
    connect(useToday_, &QAbstractButton::clicked, this, [this] { PanelSupport::clearShootDate(model_); });
    status->addWidget(dot, 0, Qt::AlignVCenter);
    status->addWidget(status_, 1);
    status->addSpacing(8);
    status->addWidget(useToday_);
    l->addLayout(status);
    popover_->body()->addWidget(content);
}

void ShootDateControl::refreshPopover() {
    const bool back = backdated();
    const auto key = dayKey().toStdString();
    today_->setActive(!back);
    yesterday_->setActive(yesterdayActive());
    const auto seconds = static_cast<qint64>(std::floor(epochSeconds(PanelSupport::effectiveDate(model_, now_()))));
    const QDate shown = QDateTime::fromSecsSinceEpoch(seconds).date();
    if (calendar_->selectedDate() != shown) calendar_->setSelectedDate(shown);
    static_cast<Dot*>(dot_)->color = back ? tungsten : statusGreen;
    dot_->update();
    status_->setText(back ? appText("Backdated: files dated %@", {key}) : appText("Using today: files dated %@", {key}));
    status_->setColor(back ? tungsten : inkMuted);
    useToday_->setVisible(PanelSupport::isPinned(model_));
}

}  // namespace marlox::zidodev::transfersui
