#include "transfers/TransferRow.h"

#include <cmath>

#include <QMenu>
#include <QPainter>

#include "kit/TextFormats.h"
#include "model/AppModel.h"
#include "model/ToolText.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "transfers/DesktopActions.h"
#include "transfers/VerdictViews.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

// --- Words and colours ---------------------------------------------------------------------------

namespace RowText {

StateLook state(const TransferCardRow& row) {
    const auto& t = row.transfer;
    switch (t.state.value()) {
    case TransferState::queued: return {appText("Queued"), inkMuted};
    case TransferState::running: return {appText("Copying"), tungsten};
    case TransferState::verifying: return {appText("Verifying"), accent};
    case TransferState::failed: return {appText("Failed"), statusRed};
    case TransferState::canceled: return {appText("Canceled"), tungsten};
    case TransferState::done: break;
    }
    if (t.hasWarnings())
        return {appText("Done • %lld warnings", {static_cast<std::int64_t>(t.warningTexts.size())}), tungsten};
    if (row.mode == CopyMode::verified) return {appText("✓ Size-checked"), statusGreen};
    if (row.mode == CopyMode::source) return {appText("✓ Size-checked, card fingerprinted"), statusGreen};
    if (CardVerdict::isContentProven(CardVerdict::Copy(t, row.mode))) return {appText("✓ Content proven"), statusGreen};
    if (t.stats.scanIncomplete) return {appText("Done • card not fully read"), tungsten};
    return {appText("Done • not read back"), tungsten};
}

QString status(const TransferCardRow& row) {
    const auto label = state(row).label;
    const TransferProgressBar bar(row.transfer.stats, row.transfer.state);
    if (row.transfer.state == TransferState::running) return label + " " + kit::formatPercent(bar.copyFraction());
    if (row.transfer.state == TransferState::verifying) return label + " " + kit::formatPercent(bar.verifyPassFraction());
    return label;
}

QString files(const TransferStats& stats) {
    QStringList parts{appText("%lld/%@ files", {stats.copiedFiles, stats.totalFiles >= 1 ? std::to_string(stats.totalFiles)
                                                                                           : std::string("?")})};
    if (stats.skipped > 0) parts << appText("%lld skipped", {stats.skipped});
    if (stats.renamed > 0) parts << appText("%lld renamed", {stats.renamed});
    return parts.join(" · ");
}

QString rate(const TransferStats& stats) {
    return "· " + qs(ByteFormat::perSecond(stats.speed)) + " · " +
           appText("ETA %@", {kit::formatDurationShort(stats.eta).toStdString()});
}

QString progressValue(const TransferCardRow& row) {
    const TransferProgressBar bar(row.transfer.stats, row.transfer.state);
    const auto label = state(row).label;
    if (bar.isComplete()) return label;
    return appText("%@, %@ copied, %@ verified", {label.toStdString(), kit::formatPercent(bar.copyFraction()).toStdString(),
                                                   kit::formatPercent(bar.verifyFraction()).toStdString()});
}

std::pair<double, double> segmentWidths(const TransferProgressBar& bar, double width) {
    const auto segment = [&](double fraction) { return fraction > 0 ? std::max(4.0, fraction * width) : 0.0; };
    const double copy = segment(bar.copyFraction());
    return {copy, std::min(segment(bar.verifyFraction()), copy)};
}

}  // namespace RowText

// --- Progress bar --------------------------------------------------------------------------------

TransferProgressView::TransferProgressView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
    setAccessibleName(appText("Transfer progress"));
}

void TransferProgressView::setRow(const TransferCardRow& row) {
    const bool same = row_ && row_->transfer.stats == row.transfer.stats && row_->transfer.state == row.transfer.state &&
                      row_->mode == row.mode && row_->transfer.warningTexts == row.transfer.warningTexts;
    row_ = row;
    if (same) return;
    setAccessibleDescription(RowText::progressValue(row));
    update();
}

void TransferProgressView::paintEvent(QPaintEvent*) {
    if (!row_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), height());
    p.fillPath(kit::capsule(track), trackFill);
    const TransferProgressBar bar(row_->transfer.stats, row_->transfer.state);
    const auto [copy, verify] = RowText::segmentWidths(bar, width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto segment = [&](double w) { return QRectF(rtl ? width() - w : 0, 0, w, height()); };
    if (row_->transfer.state.isTerminal()) {
        if (copy > 0) p.fillPath(kit::capsule(segment(copy)), RowText::state(*row_).color);
        return;
    }
    if (copy > 0) p.fillPath(kit::capsule(segment(copy)), tungsten);
    if (verify > 0) {
        kit::paintSurface(p, segment(verify), kit::Surface{0, accent, rgb(0x0F0E14, 0.5), 0.5, true});
    }
}

// --- Detail line ---------------------------------------------------------------------------------

namespace {

QWidget* smallChip(std::string_view symbol, const QString& text, const QColor& color, const QString& tooltip,
                   QWidget* parent) {
    auto* tile = new Tile(kit::Surface{4, withOpacity(color, 0.15)}, QMargins(5, 1, 5, 1), QBoxLayout::LeftToRight, 3,
                          parent);
    tile->body()->addWidget(symbolIcon(symbol, 8, color), 0, Qt::AlignVCenter);
    tile->body()->addWidget(new LineText(text, kit::monoFont(9, 0, kit::FontWeight::medium), color, Qt::ElideRight, true));
    tile->setToolTip(tooltip);
    tile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return tile;
}

QColor badgeColor(PostDeliveryBadge badge) {
    if (badge == PostDeliveryBadge::complete) return statusGreen;
    if (badge == PostDeliveryBadge::failed) return statusRed;
    return tungsten;
}

}  // namespace

TransferDetailLine::TransferDetailLine(QWidget* parent) : QWidget(parent) {
    hbox(8, this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool TransferDetailLine::applies(const TransferCardRow& row) {
    return row.transfer.cascadeVia || row.continuation || row.postDelivery.label();
}

std::vector<QString> TransferDetailLine::chipTexts() const { return texts_; }

void TransferDetailLine::setRow(const TransferCardRow& row) {
    Inputs in{row.transfer.cascadeVia, row.transfer.state == TransferState::queued, row.continuation, row.postDelivery};
    if (inputs_ == in) return;
    inputs_ = in;
    auto* line = static_cast<QHBoxLayout*>(layout());
    clearLayout(line);
    texts_.clear();
    if (in.cascadeVia) {
        const auto name = Bidi::isolated(*in.cascadeVia);
        const auto text = in.queued ? appText("waiting for %@", {name}) : appText("via %@", {name});
        texts_.push_back(text);
        line->addWidget(smallChip(in.queued ? "hourglass" : "arrow.triangle.branch", text, statusBlue, {}, this));
    }
    if (in.continuation) {
        if (const auto& proof = in.continuation->proof(); in.continuation->isContinuation() && proof) {
            const auto text = appText("ingest %lld · %@", {proof->priorIngests + 1, Bidi::isolated(proof->cardLabel)});
            texts_.push_back(text);
            line->addWidget(smallChip("arrow.triangle.merge", text, statusGreen, qs(proof->sentenceItem().app()), this));
        } else if (in.continuation->kind() == Continuation::Decision::Kind::separateFolder) {
            const auto text = appText("new folder");
            texts_.push_back(text);
            line->addWidget(smallChip("folder.badge.plus", text, tungsten, qs(in.continuation->refusal().value_or("")), this));
        }
    }
    if (const auto label = in.postDelivery.label()) {
        const QColor color = badgeColor(in.postDelivery);
        const QFont font = kit::monoFont(10, 0, kit::FontWeight::medium);
        auto* badge = new Tile(kit::Surface{5, withOpacity(color, 0.18)}, QMargins(7, 2, 7, 2), QBoxLayout::LeftToRight, 0,
                               this);
        badge->body()->addWidget(new LineText(qs(*label), font, color, Qt::ElideNone, true));
        if (in.postDelivery.isWorking()) badge->body()->addWidget(new PostDeliveryDots(font, color));
        const auto explanation = qs(in.postDelivery.explanation().value_or(""));
        badge->setToolTip(explanation);
        badge->setAccessibleName(qs(*label));
        badge->setAccessibleDescription(explanation);
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        texts_.push_back(qs(*label));
        line->addWidget(badge);
    }
    line->addStretch(1);
}

// --- The row -------------------------------------------------------------------------------------

struct TransferRow::MainLine {
    enum class Kind { wide, narrowSummary, narrow };
    Kind kind;
    QWidget* root = nullptr;
    ViewThatFits* destination = nullptr;
    LineText* destName[2]{};
    LineText* destPath = nullptr;
    TransferProgressView* bar = nullptr;
    PlainButton* status = nullptr;
    LineText* statusLabel = nullptr;
    kit::SymbolIcon* chevron = nullptr;
    LineText* trailing = nullptr;
    PlainButton* stop = nullptr;
    PlainButton* restart = nullptr;
    PlainButton* reveal = nullptr;
};

namespace {

PlainButton* actionButton(std::string_view symbol, const QColor& color, const QString& tooltip, QWidget* parent) {
    auto* b = new PlainButton(symbolIcon(symbol, 11, color), QMargins(2, 2, 2, 2), parent);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}

}  // namespace

TransferRow::TransferRow(const TransferCardRow& row, AppModel& model, DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), row_(row), model_(model), desktop_(desktop) {
    auto* column = vbox(7, this);
    main_ = new ViewThatFits(this);
    for (auto kind : {MainLine::Kind::wide, MainLine::Kind::narrowSummary, MainLine::Kind::narrow}) {
        auto* m = new MainLine{kind};
        m->root = new QWidget;
        // Destination: name → path, or the name alone; always left to right.
        m->destination = new ViewThatFits;
        m->destination->setLayoutDirection(Qt::LeftToRight);
        {
            auto* full = new QWidget;
            auto* l = hbox(8, full);
            m->destName[0] = new LineText({}, kit::brandFont(kit::FontWeight::regular, 13), ink, Qt::ElideRight, true);
            l->addWidget(m->destName[0]);
            l->addWidget(symbolIcon("arrow.right", 10, inkFaint), 0, Qt::AlignVCenter);
            m->destPath = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideMiddle);
            m->destPath->setMaximumWidth(176);
            l->addWidget(m->destPath, 1);
            l->addStretch(0);
            m->destination->add(full);
            m->destName[1] = new LineText({}, kit::brandFont(kit::FontWeight::regular, 13), ink, Qt::ElideRight);
            m->destination->add(m->destName[1]);
        }
        m->bar = new TransferProgressView;
        {
            auto* content = new QWidget;
            auto* l = hbox(3, content);
            m->statusLabel = new LineText({}, kit::monoFont(11, 0, kit::FontWeight::medium), ink, Qt::ElideNone, true);
            m->chevron = symbolIcon("chevron.down", 8, ink);
            l->addWidget(m->statusLabel);
            l->addWidget(m->chevron, 0, Qt::AlignVCenter);
            m->status = new PlainButton(content);
            connect(m->status, &QAbstractButton::clicked, this, &TransferRow::toggleWarnings);
        }
        m->trailing = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideNone, true);
        m->stop = actionButton("stop.fill", inkMuted, appText("Stop"), nullptr);
        m->restart = actionButton("arrow.clockwise", accent,
                                  appText("Restart this transfer. Already-delivered files are proved by content and "
                                          "skipped."),
                                  nullptr);
        m->reveal = actionButton("magnifyingglass", inkMuted, appText("Reveal in Finder"), nullptr);
        connect(m->stop, &QAbstractButton::clicked, this, &TransferRow::stop);
        connect(m->restart, &QAbstractButton::clicked, this, &TransferRow::restart);
        connect(m->reveal, &QAbstractButton::clicked, this, &TransferRow::reveal);
        m->restart->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m->restart, &QWidget::customContextMenuRequested, this, [this, m](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(appText("Copy restart command"), this, &TransferRow::copyRestartCommand);
            menu.exec(m->restart->mapToGlobal(at));
        });

        auto* statusGroup = new QWidget;
        auto* sg = hbox(6, statusGroup);
        sg->addWidget(m->status);
        sg->addWidget(m->trailing);
        const auto addButtons = [&](QHBoxLayout* l) {
            l->addWidget(m->stop);
            l->addWidget(m->restart);
            l->addWidget(m->reveal);
        };
        if (kind == MainLine::Kind::wide) {
            auto* l = hbox(12, m->root);
            m->destination->setFixedWidth(150);
            l->addWidget(m->destination);
            l->addWidget(m->bar, 1);
            l->addWidget(statusGroup);
            addButtons(l);
        } else {
            auto* v = vbox(6, m->root);
            auto* top = hbox(8);
            top->addWidget(m->destination, 1);
            top->addSpacing(6);
            top->addWidget(statusGroup);
            addButtons(top);
            v->addLayout(top);
            v->addWidget(m->bar);
        }
        main_->add(m->root);
        lines_.push_back(m);
    }
    column->addWidget(main_);
    detail_ = new TransferDetailLine(this);
    column->addWidget(detail_);
    failure_ = new LineText({}, kit::monoFont(10), statusRed, Qt::ElideMiddle, false, this);
    column->addWidget(failure_);
    warnings_ = new Tile(kit::Surface{6, withOpacity(tungsten, 0.08)}, QMargins(8, 6, 8, 6), QBoxLayout::TopToBottom, 3,
                         this);
    column->addWidget(warnings_);
    apply();
}

void TransferRow::setRow(const TransferCardRow& row) {
    if (row == row_) return;
    row_ = row;
    apply();
}

void TransferRow::toggleWarnings() {
    if (!row_.transfer.hasWarnings()) return;
    showWarnings_ = !showWarnings_;
    apply();
}

void TransferRow::apply() {
    const auto& t = row_.transfer;
    const auto look = RowText::state(row_);
    // The accent reads as light grey in text; the bar keeps it.
    const QColor statusColor = look.color == accent ? accentSoft : look.color;
    const auto filesText = RowText::files(t.stats);
    const bool live = t.state.isActive();
    const bool terminal = t.state.isTerminal();
    const QString via = appText("%@ → %@", {t.source.name, t.destPath});
    for (auto* m : lines_) {
        for (auto* name : m->destName) name->setText(qs(row_.destinationName));
        m->destPath->setText(kit::truncateMiddle(qs(t.destPath), 54));
        m->destination->setToolTip(via);
        m->bar->setRow(row_);
        m->statusLabel->setText(RowText::status(row_));
        m->statusLabel->setColor(statusColor);
        m->chevron->setVisible(t.hasWarnings());
        m->chevron->setSymbol(showWarnings_ ? "chevron.up" : "chevron.down");
        m->chevron->setColor(statusColor);
        m->status->setEnabled(t.hasWarnings());
        m->status->setToolTip(filesText);
        if (live) {
            m->trailing->setText(RowText::rate(t.stats));
            m->trailing->setToolTip(filesText);
            m->trailing->setVisible(true);
        } else {
            m->trailing->setText("· " + filesText);
            m->trailing->setToolTip({});
            m->trailing->setVisible(terminal && m->kind != MainLine::Kind::narrow);
        }
        m->stop->setVisible(live);
        m->restart->setVisible(t.isResumable());
        m->reveal->setVisible(t.state == TransferState::done);
    }
    detail_->setRow(row_);
    detail_->setVisible(TransferDetailLine::applies(row_));
    const bool failed = t.state == TransferState::failed && t.failure;
    failure_->setText(failed ? qs(t.failure->app()) : QString());
    failure_->setVisible(failed);
    rebuildWarnings();
    warnings_->setVisible(showWarnings_ && t.hasWarnings());
}

void TransferRow::rebuildWarnings() {
    const auto texts = app(row_.transfer.warningTexts);
    if (texts == shownWarnings_) return;
    shownWarnings_ = texts;
    auto* box = static_cast<Tile*>(warnings_)->body();
    clearLayout(box);
    for (const auto& text : texts) {
        auto* line = new QWidget;
        auto* l = hbox(5, line);
        l->addWidget(symbolIcon("exclamationmark.triangle", 9, tungsten), 0, Qt::AlignVCenter);
        l->addWidget(new LineText(qs(text), kit::monoFont(10), inkMuted, Qt::ElideMiddle), 1);
        box->addWidget(line);
    }
}

int TransferRow::arrangement() const { return main_->chosen(); }
QAbstractButton* TransferRow::statusButton() const { return lines_[static_cast<std::size_t>(arrangement())]->status; }
QAbstractButton* TransferRow::stopButton() const { return lines_[static_cast<std::size_t>(arrangement())]->stop; }
QAbstractButton* TransferRow::restartButton() const { return lines_[static_cast<std::size_t>(arrangement())]->restart; }
QAbstractButton* TransferRow::revealButton() const { return lines_[static_cast<std::size_t>(arrangement())]->reveal; }
QString TransferRow::statusText() const { return lines_[static_cast<std::size_t>(arrangement())]->statusLabel->text(); }
QString TransferRow::trailingText() const {
    auto* t = lines_[static_cast<std::size_t>(arrangement())]->trailing;
    return t->isHidden() ? QString() : t->text();
}

void TransferRow::stop() { model_.manager().cancel(row_.transfer.id); }

void TransferRow::restart() { model_.resumeTransfer(row_.transfer.id); }

void TransferRow::reveal() {
    if (model_.isDemo()) return;
    desktop_.showFolder(row_.transfer.destPath);
}

void TransferRow::copyRestartCommand() { desktop_.copyText(restartCommand(row_.transfer.id)); }

}  // namespace marlox::zidodev::transfersui
