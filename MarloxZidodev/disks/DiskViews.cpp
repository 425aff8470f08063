#include "disks/DiskViews.h"

#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <nlohmann/json.hpp>

#include "disks/DiskMenu.h"
#include "kit/Glyphs.h"
#include "kit/Notes.h"
#include "kit/SymbolGlyphs.h"
#include "kit/TextFormats.h"
#include "kit/VolumeIcon.h"
#include "kit/ZidodevTextField.h"
#include "model/DiskSheets.h"
#include "model/ModelText.h"
#include "model/ToolText.h"
#include "model/TransferSource.h"
#include "text/ByteFormat.h"
#include "transfers/DesktopActions.h"
#include "transfers/SourceViews.h"
#include "transfers/TransfersPieces.h"
#include "transfers/VerdictViews.h"

namespace marlox::zidodev::disksui {

using namespace kit::Theme;
using transfersui::hbox;
using transfersui::LineText;
using transfersui::qs;
using transfersui::vbox;
using transfersui::white;

// --- Drag payload --------------------------------------------------------------------------------

const QString& DiskDrag::mimeType() {
    static const QString type = QStringLiteral("com.marlox.zidodev.disk");
    return type;
}

QMimeData* DiskDrag::toMime() const {
    auto* data = new QMimeData;
    data->setData(mimeType(), QByteArray::fromStdString(nlohmann::json{{"path", path}}.dump()));
    return data;
}

std::optional<DiskDrag> DiskDrag::from(const QMimeData* data) {
    if (!data || !data->hasFormat(mimeType())) return std::nullopt;
    const auto bytes = data->data(mimeType()).toStdString();
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object() || !json.contains("path") || !json["path"].is_string()) return std::nullopt;
    return DiskDrag{json["path"].get<std::string>()};
}

// --- Usage ---------------------------------------------------------------------------------------

double usageFraction(const Volume& v) {
    if (v.totalBytes < 1) return 0;
    return std::min(1.0, static_cast<double>(v.usedBytes) / static_cast<double>(v.totalBytes));
}

bool isNearlyFull(const Volume& v) {
    return v.totalBytes >= 1 && static_cast<double>(v.usedBytes) / static_cast<double>(v.totalBytes) > 0.9;
}

std::string freeSpaceText(const Volume& v) {
    if (v.totalBytes < 1) return v.path;
    return say("%@ free of %@", {ByteFormat::human(v.freeBytes), ByteFormat::human(v.totalBytes)});
}

std::string freeSpaceAccessibleText(const Volume& v) {
    return isNearlyFull(v) ? say("%@. Nearly full.", {freeSpaceText(v)}) : freeSpaceText(v);
}

CapacityBar::CapacityBar(const Volume& volume, QWidget* parent) : QWidget(parent), volume_(volume) {
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(appText("Usage"));
    setVolume(volume);
}

long long CapacityBar::percentFull(const Volume& volume) { return std::llround(usageFraction(volume) * 100); }

void CapacityBar::setVolume(const Volume& volume) {
    volume_ = volume;
    setAccessibleDescription(appText("%lld percent full", {static_cast<std::int64_t>(percentFull(volume))}));
    update();
}

double CapacityBar::usedWidth() const { return std::max(3.0, usageFraction(volume_) * width()); }

void CapacityBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()), kit::Surface{2, tungsten});
    const double w = usedWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    kit::paintSurface(p, QRectF(rtl ? width() - w : 0, 0, w, height()), kit::Surface{2, accent});
}

CameraBadge::CameraBadge(const CameraInfo& camera, QWidget* parent)
    : QWidget(parent), text_(qs(camera.displayLabel())) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

QSize CameraBadge::sizeHint() const {
    const QFontMetricsF m(kit::monoFont(8, 0.1));
    return {static_cast<int>(std::ceil(4 + 8 + 3 + m.horizontalAdvance(text_) + 4)), static_cast<int>(std::ceil(m.height() + 2))};
}

void CameraBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()), kit::Surface{3, withOpacity(accent, 0.16)});
    kit::drawGlyph(p, kit::symbolDrawing("camera.fill"), QRectF(4, (height() - 8) / 2.0, 8, 8), 2.2, accentSoft);
    p.setFont(kit::monoFont(8, 0.1));
    p.setPen(accentSoft);
    p.drawText(QRectF(4 + 8 + 3, 0, width() - 15, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void openInFileManager(AppModel& model, transfersui::DesktopActions& desktop, const Volume& volume) {
    if (model.isDemo() || isBucket(volume.path)) return;
    std::filesystem::path folder = model.destinationFolder(volume.path).value_or(volume.path);
    std::error_code ec;
    while (!std::filesystem::is_directory(folder, ec)) {
        if (folder == folder.root_path() || folder.empty()) return;
        folder = folder.parent_path();
    }
    desktop.showFolder(folder.string());
}

namespace {

QWidget* framed(QWidget* inner, int w, int h) {
    auto* box = new QWidget;
    box->setFixedSize(w, h);
    inner->setParent(box);
    const QSize hint = inner->sizeHint();
    inner->setGeometry((w - hint.width()) / 2, (h - hint.height()) / 2, hint.width(), hint.height());
    return box;
}

void popDiskMenu(DiskContext& context, const Volume& volume, QWidget* owner, const QPoint& globalAt) {
    auto* menu = buildDiskMenu(context, volume, owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalAt);
}

}  // namespace

// --- Grid card -----------------------------------------------------------------------------------

DiskGridCard::DiskGridCard(const Volume& volume, DiskContext context, QWidget* parent)
    : QWidget(parent), volume_(volume), context_(context) {
    setAttribute(Qt::WA_Hover);
    auto* column = vbox(10, this);
    setContentsMargins(12, 12, 12, 12);
    auto* top = hbox(11);
    iconBox_ = new kit::VolumeIcon(volume, 48);
    iconBox_->setFixedSize(48, 48);
    top->addWidget(iconBox_);
    auto* names = vbox(3);
    name_ = new LineText({}, kit::brandFont(kit::FontWeight::semibold, 13, 0.01), ink, Qt::ElideRight);
    names->addWidget(name_);
    chips_ = new QWidget;
    auto* chipRow = hbox(4, chips_);
    kind_ = new kit::StatusChip({}, inkMuted, white(0.07), 1, 4);
    chipRow->addWidget(kind_);
    readOnly_ = new kit::StatusChip(appText("READ-ONLY"), tungsten, withOpacity(tungsten, 0.15), 1, 4);
    readOnly_->setToolTip(appText("This disk can't be written to, so it can only be a source."));
    chipRow->addWidget(readOnly_);
    chipRow->addStretch(1);
    names->addWidget(chips_);
    top->addLayout(names, 1);
    eject_ = new transfersui::PlainButton(transfersui::symbolIcon("eject.fill", 12, statusGreen));
    eject_->setToolTip(appText("Eject"));
    connect(eject_, &QAbstractButton::clicked, this, [this] { context_.model.eject(volume_); });
    top->addWidget(eject_);
    column->addLayout(top);
    auto* usage = vbox(7);
    bar_ = new CapacityBar(volume);
    usage->addWidget(bar_);
    free_ = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideMiddle);
    usage->addWidget(free_);
    column->addLayout(usage);
    apply();
}

void DiskGridCard::setVolume(const Volume& volume) {
    if (volume == volume_) return;
    volume_ = volume;
    apply();
}

void DiskGridCard::apply() {
    name_->setText(qs(volume_.name));
    delete kind_;
    auto* chipRow = static_cast<QHBoxLayout*>(chips_->layout());
    kind_ = new kit::StatusChip(transfersui::upperInAppLanguage(kit::volumeKindDisplayName(volume_.kind).toStdString()),
                                inkMuted, white(0.07), 1, 4);
    chipRow->insertWidget(0, kind_);
    readOnly_->setVisible(volume_.isReadOnly);
    delete camera_;
    camera_ = nullptr;
    if (volume_.camera) {
        camera_ = new CameraBadge(*volume_.camera);
        chipRow->insertWidget(chipRow->count() - 1, camera_);
    }
    eject_->setAccessibleName(appText("Eject %@", {volume_.name}));
    eject_->setVisible(hovering_ && (volume_.isRemovable || volume_.isEjectable));
    bar_->setVolume(volume_);
    bar_->setVisible(volume_.totalBytes >= 1);
    free_->setText(qs(freeSpaceText(volume_)));
    free_->setColor(isNearlyFull(volume_) ? tungsten : inkMuted);
    free_->setAccessibleName(qs(freeSpaceAccessibleText(volume_)));
    update();
}

void DiskGridCard::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    eject_->setVisible(hovering_ && (volume_.isRemovable || volume_.isEjectable));
    update();
}

void DiskGridCard::enterEvent(QEnterEvent*) { setHovering(true); }
void DiskGridCard::leaveEvent(QEvent*) { setHovering(false); }

void DiskGridCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
}

void DiskGridCard::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(DiskDrag{volume_.path}.toMime());
    drag->setPixmap(grab());
    drag->setHotSpot(pressAt_);
    drag->exec(Qt::CopyAction);
}

void DiskGridCard::mouseDoubleClickEvent(QMouseEvent*) { openInFileManager(context_.model, context_.desktop, volume_); }

void DiskGridCard::contextMenuEvent(QContextMenuEvent* event) {
    popDiskMenu(context_, volume_, this, event->globalPos());
}

void DiskGridCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()), kit::Surface{14, white(hovering_ ? 0.09 : 0.06), white(0.12), 1});
}

// --- Assigned card -------------------------------------------------------------------------------

AssignedDiskCard::AssignedDiskCard(const Volume& volume, AppModel::Role role, DiskContext context, QWidget* parent)
    : QWidget(parent), volume_(volume), role_(role), context_(context) {
    const bool source = role == AppModel::Role::source;
    const QColor tint = source ? accentSoft : statusGreen;
    const QColor fill = source ? withOpacity(accent, 0.16) : withOpacity(statusGreen, 0.14);
    auto* column = vbox(9, this);
    setContentsMargins(11, 11, 11, 11);
    auto* header = hbox(9);
    auto* icon = new kit::VolumeIcon(volume, 34, tint);
    icon->setFixedSize(34, 34);
    header->addWidget(icon);
    title_ = new LineText({}, kit::brandFont(kit::FontWeight::semibold, 13), ink, Qt::ElideRight);
    title_->installEventFilter(this);
    header->addWidget(title_, 1);
    field_ = new kit::ZidodevTextField({}, qs(volume.name), 26, 8);
    field_->lineEdit()->setFont(kit::brandFont(kit::FontWeight::semibold, 13));
    field_->lineEdit()->installEventFilter(this);
    field_->hide();
    connect(field_, &kit::ZidodevTextField::submitted, this, &AssignedDiskCard::commit);
    header->addWidget(field_, 1);
    header->addSpacing(4);
    roleChip_ = new kit::StatusChip(source ? appText("SRC") : appText("DST"), tint, fill, 2, 5);
    header->addWidget(roleChip_);
    unassign_ = new transfersui::PlainButton(framed(new kit::GlyphIcon(kit::Glyph::close, 11, 2.4, inkFaint), 14, 14));
    unassign_->setToolTip(appText("Unassign"));
    connect(unassign_, &QAbstractButton::clicked, this, [this] { context_.model.unassign(volume_.path); });
    header->addWidget(unassign_);
    column->addLayout(header);
    realName_ = new LineText({}, kit::monoFont(11), inkFaint, Qt::ElideMiddle);
    column->addWidget(realName_);
    free_ = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideMiddle);
    column->addWidget(free_);
    if (source) {
        sourceRule_ = transfersui::hairline(0.08);
        column->addWidget(sourceRule_);
        menu_ = new transfersui::SourcePresetMenu(context_.model, std::nullopt, false, std::nullopt,
                                                  [this](const std::optional<std::string>& id) {
                                                      context_.model.setPreset(id, volume_.path);
                                                  });
        column->addWidget(menu_, 0, Qt::AlignLeading);
    } else {
        folderRule_ = transfersui::hairline(0.08);
        column->addWidget(folderRule_);
        folderRow_ = new QWidget;
        auto* row = hbox(7, folderRow_);
        row->addWidget(new kit::GlyphIcon(kit::Glyph::folder, 13, 2, statusGreen));
        folderText_ = new LineText({}, kit::monoFont(11), statusGreen, Qt::ElideMiddle);
        row->addWidget(folderText_, 1);
        column->addWidget(folderRow_);
    }
    connect(&context_.model, &AppModel::changed, this, &AssignedDiskCard::refresh);
    refresh();
}

void AssignedDiskCard::setVolume(const Volume& volume) {
    if (volume == volume_) return;
    volume_ = volume;
    refresh();
}

bool AssignedDiskCard::editing() const {
    return role_ == AppModel::Role::source && context_.model.editingLabelPath() == volume_.path;
}

QString AssignedDiskCard::titleText() const {
    if (role_ == AppModel::Role::destination) return qs(volume_.name);
    const auto label = context_.model.label(volume_.path);
    return qs(SourceLabel::display(volume_.name, label));
}

bool AssignedDiskCard::renamed() const {
    return role_ == AppModel::Role::source && SourceLabel::isRenaming(volume_.name, context_.model.label(volume_.path));
}

QString AssignedDiskCard::titleHelp() const {
    if (!renamed()) return qs(volume_.path);
    return appText("%@. This name is what the paperwork calls the card and what {Label} expands to. It never renames "
                   "the drive.",
                   {SourceLabel::disclosure(volume_.name, volume_.path)});
}

void AssignedDiskCard::refresh() {
    const bool isEditing = editing();
    if (isEditing && !wasEditing_) {
        // Editing starts here or from the disk menu: the field takes the current label.
        field_->setText(qs(context_.model.label(volume_.path)));
        field_->show();
        field_->lineEdit()->setFocus();
        field_->lineEdit()->selectAll();
    }
    wasEditing_ = isEditing;
    title_->setVisible(!isEditing);
    field_->setVisible(isEditing);
    const auto help = titleHelp();
    title_->setText(titleText());
    title_->setToolTip(help);
    unassign_->setAccessibleName(appText("Unassign %@", {titleText().toStdString()}));
    realName_->setText(qs(volume_.name));
    realName_->setToolTip(help);
    realName_->setVisible(renamed());
    free_->setText(qs(freeSpaceText(volume_)));
    free_->setColor(isNearlyFull(volume_) ? tungsten : inkMuted);
    free_->setToolTip(help);
    free_->setAccessibleName(qs(freeSpaceAccessibleText(volume_)));
    if (menu_) {
        const auto& matched = context_.model.autoMatchedSourcePaths();
        menu_->setChoice(context_.model.pickedPreset(volume_.path), matched.count(volume_.path) > 0);
    }
    if (folderRow_) {
        const auto folder = context_.model.destinationFolder(volume_.path);
        folderRule_->setVisible(folder.has_value());
        folderRow_->setVisible(folder.has_value());
        folderText_->setText(qs(folder.value_or("")));
        folderRow_->setToolTip(qs(folder.value_or("")));
    }
    update();
}

void AssignedDiskCard::titleClicked() {
    if (role_ != AppModel::Role::source) return;
    context_.model.setEditingLabelPath(volume_.path);
}

void AssignedDiskCard::commit() {
    if (!editing()) return;
    const auto draft = field_->text().toStdString();
    context_.model.setLabel(draft, volume_.path);
    context_.model.setEditingLabelPath(std::nullopt);
}

void AssignedDiskCard::cancel() {
    if (editing()) context_.model.setEditingLabelPath(std::nullopt);
}

bool AssignedDiskCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_) {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            titleClicked();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            openInFileManager(context_.model, context_.desktop, volume_);
            return true;
        }
    }
    if (watched == field_->lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AssignedDiskCard::mouseDoubleClickEvent(QMouseEvent*) {
    openInFileManager(context_.model, context_.desktop, volume_);
}

void AssignedDiskCard::contextMenuEvent(QContextMenuEvent* event) {
    popDiskMenu(context_, volume_, this, event->globalPos());
}

void AssignedDiskCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool edit = editing();
    kit::paintSurface(p, QRectF(rect()), kit::Surface{12, white(0.06), edit ? accent : white(0.12), edit ? 1.5 : 1.0});
}

}  // namespace marlox::zidodev::disksui
