#include "disks/HealthViews.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "base/AsciiText.h"
#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/DialogPieces.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "kit/Surfaces.h"
#include "kit/TextBridge.h"
#include "kit/TextFormats.h"
#include "kit/Theme.h"
#include "kit/ZidodevTextField.h"
#include "model/ModelText.h"
#include "model/ToolText.h"
#include "text/ByteFormat.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev::disksui {

using kit::qs;
using kit::Theme::rgb;

namespace {

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins = {}) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Fills the whole sheet it covers: the frame lays the scrim and the panel inside it.
QVBoxLayout* cover(QWidget* owner, QWidget* chrome) {
    auto* layout = column(owner, 0);
    layout->addWidget(chrome);
    return layout;
}

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("divider");
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::Theme::hairline); }
};

kit::MonoLabel* caption(const QString& text, QWidget* parent) {
    return new kit::MonoLabel(text, 11, 0.22, kit::Theme::tungsten, parent);
}

kit::KitText* monoText(const QString& text, const QColor& color, QWidget* parent) {
    return new kit::KitText(text, kit::monoFont(10), color, parent);
}

// Rows stacked without spacing, a hairline above every row after the first. Each row holds its
// texts in `texts` order; the label and value rows also carry their pair as properties.
QWidget* rowList(const std::vector<HealthRow>& rows) {
    auto* list = new QWidget;
    list->setObjectName("rows");
    auto* stack = column(list, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) stack->addWidget(new Divider(list));
        auto* row = new QWidget(list);
        row->setObjectName("row");
        row->setProperty("label", rows[i].label);
        row->setProperty("value", rows[i].value);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 7, 0, 7);
        line->setSpacing(12);
        auto* label = monoText(rows[i].label, kit::Theme::inkDim, row);
        label->setFixedWidth(118);
        line->addWidget(label, 0, Qt::AlignTop);
        auto* value = new QLabel(rows[i].value, row);
        value->setFont(kit::monoFont(10));
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, kit::Theme::ink);
        palette.setColor(QPalette::Text, kit::Theme::ink);
        value->setPalette(palette);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        line->addWidget(value, 1, Qt::AlignTop);
        stack->addWidget(row);
    }
    return list;
}

// The status header: glyph, label and model on the status colour's tinted box.
class StatusHeader : public QWidget {
public:
    StatusHeader(const DiskHealthInfo& info, QWidget* parent) : QWidget(parent) {
        setObjectName("statusHeader");
        const auto style = HealthSheetView::statusStyle(info.status);
        color_ = style.color;
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(13, 11, 13, 11);
        line->setSpacing(12);
        line->addWidget(new kit::GlyphIcon(style.glyph, 20, style.stroke, style.color, std::nullopt, this), 0,
                        Qt::AlignVCenter);
        auto* texts = new QWidget(this);
        auto* stack = column(texts, 3);
        auto* label = new kit::KitText(qs(info.status.label()), kit::brandFont(kit::FontWeight::semibold, 16, -0.02),
                                       style.color, texts);
        label->setObjectName("statusLabel");
        stack->addWidget(label);
        if (info.model) {
            auto* model = monoText(qs(*info.model), kit::Theme::inkMuted, texts);
            model->setObjectName("statusModel");
            model->setLines(kit::KitText::Lines::single);
            stack->addWidget(model);
        }
        line->addWidget(texts, 1, Qt::AlignVCenter);
    }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(painter, QRectF(rect()),
                          {10, kit::Theme::withOpacity(color_, 0.12), kit::Theme::withOpacity(color_, 0.35), 1});
    }

private:
    QColor color_;
};

class GuidanceBox : public QWidget {
public:
    GuidanceBox(const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName("guidance");
        auto* stack = column(this, 0, {12, 10, 12, 10});
        text_ = new kit::KitText(text, kit::brandFont(kit::FontWeight::regular, 11.5), kit::Theme::inkDim, this);
        stack->addWidget(text_);
    }
    kit::KitText* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(painter, QRectF(rect()), {9, rgb(0x15141B, 0.98), kit::Theme::hairline, 1});
    }

private:
    kit::KitText* text_;
};

const kit::AppDateFormatter& historyDates() {
    static const auto formatter = kit::makeAppDateFormatter("d MMM yyyy", "dMMMyyyy", icu::Locale("en_US_POSIX"));
    return formatter;
}

}  // namespace

// --- Health sheet ------------------------------------------------------------------------------

HealthStatusStyle HealthSheetView::statusStyle(DiskHealthInfo::Status status) {
    switch (status.value()) {
    case DiskHealthInfo::Status::verified: return {kit::Glyph::check, 3.4, kit::Theme::statusGreen};
    case DiskHealthInfo::Status::failing: return {kit::Glyph::alerts, 1.8, kit::Theme::statusRed};
    case DiskHealthInfo::Status::notSupported: return {kit::Glyph::info, 1.8, kit::Theme::tungsten};
    case DiskHealthInfo::Status::unknown: break;
    }
    return {kit::Glyph::info, 1.8, kit::Theme::inkMuted};
}

std::vector<HealthRow> HealthSheetView::readerRows(const Volumes::ReaderInfo& reader) {
    std::vector<HealthRow> rows;
    auto add = [&](const char* label, const std::optional<std::string>& value) {
        if (value && !value->empty()) rows.push_back({appText(label), qs(*value)});
    };
    add("Product Name", reader.productName);
    add("Firmware", reader.firmwareRevision);
    add("USB Vendor", reader.usbVendorName);
    add("USB Product", reader.usbProductName);
    if (reader.usbVendorID && reader.usbProductID)
        rows.push_back({appText("USB ID"), qs(fmt::format("0x{:04X}:0x{:04X}", *reader.usbVendorID, *reader.usbProductID))});
    return rows;
}

QString HealthSheetView::verdictText(const std::string& stored) {
    if (stored == "mostLikelyGenuine") return appText("Most likely genuine");
    if (stored == "mostLikelyCounterfeit") return appText("Most likely counterfeit");
    if (stored == "couldNotDetermine") return appText("Could not determine");
    return qs(stored);
}

std::vector<DiskSheets::CardHistory::Sample> HealthSheetView::shownSamples(const DiskSheets::CardHistory& history) {
    std::vector<DiskSheets::CardHistory::Sample> shown;
    for (auto it = history.samples.rbegin(); it != history.samples.rend() && shown.size() < 5; ++it)
        shown.push_back(*it);
    return shown;
}

HealthSheetView::HealthSheetView(DiskSheets::HealthPresentation presentation, DiskSheets& sheets, QWidget* parent)
    : QWidget(parent), presentation_(std::move(presentation)), sheets_(sheets) {
    setObjectName("healthSheet");
    setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    auto* stack = column(content, 16, {22, 20, 22, 20});
    if (!presentation_.info) {
        busy_ = new kit::BusyLine(appText("Probing %@…", {isolated(presentation_.volumeName)}), 13, content);
        busy_->setContentsMargins(0, 8, 0, 8);
        stack->addWidget(busy_);
    } else {
        const auto& info = *presentation_.info;
        auto addSection = [&](const QString& title, QWidget* body, int spacing) {
            auto* section = new QWidget(content);
            section->setObjectName("section");
            auto* inner = column(section, spacing);
            inner->addWidget(caption(title, section));
            inner->addWidget(body);
            stack->addWidget(section);
            sections_.emplace_back(title, section);
        };
        statusHeader_ = new StatusHeader(info, content);
        stack->addWidget(statusHeader_);

        if (info.rawFields.empty()) {
            emptyFields_ = new kit::KitText(appText("No diskutil fields were returned for this volume."),
                                            kit::brandFont(kit::FontWeight::regular, 11), kit::Theme::inkFaint);
            addSection(appText("DISKUTIL"), emptyFields_, 10);
        } else {
            std::vector<HealthRow> rows;
            for (const auto& field : info.rawFields) rows.push_back({qs(field.displayLabel()), qs(field.displayValue())});
            diskToolRows_ = rowList(rows);
            addSection(appText("DISKUTIL"), diskToolRows_, 10);
        }
        if (info.reader && !info.reader->isEmpty()) {
            readerRows_ = rowList(readerRows(*info.reader));
            addSection(appText("READER"), readerRows_, 10);
        }
        if (info.guidance) {
            auto* box = new GuidanceBox(qs(*info.guidance), content);
            guidance_ = box->text();
            stack->addWidget(box);
        }
        if (presentation_.history) {
            auto* body = new QWidget;
            auto* lines = column(body, 5);
            for (const auto& sentence : presentation_.history->sentences)
                lines->addWidget(new kit::KitText(qs(sentence), kit::brandFont(kit::FontWeight::regular, 11.5),
                                                  kit::Theme::inkDim, body));
            if (const auto samples = shownSamples(*presentation_.history); !samples.empty()) {
                sampleRows_ = new QWidget(body);
                sampleRows_->setObjectName("samples");
                auto* rows = column(sampleRows_, 0);
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    if (i > 0) rows->addWidget(new Divider(sampleRows_));
                    auto* row = new QWidget(sampleRows_);
                    row->setObjectName("sample");
                    auto* line = new QHBoxLayout(row);
                    line->setContentsMargins(0, 7, 0, 7);
                    line->setSpacing(12);
                    auto* date = monoText(historyDates().string(samples[i].date), kit::Theme::inkDim, row);
                    date->setFixedWidth(84);
                    line->addWidget(date, 0, Qt::AlignTop);
                    line->addWidget(monoText(verdictText(samples[i].verdict), kit::Theme::ink, row), 1, Qt::AlignTop);
                    line->addWidget(monoText(appText("%@ read back", {ByteFormat::human(samples[i].bytesCovered)}),
                                             kit::Theme::inkMuted, row),
                                    0, Qt::AlignTop);
                    rows->addWidget(row);
                }
                lines->addWidget(sampleRows_);
            }
            addSection(appText("CARD HISTORY"), body, 10);
        }
        help_ = new kit::HelperText(
            appText("Read-only SMART probe via diskutil. SMART is reported only over direct-attached buses; many USB and "
                    "card readers bridge it away and report \"Not Supported\". Card history is what this copy of Marlox "
                    "Vudoduz did to this card on this Mac. It is a record of this app's own activity, not a readout "
                    "from the card."),
            560, content);
        stack->addWidget(help_);
    }

    kit::SheetChrome::Options options;
    options.title = appText("Disk Health");
    options.context = qs(presentation_.volumeName);
    options.width = width;
    options.fitsContentHeight = true;
    options.onClose = [this] { close(); };
    chrome_ = new kit::SheetChrome(options, content, nullptr, nullptr, this);
    cover(this, chrome_);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &HealthSheetView::close);
}

void HealthSheetView::close() { sheets_.closeHealth(); }

void HealthSheetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

std::vector<QString> HealthSheetView::captions() const {
    std::vector<QString> out;
    for (const auto& [title, section] : sections_) out.push_back(title);
    return out;
}

QWidget* HealthSheetView::section(const QString& caption) const {
    for (const auto& [title, section] : sections_)
        if (title == caption) return section;
    return nullptr;
}

std::vector<HealthRow> HealthSheetView::rowsOf(QWidget* list) const {
    std::vector<HealthRow> out;
    if (!list) return out;
    for (auto* row : list->findChildren<QWidget*>("row", Qt::FindDirectChildrenOnly))
        out.push_back({row->property("label").toString(), row->property("value").toString()});
    return out;
}

std::vector<std::vector<QString>> HealthSheetView::sampleRows() const {
    std::vector<std::vector<QString>> out;
    if (!sampleRows_) return out;
    for (auto* row : sampleRows_->findChildren<QWidget*>("sample", Qt::FindDirectChildrenOnly)) {
        std::vector<QString> texts;
        for (auto* text : row->findChildren<kit::KitText*>(QString(), Qt::FindDirectChildrenOnly))
            texts.push_back(text->text());
        out.push_back(texts);
    }
    return out;
}

// --- Rename sheet -------------------------------------------------------------------------------

bool RenameDialogView::canRename(const std::string& typed, const std::string& current) {
    const auto trimmed = AsciiText::trimmingSpacesAndTabs(typed);
    return !trimmed.empty() && trimmed != current;
}

RenameDialogView::RenameDialogView(Volume volume, DiskSheets& sheets, QWidget* parent)
    : QWidget(parent), volume_(std::move(volume)), sheets_(sheets) {
    setObjectName("renameSheet");
    auto* content = new QWidget;
    auto* stack = column(content, 12, {22, 20, 22, 20});
    stack->addWidget(caption(appText("NEW NAME"), content));
    // The field holds the current name from the start: the sheet is shown as it is built.
    field_ = new kit::ZidodevTextField(qs(volume_.name), qs(volume_.name), 30, 8, content);
    field_->lineEdit()->setAccessibleName(appText("NEW NAME"));
    stack->addWidget(field_);
    stack->addWidget(new kit::HelperText(
        appText("Renames the mounted volume via diskutil. System, internal, network, and read-only disks can't be "
                "renamed."),
        560, content));

    auto* footer = new QWidget;
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    cancel_ = new kit::GlassButton(appText("Cancel"), {30, 12, 8, 16}, footer);
    rename_ = new kit::PrimaryButton(appText("Rename"), {30, 12.5, 8, 18}, footer);
    buttons->addWidget(cancel_);
    buttons->addWidget(rename_);

    kit::SheetChrome::Options options;
    options.title = appText("Rename Volume");
    options.context = qs(volume_.name);
    options.width = width;
    options.fitsContentHeight = true;
    options.onClose = [this] { close(); };
    chrome_ = new kit::SheetChrome(options, content, nullptr, footer, this);
    cover(this, chrome_);

    connect(cancel_, &QAbstractButton::clicked, this, &RenameDialogView::close);
    connect(rename_, &QAbstractButton::clicked, this, &RenameDialogView::rename);
    connect(field_, &kit::ZidodevTextField::submitted, this, &RenameDialogView::rename);
    connect(field_, &kit::ZidodevTextField::textChanged, this, &RenameDialogView::refresh);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &RenameDialogView::close);
    refresh();
}

bool RenameDialogView::canRename() const { return canRename(field_->text().toStdString(), volume_.name); }

void RenameDialogView::refresh() { rename_->setEnabled(canRename()); }

void RenameDialogView::rename() {
    if (!canRename()) return;
    sheets_.renameVolume(volume_, field_->text().toStdString());
}

void RenameDialogView::close() { sheets_.setRenaming(std::nullopt); }

}  // namespace marlox::zidodev::disksui
