#include "transfers/DropZones.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "disks/DiskViews.h"
#include "kit/Buttons.h"
#include "kit/DarkScroll.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "model/DiskSheets.h"
#include "model/ModelText.h"
#include "model/ToolText.h"
#include "model/TransferCards.h"
#include "sources/Cascade.h"
#include "text/Bidi.h"
#include "transfers/SourceViews.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

namespace {

std::vector<std::string> draggedPaths(const QMimeData* data) {
    if (auto drag = disksui::DiskDrag::from(data)) return {drag->path};
    return {};
}

void paintDashed(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3 / width, 3 / width});
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    p.drawPath(kit::continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius));
}

}  // namespace

// --- Destination row -----------------------------------------------------------------------------

DestinationCascadeRow::DestinationCascadeRow(const Volume& volume, int depth, disksui::DiskContext& context,
                                             QWidget* parent)
    : QWidget(parent), volume_(volume), depth_(depth), context_(context) {
    setAcceptDrops(true);
    auto* l = hbox(0, this);
    spacer_ = new QWidget;
    spacer_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->addWidget(spacer_);
    arrow_ = symbolIcon("arrow.turn.down.right", 10, statusBlue);
    l->addWidget(arrow_, 0, Qt::AlignVCenter);
    l->addSpacing(0);
    card_ = new disksui::AssignedDiskCard(volume, AppModel::Role::destination, context_);
    l->addWidget(card_, 1);
    apply();
}

void DestinationCascadeRow::set(const Volume& volume, int depth) {
    if (volume == volume_ && depth == depth_) {
        apply();
        return;
    }
    volume_ = volume;
    depth_ = depth;
    card_->setVolume(volume);
    apply();
}

int DestinationCascadeRow::indent() const { return depth_ >= 1 ? depth_ * 16 : 0; }

QString DestinationCascadeRow::viaText() const {
    const auto& parents = context_.model.cascadeParent();
    const auto it = parents.find(volume_.path);
    if (depth_ < 1 || it == parents.end()) return {};
    const auto parent = context_.model.volume(it->second);
    return appText("via %@", {Bidi::isolated(parent ? parent->name : lastComponent(it->second))});
}

void DestinationCascadeRow::apply() {
    spacer_->setFixedWidth(indent());
    spacer_->setVisible(depth_ >= 1);
    arrow_->setVisible(depth_ >= 1);
    arrow_->setContentsMargins(0, 0, 4, 0);
    static_cast<QHBoxLayout*>(layout())->itemAt(2)->spacerItem()->changeSize(depth_ >= 1 ? 4 : 0, 0);
    delete via_;
    via_ = nullptr;
    const auto via = viaText();
    if (!via.isEmpty()) {
        via_ = new kit::StatusChip(via, statusBlue, withOpacity(statusBlue, 0.16), 2, 5, card_);
        via_->adjustSize();
        via_->move(card_->width() - via_->width() - 4, 4);
        via_->show();
    }
    layout()->invalidate();
}

bool DestinationCascadeRow::dropPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    auto& model = context_.model;
    const std::string secondary = paths.front();
    const std::string primary = volume_.path;
    if (secondary == primary) return false;
    bool added = false;
    if (model.role(secondary) != AppModel::Role::destination) {
        if (!model.addDestination(secondary)) return false;
        added = true;
    }
    // The model checks the link against the cascade rules and posts a refusal itself.
    if (model.setCascadeParent(secondary, primary)) return added;
    return true;
}

void DestinationCascadeRow::dragEnterEvent(QDragEnterEvent* event) {
    if (draggedPaths(event->mimeData()).empty()) return event->ignore();
    targeted_ = true;
    update();
    event->acceptProposedAction();
}

void DestinationCascadeRow::dragLeaveEvent(QDragLeaveEvent*) {
    targeted_ = false;
    update();
}

void DestinationCascadeRow::dropEvent(QDropEvent* event) {
    targeted_ = false;
    update();
    if (dropPaths(draggedPaths(event->mimeData()))) event->acceptProposedAction();
    else event->ignore();
}

void DestinationCascadeRow::paintEvent(QPaintEvent*) {
    if (!targeted_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(statusBlue, 2));
    p.drawPath(kit::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12));
}

// --- Zone ----------------------------------------------------------------------------------------

namespace {
QColor roleColor(AppModel::Role role) { return role == AppModel::Role::source ? tungsten : statusGreen; }
}  // namespace

DropZone::DropZone(AppModel::Role role, disksui::DiskContext& context, TransferCards& cards, QWidget* parent)
    : QWidget(parent), role_(role), context_(context), cards_(cards) {
    setAcceptDrops(true);
    setContentsMargins(14, 14, 14, 14);
    auto* column = vbox(0, this);
    auto* header = hbox(8);
    header->addWidget(new LineText(role == AppModel::Role::source ? appText("SOURCES") : appText("DESTINATIONS"),
                                   kit::monoFont(11, 0.22), roleColor(role), Qt::ElideNone, true));
    header->addStretch(1);
    if (role == AppModel::Role::destination) {
        s3_ = new kit::TextAction("+ S3", kit::monoFont(10, 0.1), accentSoft,
                                  {.surface = {4, withOpacity(accent, 0.14)}, .padding = {6, 2, 6, 2}, .centred = true});
        s3_->setToolTip(appText("Add an S3 bucket destination"));
        s3_->setAccessibleName(appText("Add an S3 bucket destination"));
        connect(s3_, &QAbstractButton::clicked, this, [this] { context_.sheets.setS3Dialog(true); });
        header->addWidget(s3_);
    }
    count_ = new LineText({}, kit::monoFont(11), inkGhost, Qt::ElideNone, true);
    header->addWidget(count_);
    column->addLayout(header);

    hint_ = new QWidget;
    auto* hint = vbox(14, hint_);
    hint->addStretch(1);
    hint->addWidget(new kit::GlyphIcon(kit::Glyph::dropArrow, 22, 2, inkGhost), 0, Qt::AlignHCenter);
    auto* text = new kit::KitText(role == AppModel::Role::source ? appText("Drag a disk here to set it as a source")
                                                                 : appText("Drag a disk here to set it as a destination"),
                                  kit::brandFont(kit::FontWeight::regular, 13), inkFaint);
    text->setLineSpacing(6.5);
    const int textWidth = role == AppModel::Role::source ? 160 : 170;
    text->setFixedSize(textWidth, text->heightForWidth(textWidth));
    hint->addWidget(text, 0, Qt::AlignHCenter);
    hint->addStretch(1);
    column->addWidget(hint_, 1);

    auto* scroll = kit::darkScrollArea();
    auto* inner = new QWidget;
    listLayout_ = vbox(9, inner);
    inner->setContentsMargins(0, 12, 0, 0);
    listLayout_->addStretch(1);
    scroll->setWidget(inner);
    list_ = scroll;
    column->addWidget(list_, 1);
    connect(&context_.model, &AppModel::changed, this, &DropZone::refresh);
    refresh();
}

bool DropZone::isEmpty() const {
    if (role_ == AppModel::Role::source)
        return context_.model.selectedSources().empty() && context_.model.folderSources().empty();
    return context_.model.selectedDestinations().empty();
}

std::int64_t DropZone::count() const {
    if (role_ == AppModel::Role::source)
        return static_cast<std::int64_t>(context_.model.selectedSources().size() + context_.model.folderSources().size());
    return static_cast<std::int64_t>(context_.model.selectedDestinations().size());
}

QString DropZone::countText() const { return count_->text(); }

void DropZone::setTargeted(bool targeted) {
    if (targeted == targeted_) return;
    targeted_ = targeted;
    update();
}

void DropZone::refresh() {
    auto& model = context_.model;
    count_->setText(appText("%lld", {count()}));
    const bool empty = isEmpty();
    hint_->setVisible(empty);
    list_->setVisible(!empty);

    // The wanted entries, by path, in order.
    struct Want {
        std::string path;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> update;
    };
    std::vector<Want> wanted;
    if (role_ == AppModel::Role::source) {
        for (const auto& v : model.selectedSources()) {
            wanted.push_back({v.path,
                              [this, v] {
                                  auto* box = new QWidget;
                                  auto* l = vbox(5, box);
                                  l->addWidget(new disksui::AssignedDiskCard(v, AppModel::Role::source, context_));
                                  l->addWidget(new SourceVerdictBadge(cards_, v.path));
                                  return box;
                              },
                              [v](QWidget* w) { w->findChild<disksui::AssignedDiskCard*>()->setVolume(v); }});
        }
        for (const auto& f : model.folderSources()) {
            wanted.push_back({f.path, [this, f] { return new FolderSourceCard(context_.model, f); },
                              [f](QWidget* w) { static_cast<FolderSourceCard*>(w)->setFolder(f); }});
        }
    } else {
        for (const auto& row : model.cascadeRows()) {
            const auto v = model.volume(row.path);
            if (!v) continue;  // a destination that no longer resolves is left out
            wanted.push_back({row.path, [this, v = *v, depth = row.depth] {
                                  return new DestinationCascadeRow(v, depth, context_);
                              },
                              [v = *v, depth = row.depth](QWidget* w) { static_cast<DestinationCascadeRow*>(w)->set(v, depth); }});
        }
    }
    std::vector<std::pair<std::string, QWidget*>> kept;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == wanted[i].path; });
        QWidget* w;
        if (it != entries_.end()) {
            w = it->second;
            wanted[i].update(w);
            entries_.erase(it);
        } else {
            w = wanted[i].make();
        }
        if (listLayout_->indexOf(w) != static_cast<int>(i)) {
            listLayout_->removeWidget(w);
            listLayout_->insertWidget(static_cast<int>(i), w);
        }
        kept.emplace_back(wanted[i].path, w);
    }
    for (auto& [path, w] : entries_) delete w;
    entries_ = std::move(kept);
}

bool DropZone::dropPaths(const std::vector<std::string>& paths) {
    int assigned = 0;
    for (const auto& path : paths) {
        const bool ok = role_ == AppModel::Role::source ? context_.model.addSource(path) : context_.model.addDestination(path);
        if (ok) ++assigned;
    }
    return assigned > 0;
}

std::vector<disksui::AssignedDiskCard*> DropZone::sourceCards() const {
    std::vector<disksui::AssignedDiskCard*> out;
    for (const auto& [path, w] : entries_)
        if (auto* card = w->findChild<disksui::AssignedDiskCard*>(); card && role_ == AppModel::Role::source)
            out.push_back(card);
    return out;
}

std::vector<FolderSourceCard*> DropZone::folderCards() const {
    std::vector<FolderSourceCard*> out;
    for (const auto& [path, w] : entries_)
        if (auto* card = qobject_cast<FolderSourceCard*>(w)) out.push_back(card);
    return out;
}

std::vector<DestinationCascadeRow*> DropZone::destinationRows() const {
    std::vector<DestinationCascadeRow*> out;
    for (const auto& [path, w] : entries_)
        if (auto* row = qobject_cast<DestinationCascadeRow*>(w)) out.push_back(row);
    return out;
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (draggedPaths(event->mimeData()).empty()) return event->ignore();
    setTargeted(true);
    event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void DropZone::dropEvent(QDropEvent* event) {
    setTargeted(false);
    if (dropPaths(draggedPaths(event->mimeData()))) event->acceptProposedAction();
    else event->ignore();
}

void DropZone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = roleColor(role_);
    if (targeted_) p.fillPath(kit::continuousRoundedRect(QRectF(rect()), 16), withOpacity(color, 0.06));
    paintDashed(p, QRectF(rect()), 16, targeted_ ? color : dashStroke, 1.5);
}

}  // namespace marlox::zidodev::transfersui
