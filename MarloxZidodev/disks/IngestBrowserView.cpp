#include "disks/IngestBrowserView.h"

#include <filesystem>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/KitAccessibility.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "model/OffMainThread.h"
#include "model/Prefs.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsPieces.h"
#include "settings/SettingsText.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"

namespace marlox::zidodev {

using namespace settings;
using namespace marlox::kit;

void listFoldersOnWorker(QObject* context, const std::string& path, std::function<void(Browse::Listing)> done) {
    runOffMainThread<Browse::Listing>(
        context, [path] { return Browse::listing(path); }, std::move(done));
}

namespace {

// The disclosure chevron: pointing to the reading end while collapsed, down while expanded.
class Disclosure : public QAbstractButton {
public:
    Disclosure(bool expanded, QWidget* parent) : QAbstractButton(parent), expanded_(expanded) {
        setFixedSize(12, 16);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(localized(expanded ? "Collapse" : "Expand"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        if (!expanded_) painter.rotate(layoutDirection() == Qt::RightToLeft ? 90 : -90);
        strokeGlyph(painter, glyphDrawing(Glyph::chevronDown), QRectF(-5.5, -5.5, 11, 11), 2, Theme::inkMuted);
    }

private:
    bool expanded_;
};

// The pick box: 15 × 15, accent-filled with a check while picked.
class PickBox : public QAbstractButton {
public:
    PickBox(const QString& name, bool picked, QWidget* parent) : QAbstractButton(parent), picked_(picked) {
        setFixedSize(15, 15);
        setAccessibleName(name);
        setAccessibleSelected(this, picked);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (picked_) {
            paintSurface(painter, QRectF(rect()), {4, Theme::rgb(0x7D62CE, 0.18), Theme::accent, 1.5});
            strokeGlyph(painter, glyphDrawing(Glyph::check), QRectF(3, 3, 9, 9), 3.4, Theme::accentSoft);
        } else {
            paintSurface(painter, QRectF(rect()), {4, Theme::controlFill, Theme::controlStroke, 1});
        }
    }

private:
    bool picked_;
};

// The detail line's background: the accent at 10 %, corner radius 8.
class DetailLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSurface(painter, QRectF(rect()), {8, Theme::rgb(0x7D62CE, 0.10)});
    }
};

QWidget* blank(int width, QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setFixedSize(std::max(0, width), 1);
    return spacer;
}

QWidget* readingFolders(int indent, QWidget* parent, double size) {
    auto* text =
        new KitText(localized("Reading folders…"), brandFont(FontWeight::regular, size), Theme::inkFaint, parent);
    text->setLines(KitText::Lines::single);
    return indent > 0 ? row({blank(indent, parent), text}, 8, true, parent) : text;
}

}  // namespace

IngestBrowserView::IngestBrowserView(Volume volume, Prefs& prefs, IngestBrowserHost& host, QWidget* parent)
    : QWidget(parent), volume_(std::move(volume)), prefs_(prefs), host_(host) {
    coverParent(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    nesting_ = new NoteSlot(content);
    nesting_->setContentsMargins(22, 16, 22, 0);
    column->addWidget(nesting_);
    list_ = new QWidget;
    auto* items = new QVBoxLayout(list_);
    items->setContentsMargins(22, 16, 22, 16);
    items->setSpacing(2);
    auto* scroll = clearScrollArea(list_, content);
    column->addWidget(scroll, 1);

    const auto footer = formFooter(localized("Cancel"), localized("Set %lld Sources", {0}));
    confirm_ = footer.confirm;

    chrome_ = SheetChrome::filling(this,
                                   {.title = localized("Browse %@", {Bidi::isolated(volume_.name)}),
                                    .context = localized("Pick folders to ingest as sub-sources"),
                                    .width = 620,
                                    .height = 560,
                                    .footerNote = localized("%lld FOLDERS SELECTED", {0}),
                                    .onClose = [this] { close(); },
                                    .fitsContentHeight = false},
                                   content, footer.bar);

    connect(footer.cancel, &QAbstractButton::clicked, this, &IngestBrowserView::close);
    connect(confirm_, &QAbstractButton::clicked, this, &IngestBrowserView::confirm);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &IngestBrowserView::close);
    rebuild();
    load(volume_.path);
}

void IngestBrowserView::load(const std::string& path) {
    if (children_.count(path) || loading_.count(path)) return;
    loading_.insert(path);
    unreadable_.erase(path);
    rebuild();
    QPointer<IngestBrowserView> self(this);
    host_.listFolders(path, [self, path](Browse::Listing listing) {
        if (!self) return;
        self->loading_.erase(path);
        if (const auto* entries = listing.entries())
            self->children_[path] = *entries;
        else if (const auto* message = listing.unreadable())
            self->unreadable_[path] = *message;
        self->rebuild();
    });
}

std::vector<IngestBrowserView::Row> IngestBrowserView::visibleRows() const {
    std::vector<Row> rows;
    std::function<void(const std::string&, int)> walk = [&](const std::string& path, int depth) {
        const auto it = children_.find(path);
        if (it == children_.end()) return;
        for (const auto& entry : it->second) {
            rows.push_back({entry, depth});
            if (expanded_.count(entry.path)) walk(entry.path, depth + 1);
        }
    };
    walk(volume_.path, 0);
    return rows;
}

void IngestBrowserView::toggleExpanded(const BrowseEntry& entry) {
    if (expanded_.erase(entry.path)) {
        rebuild();
        return;
    }
    expanded_.insert(entry.path);
    rebuild();
    load(entry.path);
}

void IngestBrowserView::toggleSelected(const BrowseEntry& entry) {
    if (selected_.erase(entry.path)) {
        folderPresets_.erase(entry.path);
    } else {
        selected_[entry.path] = entry.name;
    }
    rebuild();
}

void IngestBrowserView::setLabel(const std::string& path, const std::string& label) {
    if (selected_.count(path)) selected_[path] = label;
}

void IngestBrowserView::choosePreset(const std::string& path, const std::optional<std::string>& presetId) {
    if (!selected_.count(path)) return;
    if (presetId)
        folderPresets_[path] = *presetId;
    else
        folderPresets_.erase(path);
    rebuild();
}

std::optional<QString> IngestBrowserView::nestingWarning() const {
    for (const auto& [a, labelA] : selected_)
        for (const auto& [b, labelB] : selected_)
            if (a != b && a.starts_with(b + "/"))
                return localized(
                    "A parent and one of its subfolders are both selected. Only the parent will be added.");
    return std::nullopt;
}

QString IngestBrowserView::rowSummary(const BrowseEntry& entry) {
    if (entry.unreadable) return localized("could not be read");
    QStringList parts;
    if (entry.fileCount >= 1) parts << localized("%lld files", {entry.fileCount});
    if (entry.byteSize > 0) parts << qs(ByteFormat::human(entry.byteSize));
    if (parts.isEmpty() && entry.hasSubdirs) parts << localized("folders");
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<Preset> IngestBrowserView::chosenPreset(const std::string& path) const {
    const auto it = folderPresets_.find(path);
    if (it == folderPresets_.end()) return std::nullopt;
    for (const auto& preset : prefs_.data().presets)
        if (preset.id == it->second) return preset;
    return std::nullopt;
}

void IngestBrowserView::confirm() {
    std::vector<FolderSourcePick> picks;
    for (const auto& [path, label] : selected_) {
        const auto preset = folderPresets_.find(path);
        picks.push_back({path, label.empty() ? std::filesystem::path(path).filename().string() : label, volume_.name,
                         preset == folderPresets_.end() ? std::nullopt : std::optional(preset->second)});
    }
    host_.addFolderSources(picks);
    host_.closeBrowser();
}

void IngestBrowserView::close() { host_.closeBrowser(); }

QWidget* IngestBrowserView::statusLine(const std::string& path, int depth) {
    const int indent = (depth + 1) * 16 + 20;
    if (const auto it = unreadable_.find(path); it != unreadable_.end()) {
        auto* note = new CautionNote(std::nullopt, {localized("This folder could not be read: %@", {it->second})},
                                     CautionTone::caution, list_);
        auto* holder = row({blank(indent - 8, list_), note}, 8, false, list_);
        holder->setContentsMargins(0, 3, 0, 3);
        return holder;
    }
    if (loading_.count(path)) {
        auto* line = readingFolders(indent, list_, 11);
        line->setContentsMargins(0, 3, 0, 3);
        return line;
    }
    return nullptr;
}

QWidget* IngestBrowserView::rowBlock(const Row& row) {
    const BrowseEntry& entry = row.entry;
    auto* block = new QWidget(list_);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 3, 0, 3);
    column->setSpacing(4);

    auto* main = new QWidget(block);
    auto* line = new QHBoxLayout(main);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(blank(row.depth * 16, main));
    if (entry.hasSubdirs) {
        auto* disclosure = new Disclosure(expanded_.count(entry.path) > 0, main);
        connect(disclosure, &QAbstractButton::clicked, this, [this, entry] { toggleExpanded(entry); });
        line->addWidget(disclosure, 0, Qt::AlignVCenter);
    } else {
        line->addWidget(blank(12, main));
    }
    auto* box = new PickBox(qs(entry.name), selected_.count(entry.path) > 0, main);
    connect(box, &QAbstractButton::clicked, this, [this, entry] { toggleSelected(entry); });
    line->addWidget(box, 0, Qt::AlignVCenter);
    line->addWidget(new GlyphIcon(Glyph::folder, 13, 1.8, Theme::inkMuted, std::nullopt, main), 0, Qt::AlignVCenter);
    auto* name = new KitText(qs(entry.name), brandFont(FontWeight::regular, 12.5), Theme::ink, main);
    name->setLines(KitText::Lines::single);
    line->addWidget(name, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addSpacing(6);
    auto* summary =
        new KitText(rowSummary(entry), monoFont(10), entry.unreadable ? Theme::tungsten : Theme::inkGhost, main);
    summary->setLines(KitText::Lines::single);
    line->addWidget(summary, 0, Qt::AlignVCenter);
    column->addWidget(main);

    const auto picked = selected_.find(entry.path);
    if (picked == selected_.end()) return block;
    auto* detail = new DetailLine(block);
    auto* details = new QHBoxLayout(detail);
    details->setContentsMargins(8, 5, 8, 5);
    details->setSpacing(8);
    details->addWidget(blank(row.depth * 16 + 35 - 8, detail));
    details->addWidget(new MonoLabel(localized("LABEL"), 8, 0.1, Theme::inkGhost, detail), 0, Qt::AlignVCenter);
    auto* label = new QLineEdit(qs(picked->second), detail);
    label->setPlaceholderText(localized("Label"));
    label->setFrame(false);
    label->setFont(monoFont(11));
    label->setAccessibleName(localized("Label"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::accentSoft);
    palette.setColor(QPalette::Highlight, Theme::accent);
    label->setPalette(palette);
    const std::string path = entry.path;
    connect(label, &QLineEdit::textEdited, this, [this, path](const QString& text) { setLabel(path, ss(text)); });
    details->addWidget(label, 1, Qt::AlignVCenter);

    const auto preset = chosenPreset(path);
    MenuButton::Style style{monoFont(9),
                            preset ? Theme::accentSoft : Theme::inkMuted,
                            18,
                            7,
                            false,
                            5,
                            preset ? Theme::rgb(0x7D62CE, 0.16) : Theme::controlFill};
    auto* menu = new MenuButton(preset ? qs(preset->name) : localized("Current settings"), style, detail);
    std::vector<MenuButton::Option> options{{QVariant(), localized("Use the current settings")}};
    if (!prefs_.data().presets.empty()) options.push_back({QVariant(QStringLiteral("-")), {}});
    for (const auto& saved : prefs_.data().presets) options.push_back({qs(saved.id), qs(saved.name)});
    menu->setOptions(options);
    connect(menu, &MenuButton::chosen, this, [this, path](const QVariant& value) {
        choosePreset(path, value.isValid() ? std::optional(ss(value.toString())) : std::nullopt);
    });
    auto* glyph = new GlyphIcon(Glyph::sliders, 11, 2, preset ? Theme::accent : Theme::inkMuted, std::nullopt, detail);
    details->addWidget(glyph, 0, Qt::AlignVCenter);
    details->addWidget(menu, 0, Qt::AlignVCenter);
    column->addWidget(detail);
    return block;
}

void IngestBrowserView::rebuild() {
    auto* items = static_cast<QVBoxLayout*>(list_->layout());
    while (QLayoutItem* item = items->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto rows = visibleRows();
    for (const Row& row : rows) {
        items->addWidget(rowBlock(row));
        if (expanded_.count(row.entry.path))
            if (QWidget* status = statusLine(row.entry.path, row.depth)) items->addWidget(status);
    }
    if (rows.empty()) {
        QWidget* status;
        if (const auto it = unreadable_.find(volume_.path); it != unreadable_.end()) {
            status =
                new CautionNote(std::nullopt, {localized("This volume's folders could not be read: %@", {it->second})},
                                CautionTone::caution, list_);
        } else if (!loading_.count(volume_.path) && children_.count(volume_.path)) {
            status = new KitText(localized("No subfolders on this volume."), brandFont(FontWeight::regular, 12),
                                 Theme::inkFaint, list_);
        } else {
            status = readingFolders(0, list_, 12);
        }
        status->setContentsMargins(12, 12, 12, 12);
        items->addWidget(status);
    }
    items->addStretch(1);

    const auto count = static_cast<std::int64_t>(selected_.size());
    chrome_->footerNoteText()->setText(localized("%lld FOLDERS SELECTED", {count}));
    confirm_->setText(localized("Set %lld Sources", {count}));
    confirm_->updateGeometry();
    confirm_->setEnabled(count > 0);
    nesting_->show(nestingWarning());
}

}  // namespace marlox::zidodev
