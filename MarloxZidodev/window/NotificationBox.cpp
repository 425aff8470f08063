#include "window/NotificationBox.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "kit/BrandFonts.h"
#include "kit/HairlineRule.h"
#include "kit/KitText.h"
#include "kit/Surfaces.h"
#include "kit/TextFormats.h"
#include "kit/Theme.h"
#include "text/LocalizationTable.h"
#include "window/LinkAction.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

namespace {

QDateTime toDateTime(Moment moment) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(epochSeconds(moment) * 1000));
}

kit::KitText* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent) {
    return new kit::KitText(s, font, color, parent);
}

QWidget* row(const AppNotification& n, bool twentyFourHour, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(18, 11, 18, 11);
    h->setSpacing(10);
    h->setAlignment(Qt::AlignTop);
    auto* icon = new kit::GlyphIcon(NotificationBoxView::glyph(n.kind), 12, 1.8, NotificationBoxView::tint(n.kind), std::nullopt, w);
    icon->setFixedWidth(15);
    icon->setContentsMargins(0, 2, 0, 0);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(3);
    v->addWidget(text(QString::fromStdString(n.title), kit::brandFont(kit::FontWeight::medium, 12.5), kit::Theme::ink, w));
    if (!n.body.empty()) {
        auto* body = text(QString::fromStdString(n.body), kit::brandFont(kit::FontWeight::regular, 11), kit::Theme::inkDim, w);
        body->setLineSpacing(4.95);
        v->addWidget(body);
    }
    const auto now = Moment(std::chrono::system_clock::now());
    v->addWidget(text(NotificationBoxView::dateText(n.date, twentyFourHour, now), kit::monoFont(10), kit::Theme::inkGhost, w));
    h->addLayout(v, 1);
    return w;
}

}  // namespace

NotificationBoxView::NotificationBoxView(NotificationStore& store, std::string clock, QWidget* parent)
    : QWidget(parent), store_(store), twentyFourHour_(clock == "twentyFourHour") {
    setFixedWidth(width);
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(18, 16, 18, 14);
    h->setSpacing(10);
    auto* title = text(tx("Notifications"), kit::brandFont(kit::FontWeight::semibold, 17, -0.02), kit::Theme::ink, header);
    title->setLines(kit::KitText::Lines::single);
    h->addWidget(title);
    count_ = text({}, kit::monoFont(11), kit::Theme::inkGhost, header);
    static_cast<kit::KitText*>(count_)->setLines(kit::KitText::Lines::single);
    h->addWidget(count_);
    h->addStretch(1);
    h->addSpacing(10);
    clear_ = new LinkAction(tx("Clear"), 11, kit::Theme::ink, header);
    clear_->setToolTip(tx("Remove every notification from this list"));
    connect(clear_, &QAbstractButton::clicked, this, [this] { store_.clear(); });
    h->addWidget(clear_);
    outer->addWidget(header);
    outer->addWidget(new kit::HairlineRule(Qt::Horizontal, this));
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(body_);
    connect(&store_, &NotificationStore::changed, this, &NotificationBoxView::refresh);
    refresh();
}

kit::Glyph NotificationBoxView::glyph(AppNotification::Kind kind) {
    using K = AppNotification::Kind;
    switch (kind.value()) {
        case K::updateAvailable: return kit::Glyph::dropArrow;
        case K::transferFinished: return kit::Glyph::check;
        case K::transferFailed: return kit::Glyph::close;
        case K::verificationIssue: return kit::Glyph::alerts;
        case K::disk: return kit::Glyph::disk;
        case K::transferQueued: return kit::Glyph::zidodevArrow;
        case K::assignment: return kit::Glyph::person;
        case K::mediaCheck: return kit::Glyph::media;
        case K::actionFailed: return kit::Glyph::bolt;
        case K::info: return kit::Glyph::info;
    }
    return kit::Glyph::info;
}

QColor NotificationBoxView::tint(AppNotification::Kind kind) {
    switch (kind.severity().value()) {
        case AppNotification::Severity::alarm: return kit::Theme::statusRed;
        case AppNotification::Severity::warning: return kit::Theme::tungsten;
        case AppNotification::Severity::info: return kit::Theme::statusBlue;
    }
    return kit::Theme::statusBlue;
}

QString NotificationBoxView::dateText(Moment date, bool twentyFourHour, Moment now) {
    auto formatter = kit::makeAppDateFormatter("d MMM", "dMMM");
    const QString time = twentyFourHour ? "HH:mm" : "h:mm a";
    const bool today = toDateTime(date).date() == toDateTime(now).date();
    const QString pattern = today ? time : formatter.pattern() + " " + time;
    auto custom = kit::makeAppDateFormatter(pattern.toStdString(), pattern.toStdString(), formatter.locale());
    return custom.string(date);
}

void NotificationBoxView::refresh() {
    const auto& log = store_.log();
    static_cast<kit::KitText*>(count_)->setText(tx("%lld entries", {static_cast<std::int64_t>(log.items.size())}));
    clear_->setEnabled(!log.isEmpty());
    if (list_) {
        body_->removeWidget(list_);
        list_->hide();
        list_->deleteLater();
    }
    if (log.isEmpty()) {
        list_ = new QWidget(this);
        auto* v = new QVBoxLayout(list_);
        v->setContentsMargins(0, 34, 0, 34);
        v->setSpacing(10);
        v->addWidget(new kit::GlyphIcon(kit::Glyph::bell, 24, 1.8, kit::Theme::inkGhost, std::nullopt, list_), 0, Qt::AlignHCenter);
        auto* empty = text(tx("No notifications"), kit::brandFont(kit::FontWeight::regular, 12), kit::Theme::inkFaint, list_);
        empty->setLines(kit::KitText::Lines::single);
        v->addWidget(empty, 0, Qt::AlignHCenter);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        bool first = true;
        for (const auto& n : log.items) {
            if (!first) v->addWidget(new kit::HairlineRule(Qt::Horizontal, content));
            first = false;
            v->addWidget(row(n, twentyFourHour_, content));
        }
        v->addStretch(1);
        scroll->setWidget(content);
        content->adjustSize();
        scroll->setFixedHeight(std::min(listMaxHeight, content->sizeHint().height()));
        list_ = scroll;
    }
    body_->addWidget(list_);
    list_->show();
    adjustSize();
}

void NotificationBoxView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::Theme::sheetFill);
}

void NotificationBoxView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        store_.setOpen(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- Bell -----------------------------------------------------------------------------------------

NotificationBell::NotificationBell(NotificationStore& store, std::string clock, QWidget* parent)
    : QAbstractButton(parent), store_(store), clock_(std::move(clock)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { store_.setOpen(!store_.isOpen()); });
    connect(&store_, &NotificationStore::changed, this, &NotificationBell::follow);
    follow();
}

NotificationBoxView* NotificationBell::box() const {
    return popup_ ? popup_->findChild<NotificationBoxView*>() : nullptr;
}

QColor NotificationBell::bellColor() const {
    if (store_.isOpen()) return kit::Theme::accent;
    return store_.log().unreadCount() > 0 ? kit::Theme::ink : kit::Theme::inkMuted;
}

void NotificationBell::follow() {
    const auto badge = store_.log().badgeText();
    const int unread = store_.log().unreadCount();
    setToolTip(badge ? tx("Notifications: %@ unread", {*badge}) : tx("Notifications"));
    setAccessibleName(unread > 0 ? tx("Notifications, %lld unread", {unread}) : tx("Notifications"));
    if (store_.isOpen() && !popup_) {
        auto* popup = new QWidget(window(), Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new NotificationBoxView(store_, clock_, popup);
        layout->addWidget(box);
        popup->adjustSize();
        // Hangs below the bell, its trailing edge under the bell's.
        const QPoint below = mapToGlobal(QPoint(width(), height() + 6));
        popup->move(below.x() - popup->width(), below.y());
        connect(popup, &QObject::destroyed, this, [this] {
            if (store_.isOpen()) store_.setOpen(false);
        });
        popup_ = popup;
        popup->show();
        box->setFocus();
    } else if (!store_.isOpen() && popup_) {
        popup_->close();
    }
    update();
}

void NotificationBell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::strokeGlyph(painter, kit::glyphDrawing(kit::Glyph::bell), QRectF(0, (height() - 17) / 2.0, 17, 17), 1.8, bellColor());
    const auto badge = store_.log().badgeText();
    if (!badge) return;
    const QString label = QString::fromStdString(*badge);
    const QFont font = kit::monoFont(9, 0, kit::FontWeight::medium);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const double w = std::max(13.0, textWidth + (label.size() > 1 ? 6 : 0));
    // Over the glyph's top trailing corner, reaching 8 points past it (the bell's room).
    const QRectF badgeRect(width() - w, 0, w, 13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::Theme::statusRed);
    painter.drawPath(kit::capsule(badgeRect));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badgeRect, Qt::AlignCenter, label);
}

}  // namespace marlox::zidodev
