#include "transfers/SourceViews.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "kit/Glyphs.h"
#include "kit/Notes.h"
#include "kit/ZidodevTextField.h"
#include "model/ModelText.h"
#include "model/ToolText.h"
#include "model/TransferCards.h"
#include "transfers/VerdictViews.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

// --- Preset menu ---------------------------------------------------------------------------------

namespace {
QFont menuFont() { return kit::monoFont(11); }
constexpr double markSide = 13;
constexpr double markGap = 7;
// A label wider than its column widens it up to this; a longer preset name is cut in the middle.
constexpr double widestColumn = 176;
}  // namespace

SourcePresetMenu::SourcePresetMenu(AppModel& model, std::optional<Preset> chosen, bool matched,
                                   std::optional<double> columnWidth, Pick pick, QWidget* parent)
    : QAbstractButton(parent),
      model_(model),
      chosen_(std::move(chosen)),
      matched_(matched),
      columnWidth_(columnWidth),
      pick_(std::move(pick)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(columnWidth_ ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        auto* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height())));
    });
    describe();
}

void SourcePresetMenu::setChoice(std::optional<Preset> chosen, bool matched) {
    if (chosen == chosen_ && matched == matched_) return;
    chosen_ = std::move(chosen);
    matched_ = matched;
    describe();
    updateGeometry();
    update();
}

QColor SourcePresetMenu::tint() const { return chosen_ ? accentSoft : inkDim; }

QString SourcePresetMenu::labelText() const { return chosen_ ? qs(chosen_->name) : appText("Current settings"); }

std::string SourcePresetMenu::mark() const {
    if (!chosen_) return "sliders";
    return matched_ ? "wand.and.stars" : "square.stack.3d.up";
}

void SourcePresetMenu::describe() {
    if (!chosen_)
        setToolTip(appText("No preset: this source is organized by your current Organize settings. Pick a preset here "
                           "to give it its own."));
    else if (matched_)
        setToolTip(appText("%@ claimed this source automatically: its camera or volume-name rule matched. Pick another, "
                           "or clear it to use your current Organize settings.",
                           {isolated(chosen_->name)}));
    else
        setToolTip(appText("Organized with %@: picked on this source. Clear it to use your current Organize settings "
                           "instead.",
                           {isolated(chosen_->name)}));
    setAccessibleName(labelText());
    setAccessibleDescription(toolTip());
}

QMenu* SourcePresetMenu::buildMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(appText("Use the current settings"), this, [this] { pick_(std::nullopt); });
    const auto& presets = model_.prefs().data().presets;
    if (!presets.empty()) menu->addSeparator();
    for (const auto& preset : presets) {
        const std::string id = preset.id;
        menu->addAction(qs(preset.name), this, [this, id] { pick_(id); });
    }
    return menu;
}

QSize SourcePresetMenu::sizeHint() const {
    const QFontMetricsF m(menuFont());
    const double ideal = std::ceil(markSide + markGap + m.horizontalAdvance(labelText()));
    const double w = columnWidth_ ? std::clamp(ideal, *columnWidth_, std::max(*columnWidth_, widestColumn)) : ideal;
    return {static_cast<int>(w), static_cast<int>(std::ceil(std::max(markSide, m.height())))};
}

QSize SourcePresetMenu::minimumSizeHint() const {
    if (columnWidth_) return sizeHint();
    return {static_cast<int>(markSide + markGap + 20), sizeHint().height()};
}

void SourcePresetMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF m(menuFont());
    const QColor color = tint();
    const double available = width() - markSide - markGap;
    const QString text = m.elidedText(labelText(), Qt::ElideMiddle, available);
    const double textWidth = m.horizontalAdvance(text);
    const double content = markSide + markGap + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Trailing-aligned inside a fixed width.
    double x = columnWidth_ ? width() - content : 0;
    if (rtl) x = columnWidth_ ? 0 : width() - content;
    const double cy = height() / 2.0;
    const double markX = rtl ? x + textWidth + markGap : x;
    const double textX = rtl ? x : x + markSide + markGap;
    if (!chosen_) {
        kit::strokeGlyph(p, kit::glyphDrawing(kit::Glyph::sliders), QRectF(markX, cy - markSide / 2, markSide, markSide),
                         2, color);
    } else {
        kit::drawGlyph(p, kit::symbolDrawing(mark()), QRectF(markX, cy - markSide / 2, markSide, markSide), 2.2, color);
    }
    p.setFont(menuFont());
    p.setPen(color);
    p.drawText(QRectF(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// --- Folder source card --------------------------------------------------------------------------

FolderSourceCard::FolderSourceCard(AppModel& model, const AppModel::FolderSource& folder, QWidget* parent)
    : QWidget(parent), model_(model), folder_(folder) {
    auto* column = vbox(9, this);
    setContentsMargins(11, 11, 11, 11);
    auto* header = hbox(9);
    auto* glyph = new kit::GlyphIcon(kit::Glyph::folder, 20, 1.8, accent);
    auto* glyphBox = new QWidget;
    glyphBox->setFixedSize(34, 20);
    glyph->setParent(glyphBox);
    glyph->move((34 - glyph->sizeHint().width()) / 2, (20 - glyph->sizeHint().height()) / 2);
    header->addWidget(glyphBox);
    title_ = new LineText({}, kit::brandFont(kit::FontWeight::semibold, 13), ink, Qt::ElideRight);
    title_->installEventFilter(this);
    title_->setCursor(Qt::IBeamCursor);
    header->addWidget(title_, 1);
    field_ = new kit::ZidodevTextField({}, appText("Folder name"), 24, 6);
    field_->lineEdit()->setFont(kit::brandFont(kit::FontWeight::semibold, 13));
    field_->hide();
    connect(field_, &kit::ZidodevTextField::submitted, this, &FolderSourceCard::commit);
    header->addWidget(field_, 1);
    header->addSpacing(4);
    auto* sub = new kit::StatusChip(appText("SUB"), accentSoft, withOpacity(accent, 0.16), 2, 5);
    header->addWidget(sub);
    auto* closeGlyph = new kit::GlyphIcon(kit::Glyph::close, 11, 2.4, inkFaint);
    auto* closeBox = new QWidget;
    closeBox->setFixedSize(14, 14);
    closeGlyph->setParent(closeBox);
    closeGlyph->move((14 - closeGlyph->sizeHint().width()) / 2, (14 - closeGlyph->sizeHint().height()) / 2);
    remove_ = new PlainButton(closeBox);
    remove_->setToolTip(appText("Remove sub-source"));
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_.removeFolderSource(folder_.path); });
    header->addWidget(remove_);
    column->addLayout(header);
    parentLine_ = new LineText({}, kit::monoFont(11), inkMuted, Qt::ElideRight);
    column->addWidget(parentLine_);
    column->addWidget(hairline(0.08));
    menu_ = new SourcePresetMenu(model_, std::nullopt, false, std::nullopt,
                                 [this](const std::optional<std::string>& id) { model_.setFolderPreset(folder_.path, id); });
    column->addWidget(menu_, 0, Qt::AlignLeading);
    apply();
}

void FolderSourceCard::setFolder(const AppModel::FolderSource& folder) {
    if (folder == folder_) {
        menu_->setChoice(model_.folderPreset(folder_), false);
        return;
    }
    folder_ = folder;
    apply();
}

void FolderSourceCard::apply() {
    title_->setText(qs(folder_.name));
    parentLine_->setText(appText("in %@", {isolated(folder_.parentVolumeName)}));
    remove_->setAccessibleName(appText("Remove sub-source %@", {folder_.name}));
    menu_->setChoice(model_.folderPreset(folder_), false);
    title_->setVisible(!editing_);
    field_->setVisible(editing_);
    update();
}

void FolderSourceCard::startEditing() {
    field_->setText(qs(folder_.name));
    editing_ = true;
    apply();
    field_->lineEdit()->setFocus();
    field_->lineEdit()->selectAll();
}

void FolderSourceCard::commit() {
    if (!editing_) return;
    editing_ = false;
    const auto draft = field_->text().toStdString();
    apply();
    // The model ignores a blank name; the card then shows the old one.
    model_.renameFolderSource(folder_.path, draft);
}

bool FolderSourceCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        startEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FolderSourceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintSurface(p, QRectF(rect()),
                      kit::Surface{12, white(0.06), editing_ ? accent : white(0.12), editing_ ? 1.5 : 1.0});
}

// --- Source verdict badge ------------------------------------------------------------------------

SourceVerdictBadge::SourceVerdictBadge(TransferCards& cards, std::string path, QWidget* parent)
    : QWidget(parent), cards_(cards), path_(std::move(path)) {
    vbox(0, this);
    connect(&cards_, &TransferCards::cardsChanged, this, &SourceVerdictBadge::apply);
    apply();
}

void SourceVerdictBadge::apply() {
    const auto summary = cards_.cardSummary(path_);
    if (!summary) {
        delete chip_;
        chip_ = nullptr;
        hide();
        return;
    }
    if (!chip_) {
        chip_ = new CardVerdictChip(summary->verdict, true, 9, true, this);
        layout()->addWidget(chip_);
    } else {
        chip_->setVerdict(summary->verdict);
    }
    show();
}

}  // namespace marlox::zidodev::transfersui
