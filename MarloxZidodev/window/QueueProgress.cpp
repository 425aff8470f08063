#include "window/QueueProgress.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <set>

#include "kit/BrandFonts.h"
#include "kit/KitAccessibility.h"
#include "kit/Surfaces.h"
#include "kit/TextFormats.h"
#include "kit/Theme.h"
#include "queue/TransferManager.h"
#include "text/ByteFormat.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

QString transfersSummaryText(const std::vector<Transfer>& transfers) {
    std::int64_t running = 0, queued = 0, finished = 0;
    for (const auto& t : transfers) {
        if (t.state.isActive()) ++running;
        else if (t.state.isTerminal()) ++finished;
        else ++queued;
    }
    QStringList parts;
    if (running > 0) parts << tx("%lld running", {running});
    if (queued > 0) parts << tx("%lld queued", {queued});
    if (finished > 0) parts << tx("%lld finished", {finished});
    if (parts.isEmpty()) parts << tx("%lld transfers", {static_cast<std::int64_t>(transfers.size())});
    return parts.join(QString::fromUtf8(" · "));
}

TransfersLiveSummary::TransfersLiveSummary(QWidget* parent)
    : kit::KitText(transfersSummaryText({}), kit::monoFont(10), kit::Theme::inkFaint, parent) {
    setLines(Lines::single);
}

void TransfersLiveSummary::setTransfers(const std::vector<Transfer>& transfers) { setText(transfersSummaryText(transfers)); }

CapsuleWidths capsuleWidths(const TransferProgressBar& bar, double width, double floor) {
    CapsuleWidths w;
    w.copy = std::max(bar.copyFraction() * width, bar.copyFraction() > 0 ? floor : 0.0);
    w.verify = std::min(std::max(bar.verifyFraction() * width, bar.verifyFraction() > 0 ? floor : 0.0), w.copy);
    return w;
}

namespace {

QString progressValue(const TransferProgressBar& bar) {
    return tx("%@ copied, %@ verified",
              {kit::formatPercent(bar.copyFraction()).toStdString(), kit::formatPercent(bar.verifyFraction()).toStdString()});
}

void fillCapsule(QPainter& painter, double x, double y, double w, double h, const QColor& color) {
    if (w <= 0) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(kit::capsule(QRectF(x, y, w, h)));
}

}  // namespace

QueueAggregateBar::QueueAggregateBar(QWidget* parent) : QWidget(parent) {
    setFixedSize(120, 5);
    kit::setAccessibleElement(this, tx("Queue progress"));
    setTransfers({});
}

void QueueAggregateBar::setTransfers(const std::vector<Transfer>& transfers) {
    bar_ = TransferProgressBar::aggregate(transfers);
    kit::setAccessibleValue(this, bar_.isComplete() ? tx("All transfers done") : progressValue(bar_));
    update();
}

void QueueAggregateBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    fillCapsule(painter, 0, 0, w, h, kit::Theme::trackFill);
    const auto widths = capsuleWidths(bar_, w, 4);
    if (bar_.isComplete()) {
        fillCapsule(painter, 0, 0, widths.copy, h, kit::Theme::done);
        return;
    }
    fillCapsule(painter, 0, 0, widths.copy, h, kit::Theme::copying);
    if (widths.verify <= 0) return;
    kit::paintSurface(painter, QRectF(0, 0, widths.verify, h),
                      {h / 2, kit::Theme::verifying, rgb(0x0F0E14, 0.5), 0.5, true});
}

std::vector<CardProgress> transferCards(const TransferManager& manager) {
    std::vector<CardProgress> cards;
    const auto groups = CardVerdict::group(manager.transfers(), [&](const std::string& id) -> std::optional<std::string> {
        const auto identity = manager.cardIdentity(id);
        return identity ? identity->volumeUUID : std::nullopt;
    });
    for (const auto& [key, transfers] : groups) {
        std::vector<CardVerdict::Copy> copies;
        for (const auto& t : transfers) copies.emplace_back(t, manager.queuedMode(t.id).value_or(CopyMode::pro));
        cards.push_back({key, CardVerdict::countCopies(copies), transfers});
    }
    return cards;
}

namespace {

// The thin two-colour bar of the progress line: no completed colour, no border.
class LineBar : public QWidget {
public:
    explicit LineBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(4);
        setMinimumWidth(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        kit::setAccessibleElement(this, tx("Progress of every running card"));
    }
    void setBar(const TransferProgressBar& bar) {
        bar_ = bar;
        kit::setAccessibleValue(this, progressValue(bar));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        fillCapsule(painter, 0, 0, w, h, kit::Theme::trackFill);
        const auto widths = capsuleWidths(bar_, w, 2);
        fillCapsule(painter, 0, 0, widths.copy, h, kit::Theme::copying);
        fillCapsule(painter, 0, 0, widths.verify, h, kit::Theme::verifying);
    }

private:
    TransferProgressBar bar_ = TransferProgressBar::empty();
};

kit::KitText* lineText(const QColor& color, QWidget* parent) {
    auto* t = new kit::KitText({}, kit::monoFont(11), color, parent);
    t->setLines(kit::KitText::Lines::single);
    t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return t;
}

}  // namespace

WindowProgressLine::WindowProgressLine(std::function<void(const std::string&)> settled, QWidget* parent)
    : QWidget(parent), settled_(std::move(settled)) {
    setObjectName("windowProgressLine");
    setFixedHeight(20);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    running_ = lineText(kit::Theme::ink, this);
    detail_ = lineText(kit::Theme::inkDim, this);
    bar_ = new LineBar(this);
    row->addWidget(running_);
    row->addWidget(detail_);
    row->addWidget(bar_, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{running_, detail_, bar_}) w->hide();
}

QString WindowProgressLine::timeLeftText(double s) {
    if (!std::isfinite(s) || s <= 0) return {};
    if (s < 60) return tx("under a minute left");
    const auto m = static_cast<std::int64_t>(std::ceil(s / 60));
    if (m >= 60) return tx("about %lld h %lld min left", {m / 60, m % 60});
    return tx("about %lld min left", {m});
}

QString WindowProgressLine::detailText(const CardVerdict::Overall& overall) {
    QStringList parts{tx("%lld of %lld copies proven", {overall.provenCopies, overall.requestedCopies})};
    if (overall.speed > 0) parts << QString::fromStdString(ByteFormat::perSecond(overall.speed));
    if (overall.etaSeconds) parts << timeLeftText(*overall.etaSeconds);
    return parts.join(QString::fromUtf8(" · "));
}

void WindowProgressLine::setCards(const std::vector<CardProgress>& cards) {
    std::vector<std::pair<CardVerdict::Summary, std::vector<Transfer>>> pairs;
    std::vector<std::string> settledNow;
    for (const auto& card : cards) {
        pairs.emplace_back(card.summary, card.transfers);
        if (card.summary.active == 0 && card.summary.waiting == 0) settledNow.push_back(card.key.path);
    }
    overall_ = CardVerdict::overall(pairs);
    const bool showing = overall_.cardsRunning >= 1;
    for (QWidget* w : std::initializer_list<QWidget*>{running_, detail_, bar_}) w->setVisible(showing);
    if (showing) {
        running_->setText(tx("%lld cards running", {overall_.cardsRunning}));
        detail_->setText(detailText(overall_));
        static_cast<LineBar*>(bar_)->setBar(overall_.bar);
        kit::setAccessibleElement(this, running_->text() + ", " + detail_->text());
    }
    // Only a change hands cards on: the cards settled when the line first sees the list are not.
    if (settledPaths_ && settledNow != *settledPaths_) {
        const std::set<std::string> before(settledPaths_->begin(), settledPaths_->end());
        std::set<std::string> fresh;
        for (const auto& path : settledNow)
            if (!before.count(path)) fresh.insert(path);
        settledPaths_ = settledNow;
        for (const auto& path : fresh) settled_(path);
    } else if (!settledPaths_) {
        settledPaths_ = settledNow;
    }
}

}  // namespace marlox::zidodev
