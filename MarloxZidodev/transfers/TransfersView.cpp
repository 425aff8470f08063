#include "transfers/TransfersView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "kit/Buttons.h"
#include "kit/DarkScroll.h"
#include "model/AppModel.h"
#include "model/ToolText.h"
#include "text/ByteFormat.h"
#include "transfers/TransferRow.h"
#include "transfers/VerdictViews.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

// --- Count texts ---------------------------------------------------------------------------------

std::vector<TextRun> strongRuns(const QString& marked) {
    std::vector<TextRun> runs;
    const auto parts = marked.split("**");
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!parts[i].isEmpty()) runs.push_back({parts[i], i % 2 == 1});
    return runs;
}

CountText::CountText(const QColor& strongColor, QWidget* parent) : QWidget(parent), strongColor_(strongColor) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CountText::setMarked(const QString& marked) {
    auto runs = strongRuns(marked);
    if (runs == runs_) return;
    runs_ = std::move(runs);
    setAccessibleName(plainText());
    updateGeometry();
    update();
}

QString CountText::plainText() const {
    QString out;
    for (const auto& r : runs_) out += r.text;
    return out;
}

namespace {
QFont runFont(bool strong) { return kit::monoFont(11, 0, strong ? kit::FontWeight::medium : kit::FontWeight::regular); }
}  // namespace

QSize CountText::sizeHint() const {
    double w = 0, h = 0;
    for (const auto& r : runs_) {
        const QFontMetricsF m(runFont(r.strong));
        w += m.horizontalAdvance(r.text);
        h = std::max(h, m.height());
    }
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void CountText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = rtl ? width() : 0;
    for (const auto& r : runs_) {
        const QFont f = runFont(r.strong);
        const QFontMetricsF m(f);
        const double w = m.horizontalAdvance(r.text);
        if (rtl) x -= w;
        p.setFont(f);
        p.setPen(r.strong ? strongColor_ : inkMuted);
        p.drawText(QPointF(x, (height() - m.height()) / 2 + m.ascent()), r.text);
        if (!rtl) x += w;
    }
}

// --- Card view -----------------------------------------------------------------------------------

struct TransferCardView::Header {
    QWidget* root = nullptr;
    LineText* name = nullptr;
    LineText* facts = nullptr;
    Tile* tier = nullptr;
    LineText* tierText = nullptr;
    CardVerdictChip* chip = nullptr;
    kit::TextAction* erase = nullptr;
};

namespace {
enum class HeaderKind { wide, medium, narrow };
}

TransferCardView::TransferCardView(const TransferCard& card, AppModel& model, TransferCards& cards,
                                   DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), card_(card), model_(model), cards_(cards), desktop_(desktop) {
    auto* column = vbox(0, this);
    header_ = new ViewThatFits(this);
    for (auto kind : {HeaderKind::wide, HeaderKind::medium, HeaderKind::narrow}) {
        auto* h = new Header;
        h->root = new QWidget;
        h->name = new LineText({}, kit::brandFont(kit::FontWeight::semibold, 15), ink, Qt::ElideRight);
        h->facts = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideRight);
        h->tier = new Tile(kit::Surface{5, Qt::transparent, Qt::transparent, 1}, QMargins(6, 2, 6, 2),
                           QBoxLayout::LeftToRight, 0);
        h->tierText = new LineText({}, kit::monoFont(10, 0.08), accentSoft, Qt::ElideNone, true);
        h->tier->body()->addWidget(h->tierText);
        h->tier->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        h->tier->setToolTip(appText("The weakest verification tier any copy of this card ran at"));
        h->chip = new CardVerdictChip(card.summary.verdict, false, 10, kind == HeaderKind::narrow);
        h->erase = new kit::TextAction(appText("Erase card…"), kit::brandFont(kit::FontWeight::medium, 12), ink,
                                       {.surface = {8, white(0.06), white(0.12), 1}, .padding = {11, 0, 11, 0},
                                        .height = 26, .centred = true});
        h->erase->setToolTip(appText("Open Safe Erase for this card. It checks the card against your backup folders "
                                     "again and asks you to confirm before anything is written."));
        connect(h->erase, &QAbstractButton::clicked, this, [this] { cards_.openSafeErase(card_); });
        auto* l = vbox(8, h->root);
        h->root->setContentsMargins(14, 11, 14, 11);
        if (kind == HeaderKind::narrow) {
            auto* top = hbox(8);
            top->addWidget(h->name, 1);
            top->addWidget(h->tier);
            l->addLayout(top);
            l->addWidget(h->facts);
            l->addWidget(h->chip);
            l->addWidget(h->erase, 0, Qt::AlignLeading);
        } else {
            auto* facts = hbox(10);
            facts->addWidget(h->name);
            facts->addWidget(h->facts);
            facts->addWidget(h->tier);
            facts->addStretch(1);
            if (kind == HeaderKind::wide) {
                auto* row = hbox(10);
                row->addLayout(facts, 1);
                row->addSpacing(10);
                row->addWidget(h->chip);
                row->addWidget(h->erase);
                l->addLayout(row);
            } else {
                l->addLayout(facts);
                auto* row = hbox(10);
                row->addWidget(h->chip);
                row->addStretch(1);
                row->addWidget(h->erase);
                l->addLayout(row);
            }
        }
        h->root->installEventFilter(this);
        header_->add(h->root);
        headers_.push_back(h);
    }
    column->addWidget(header_);
    rule_ = hairline(0.07, this);
    column->addWidget(rule_);
    linesBox_ = new QWidget(this);
    rowsLayout_ = vbox(10, linesBox_);
    linesBox_->setContentsMargins(14, 10, 14, 10);
    column->addWidget(linesBox_);
    apply();
}

void TransferCardView::setCard(const TransferCard& card) {
    if (card == card_) return;
    card_ = card;
    apply();
}

void TransferCardView::headerClicked() {
    if (!card_.isFinished()) return;
    showLines_ = !showLines_;
    apply();
}

bool TransferCardView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (auto* h : headers_)
            if (watched == h->root) headerClicked();
    }
    return QWidget::eventFilter(watched, event);
}

bool TransferCardView::rowsVisible() const { return !linesBox_->isHidden(); }

void TransferCardView::apply() {
    const auto& s = card_.summary;
    const bool finished = card_.isFinished();
    const bool folded = finished && !showLines_;
    QStringList facts;
    if (card_.camera) facts << qs(*card_.camera);
    if (card_.files > 0) facts << appText("%lld files", {card_.files});
    if (card_.bytes > 0) facts << qs(ByteFormat::human(card_.bytes));
    if (folded) facts << appText("%lld drives", {s.requested});
    if (s.warnings > 0) facts << appText("%lld warnings", {s.warnings});
    const bool safe = CardVerdict::isSafeToErase(s.verdict);
    for (auto* h : headers_) {
        h->name->setText(qs(card_.name));
        h->facts->setText(facts.join(" · "));
        h->facts->setVisible(!facts.isEmpty());
        h->tier->setVisible(s.weakestTier.has_value());
        if (s.weakestTier) {
            const QColor color = *s.weakestTier == CopyMode::pro ? accentSoft : tungsten;
            h->tierText->setText(upperInAppLanguage(s.weakestTier->displayName()));
            h->tierText->setColor(color);
            h->tier->setSurface(kit::Surface{5, Qt::transparent, withOpacity(color, 0.45), 1});
        }
        h->chip->setVerdict(s.verdict);
        h->erase->setVisible(safe);
    }
    header_->setToolTip(!finished   ? QString()
                        : showLines_ ? appText("Click to fold this finished card to one line")
                                     : appText("Click to show each destination of this card"));
    const bool lines = !finished || showLines_;
    rule_->setVisible(lines);
    linesBox_->setVisible(lines);
    syncRows();
    setAccessibleName(qs(card_.name));
    update();
}

void TransferCardView::syncRows() {
    // Rows by transfer id: kept and updated, added in order, dropped when gone.
    std::vector<std::pair<std::string, TransferRow*>> kept;
    for (std::size_t i = 0; i < card_.rows.size(); ++i) {
        const auto& value = card_.rows[i];
        auto it = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.first == value.transfer.id; });
        TransferRow* row;
        if (it != rows_.end()) {
            row = it->second;
            row->setRow(value);
            rows_.erase(it);
        } else {
            row = new TransferRow(value, model_, desktop_, linesBox_);
        }
        if (rowsLayout_->indexOf(row) != static_cast<int>(i)) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(static_cast<int>(i), row);
        }
        kept.emplace_back(value.transfer.id, row);
    }
    for (auto& [id, row] : rows_) delete row;
    rows_ = std::move(kept);
    if (card_.now) {
        if (!now_) {
            now_ = new NowLine(*card_.now, linesBox_);
            rowsLayout_->addWidget(now_);
        } else {
            now_->setFile(*card_.now);
        }
    } else if (now_) {
        delete now_;
        now_ = nullptr;
    }
}

TransferRow* TransferCardView::row(const std::string& transferId) const {
    for (const auto& [id, row] : rows_)
        if (id == transferId) return row;
    return nullptr;
}

int TransferCardView::headerLayout() const { return header_->chosen(); }
QString TransferCardView::factsText() const { return headers_[static_cast<std::size_t>(headerLayout())]->facts->text(); }
QWidget* TransferCardView::tierMark() const { return headers_[static_cast<std::size_t>(headerLayout())]->tier; }
CardVerdictChip* TransferCardView::chip() const { return headers_[static_cast<std::size_t>(headerLayout())]->chip; }
QAbstractButton* TransferCardView::eraseButton() const {
    return headers_[static_cast<std::size_t>(headerLayout())]->erase;
}
QWidget* TransferCardView::header() const { return header_; }

void TransferCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool safe = CardVerdict::isSafeToErase(card_.summary.verdict);
    kit::paintSurface(p, QRectF(rect()),
                      kit::Surface{14, safe ? withOpacity(statusGreen, 0.05) : white(0.05),
                                   safe ? withOpacity(statusGreen, 0.35) : white(0.12), 1});
}

// --- The list ------------------------------------------------------------------------------------

TransfersView::TransfersView(AppModel& model, TransferCards& cards, DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), model_(model), cards_(cards), desktop_(desktop) {
    auto* column = vbox(8, this);
    auto* header = hbox(12);
    header->setContentsMargins(2, 0, 2, 0);
    active_ = new CountText(tungsten);
    queued_ = new CountText(ink);
    done_ = new CountText(statusGreen);
    rate_ = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideNone, true);
    clear_ = new kit::TextAction(appText("Clear finished"), kit::brandFont(kit::FontWeight::medium, 11), inkDim,
                                 {.surface = {7, white(0.06), white(0.12), 1}, .padding = {10, 0, 10, 0}, .height = 24,
                                  .centred = true});
    clear_->setToolTip(appText("Remove every finished transfer from the list (⌘K). Nothing on any drive is touched."));
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearFinishedTransfers(); });
    header->addWidget(active_);
    header->addWidget(queued_);
    header->addWidget(done_);
    header->addWidget(rate_);
    header->addStretch(1);
    header->addWidget(clear_);
    column->addLayout(header);
    noticesLayout_ = vbox(8);
    column->addLayout(noticesLayout_);
    scroll_ = kit::darkScrollArea(this);
    auto* inner = new QWidget;
    column_ = vbox(10, inner);
    inner->setContentsMargins(1, 0, 1, 0);
    column_->addStretch(1);
    scroll_->setWidget(inner);
    column->addWidget(scroll_, 1);
    connect(&cards_, &TransferCards::cardsChanged, this, &TransfersView::apply);
    connect(&model_, &AppModel::changed, this, &TransfersView::apply);
    apply();
}

void TransfersView::apply() {
    const auto& transfers = model_.manager().transfers();
    std::int64_t active = 0, queued = 0, done = 0;
    double speed = 0;
    bool anyTerminal = false;
    for (const auto& t : transfers) {
        if (t.state.isActive()) {
            ++active;
            if (std::isfinite(t.stats.speed) && t.stats.speed > 0) speed += t.stats.speed;
        }
        if (t.state == TransferState::queued) ++queued;
        if (t.state == TransferState::done) ++done;
        anyTerminal = anyTerminal || t.state.isTerminal();
    }
    active_->setMarked(appText("**%lld** active", {active}));
    queued_->setMarked(appText("**%lld** queued", {queued}));
    done_->setMarked(appText("**%lld** done", {done}));
    rate_->setText(qs(ByteFormat::perSecond(speed)));
    rate_->setVisible(speed > 0);
    clear_->setVisible(anyTerminal);

    std::vector<QString> notices;
    for (const auto& n : model_.continuationNotices()) notices.push_back(qs(n));
    if (notices != noticeTexts_) {
        noticeTexts_ = notices;
        clearLayout(noticesLayout_);
        for (const auto& text : notices) {
            auto* tile = new Tile(kit::Surface{6, withOpacity(statusGreen, 0.08)}, QMargins(8, 6, 8, 6),
                                  QBoxLayout::LeftToRight, 6);
            tile->body()->addWidget(symbolIcon("arrow.triangle.merge", 10, statusGreen), 0, Qt::AlignTop);
            auto* line = new LineText(text, kit::monoFont(10), inkMuted, Qt::ElideRight);
            line->setToolTip(text);
            tile->body()->addWidget(line, 1);
            noticesLayout_->addWidget(tile);
        }
    }

    // Card views by key, in the grouping's order.
    const auto& cards = cards_.cards();
    std::vector<std::pair<CardVerdict::CardKey, TransferCardView*>> kept;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v.first == cards[i].key; });
        TransferCardView* view;
        if (it != views_.end()) {
            view = it->second;
            view->setCard(cards[i]);
            views_.erase(it);
        } else {
            view = new TransferCardView(cards[i], model_, cards_, desktop_);
        }
        if (column_->indexOf(view) != static_cast<int>(i)) {
            column_->removeWidget(view);
            column_->insertWidget(static_cast<int>(i), view);
        }
        kept.emplace_back(cards[i].key, view);
    }
    for (auto& [key, view] : views_) delete view;
    views_ = std::move(kept);
}

TransferCardView* TransfersView::card(const CardVerdict::CardKey& key) const {
    for (const auto& [k, v] : views_)
        if (k == key) return v;
    return nullptr;
}

std::vector<TransferCardView*> TransfersView::cardViews() const {
    std::vector<TransferCardView*> out;
    for (const auto& [k, v] : views_) out.push_back(v);
    return out;
}

}  // namespace marlox::zidodev::transfersui
