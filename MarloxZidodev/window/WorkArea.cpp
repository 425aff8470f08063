#include "window/WorkArea.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "kit/BrandFonts.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/AppModel.h"
#include "window/CardBackground.h"
#include "window/CentredText.h"
#include "window/QueueProgress.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

namespace {

constexpr int zoneWidth = 232;
constexpr int heldDiskHeight = 190;

const QColor labelColor = rgb(0x8A8794);

class ChevronButton : public QAbstractButton {
public:
    explicit ChevronButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(18 + 8, 18 + 4);
        setCursor(Qt::PointingHandCursor);
    }
    void setExpanded(bool expanded) {
        expanded_ = expanded;
        setToolTip(expanded ? tx("Collapse transfers and show every disk, so another transfer can be set up")
                            : tx("Show the transfer list"));
        setAccessibleName(toolTip());
        update();
    }
    bool expanded() const { return expanded_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::strokeGlyph(painter, kit::glyphDrawing(expanded_ ? kit::Glyph::chevronDown : kit::Glyph::chevronUp),
                         QRectF(4, 2, 18, 18), 2.2, labelColor);
    }

private:
    bool expanded_ = true;
};

kit::KitText* monoLine(const QString& text, const QColor& color, QWidget* parent) {
    auto* t = new kit::KitText(text, kit::monoFont(11), color, parent);
    t->setLines(kit::KitText::Lines::single);
    return t;
}

}  // namespace

// --- Disk area ------------------------------------------------------------------------------------

DiskArea::DiskArea(AppModel& model, const WorkAreaScreens& screens, QWidget* parent)
    : QWidget(parent), model_(model), screens_(screens) {
    setObjectName("diskArea");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(4, 2, 4, 0);
    h->setSpacing(8);
    h->addWidget(new kit::MonoLabel(tx("DISKS"), 11, 0.22, labelColor, header));
    count_ = monoLine("0", kit::Theme::inkGhost, header);
    h->addWidget(count_);
    h->addStretch(1);
    v->addWidget(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
    grid_ = new QWidget;
    grid_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->setWidget(grid_);
    scroll_->viewport()->setAutoFillBackground(false);
    v->addWidget(scroll_, 1);

    empty_ = new QWidget(this);
    auto* e = new QVBoxLayout(empty_);
    e->setSpacing(14);
    e->addStretch(1);
    e->addWidget(new kit::GlyphIcon(kit::Glyph::drives, 24, 1.8, kit::Theme::inkGhost, std::nullopt, empty_), 0, Qt::AlignHCenter);
    emptyText_ = new CentredText({}, kit::brandFont(kit::FontWeight::regular, 13), kit::Theme::inkFaint, empty_);
    e->addWidget(emptyText_, 0, Qt::AlignHCenter);
    e->addStretch(1);
    v->addWidget(empty_, 1);
    refresh();
}

QString DiskArea::emptyDiskText(const AppModel& model) {
    if (model.volumes().empty()) return tx("Scanning volumes…");
    std::set<std::string> assigned(model.sourcePaths().begin(), model.sourcePaths().end());
    assigned.insert(model.destinationPaths().begin(), model.destinationPaths().end());
    const auto& hiddenNames = const_cast<AppModel&>(model).prefs().data().hiddenDisks;
    const std::set<std::string> hidden(hiddenNames.begin(), hiddenNames.end());
    const auto count = std::count_if(model.volumes().begin(), model.volumes().end(), [&](const Volume& v) {
        return !assigned.count(v.path) && hidden.count(v.name);
    });
    if (count > 0) return tx("%lld disks are hidden. Show them in Settings ▸ Disks.", {static_cast<std::int64_t>(count)});
    return tx("All disks assigned");
}

int DiskArea::columns(int width) { return std::max(1, (width + 14) / (200 + 14)); }

QString DiskArea::countText() const { return static_cast<kit::KitText*>(count_)->text(); }

void DiskArea::refresh() {
    const auto visible = model_.visibleVolumes();
    static_cast<kit::KitText*>(count_)->setText(tx("%lld", {static_cast<std::int64_t>(visible.size())}));
    std::vector<std::string> paths;
    for (const auto& v : visible) paths.push_back(v.path);
    if (paths != shownPaths_) {
        for (auto* card : cards_) {
            card->hide();
            card->deleteLater();
        }
        cards_.clear();
        for (const auto& volume : visible) {
            QWidget* card = screens_.diskCard(model_, volume, grid_);
            card->show();
            cards_.push_back(card);
        }
        shownPaths_ = std::move(paths);
    }
    scroll_->setVisible(!visible.empty());
    empty_->setVisible(visible.empty());
    emptyText_->setText(emptyDiskText(model_));
    layOutGrid();
}

void DiskArea::resizeEvent(QResizeEvent*) { layOutGrid(); }

void DiskArea::layOutGrid() {
    const int width = scroll_->viewport()->width();
    const int n = columns(width);
    const double columnWidth = (width - 14.0 * (n - 1)) / n;
    int y = 0, rowHeight = 0;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const int column = static_cast<int>(i % n);
        if (column == 0 && i > 0) {
            y += rowHeight + 14;
            rowHeight = 0;
        }
        QWidget* card = cards_[i];
        const int h = card->sizeHint().height() > 0 ? std::max(card->minimumHeight(), card->sizeHint().height()) : 64;
        int x = static_cast<int>(column * (columnWidth + 14));
        if (layoutDirection() == Qt::RightToLeft) x = width - x - static_cast<int>(columnWidth);
        card->setGeometry(x, y, static_cast<int>(columnWidth), h);
        rowHeight = std::max(rowHeight, h);
    }
    grid_->resize(width, cards_.empty() ? 0 : y + rowHeight);
}

// --- Transfers area -------------------------------------------------------------------------------

TransfersArea::TransfersArea(AppModel& model, const WorkAreaScreens& screens, QWidget* parent)
    : QWidget(parent), model_(model), screens_(screens) {
    setObjectName("transfersArea");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(10);
    h->addWidget(new kit::MonoLabel(tx("TRANSFERS"), 11, 0.22, labelColor, header), 0, Qt::AlignVCenter);
    summary_ = new TransfersLiveSummary(header);
    h->addWidget(summary_, 0, Qt::AlignVCenter);
    queueBar_ = new QueueAggregateBar(header);
    h->addWidget(queueBar_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    auto* chevron = new ChevronButton(header);
    connect(chevron, &QAbstractButton::clicked, this, [this] { model_.setTransfersExpanded(!model_.transfersExpanded()); });
    collapse_ = chevron;
    h->addWidget(chevron, 0, Qt::AlignVCenter);
    layout_->addWidget(header);
    refresh();
}

void TransfersArea::refresh() {
    const auto& transfers = model_.manager().transfers();
    summary_->setTransfers(transfers);
    queueBar_->setTransfers(transfers);
    const bool expanded = model_.transfersExpanded();
    queueBar_->setVisible(!expanded);
    static_cast<ChevronButton*>(collapse_)->setExpanded(expanded);
    // A real list keeps its rows by identity and follows the queue itself (rebuilding it would
    // lose focus, hover and folds on every change); a snapshot placeholder is made again.
    const bool rebuild = shownExpanded_ != expanded || (list_ && list_->property("snapshot").toBool());
    if (!rebuild) return;
    if (list_) {
        layout_->removeWidget(list_);
        list_->hide();
        list_->deleteLater();
        list_ = nullptr;
    }
    if (expanded) {
        list_ = screens_.transfersList(model_, this);
        layout_->addWidget(list_, 1);
        list_->show();
    }
    shownExpanded_ = expanded;
}

// --- Work area ------------------------------------------------------------------------------------

bool WorkArea::cardFirst(int panelCollapsedSeq, int transfersCollapsedSeq) {
    return panelCollapsedSeq > 0 && panelCollapsedSeq < transfersCollapsedSeq;
}

WorkArea::WorkArea(AppModel& model, const WorkAreaScreens& screens, QWidget* parent)
    : QWidget(parent), model_(model), screens_(screens) {
    setObjectName("workArea");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    sourceZone_ = screens.dropZone(model, DropRole::source, this);
    sourceZone_->setFixedWidth(zoneWidth);
    destinationZone_ = screens.dropZone(model, DropRole::destination, this);
    destinationZone_->setFixedWidth(zoneWidth);
    centre_ = new QWidget(this);
    centre_->setObjectName("centreColumn");
    column_ = new QVBoxLayout(centre_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);
    disks_ = new DiskArea(model, screens, centre_);
    card_ = new CardBackground(14, centre_);
    card_->setObjectName("transfersCard");
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(10, 10, 10, 10);
    transfers_ = new TransfersArea(model, screens, card_);
    cardLayout->addWidget(transfers_);
    panelBar_ = screens.transferPanelBar(model, centre_);
    panel_ = screens.transferPanel(model, centre_);
    centre_->installEventFilter(this);
    row->addWidget(sourceZone_);
    row->addWidget(centre_, 1);
    row->addWidget(destinationZone_);
    refresh();
}

void WorkArea::refresh() {
    const bool hasTransfers = model_.hasTransfers();
    const bool expanded = model_.transfersExpanded();
    // Automatic actions run on changes only, never at the first look.
    const std::string signature = model_.selectionSignature();
    const bool selectionChanged = lastSignature_ && *lastSignature_ != signature;
    const bool queueEmptied = lastHasTransfers_ && *lastHasTransfers_ && !hasTransfers;
    lastSignature_ = signature;
    lastHasTransfers_ = hasTransfers;
    // Each setter announces a change, which brings the window back here with the new values.
    if (selectionChanged && !model_.transferPanelOpen()) return model_.setTransferPanelOpen(true);
    if (queueEmptied && expanded && model_.manager().transfers().empty()) return model_.setTransfersExpanded(false);

    disks_->refresh();
    transfers_->refresh();
    const bool both = model_.hasSourcesAndDestinations();
    const bool barShown = both && !model_.transferPanelOpen();
    const bool panelShown = both && model_.transferPanelOpen();

    while (column_->count() > 0) column_->takeAt(0);
    column_->addWidget(disks_, 1);
    disks_->setMaximumHeight(hasTransfers && expanded ? heldDiskHeight : QWIDGETSIZE_MAX);
    const bool cardOnTop = cardFirst(model_.panelCollapsedSeq(), model_.transfersCollapsedSeq());
    QWidget* order[2] = {panelBar_, card_};
    if (cardOnTop) std::swap(order[0], order[1]);
    for (QWidget* w : order) {
        const bool shown = w == card_ ? hasTransfers : barShown;
        w->setVisible(shown);
        if (shown) column_->addWidget(w, w == card_ && expanded ? 1 : 0);
    }
    if (hasTransfers && expanded) column_->setStretchFactor(disks_, 0);
    panel_->setVisible(panelShown);
    placePanel();
}

void WorkArea::placePanel() {
    if (!panel_->isVisibleTo(this)) return;
    const int h = std::min(centre_->height(), std::max(panel_->minimumHeight(), panel_->sizeHint().height()));
    panel_->setGeometry(0, centre_->height() - h, centre_->width(), h);
    panel_->raise();
}

bool WorkArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centre_ && event->type() == QEvent::Resize) placePanel();
    return QWidget::eventFilter(watched, event);
}

}  // namespace marlox::zidodev
