#include "settings/TemplatePresetForm.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include "base/AsciiText.h"
#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Motion.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "naming/Tokens.h"
#include "presets/PresetTemplate.h"
#include "settings/OrganizePreviews.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "text/EngineText.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

// A category suggestion: mono 10 on a small rounded chip; a click puts its text in the field.
class CategoryChip : public QAbstractButton {
public:
    CategoryChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(kit::monoFont(10));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(painter, rect(), {5, Theme::controlFill, Theme::controlStroke, 1});
        painter.setFont(font());
        painter.setPen(Theme::inkDim);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A caption (mono 9, muted) over its value box, 6 points apart.
QWidget* generatedBlock(const QString& caption, MonoValueBox* box) {
    auto* label = new kit::MonoLabel(caption, 9, 0.22, Theme::inkMuted);
    label->setLines(kit::KitText::Lines::single);
    return column({label, box}, 6);
}

}  // namespace

Preset TemplatePresetForm::addPresetFromTemplate(Prefs& prefs, const std::string& name, const std::string& category,
                                                 const std::string& label, bool includeDate) {
    std::string presetName(AsciiText::trimmingSpacesAndTabs(name));
    if (presetName.empty())
        presetName = AsciiText::trimmingSpacesAndTabs(label).empty() ? EngineText("New Preset", {}).app() : label;
    std::vector<std::string> skip(PresetTemplate::doNotCopyExtensions.begin(),
                                  PresetTemplate::doNotCopyExtensions.end());
    Preset preset = PresetTemplate::makePreset(
        ss(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), presetName, category, label, true,
        includeDate, PresetTemplate::defaultClientName, std::move(skip), true, CopyMode::pro, "singleSource", "", "");
    return prefs.addPreset(std::move(preset));
}

TemplatePresetForm::TemplatePresetForm(SettingsHost& host, std::function<void()> dismiss, QSize sheetSize,
                                       QWidget* parent)
    : QWidget(parent), host_(host), dismiss_(std::move(dismiss)) {
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(22, 20, 22, 20);
    sections->setSpacing(22);

    auto* category = new SettingsSection(localized("CATEGORY"), page);
    category_ = new SettingsTextField(localized("01 Footage"), localized("01 Footage"));
    category->add(category_);
    auto* chipRow = new QWidget;
    auto* chips = rowLayout(8);
    chipRow->setLayout(chips);
    for (const char* text : {"01 Footage", "02 Audio", "03 Stills"}) {
        auto* chip = new CategoryChip(localized(text), chipRow);
        chips_.push_back(chip);
        chips->addWidget(chip, 0, Qt::AlignVCenter);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            category_->setText(chip->text());
            refresh();
        });
    }
    chips->addStretch(1);
    category->add(chipRow);
    category->add(new kit::HelperText(localized("The top destination folder (e.g. 01 Footage, 02 Audio)."), 560));
    sections->addWidget(category);

    auto* labelSection = new SettingsSection(localized("LABEL"), page);
    label_ = new SettingsTextField(QString(), QStringLiteral("A_FX6"));
    labelSection->add(label_);
    labelSection->add(new kit::HelperText(localized("The camera / recorder folder (e.g. A_FX6, MixPre)."), 560));
    sections->addWidget(labelSection);

    auto* nameSection = new SettingsSection(localized("NAME"), page);
    name_ = new SettingsTextField(QString(), localized("Preset name"));
    nameSection->add(name_);
    nameSection->add(new kit::HelperText(localized("Shown in the preset list. Defaults to the label."), 560));
    sections->addWidget(nameSection);

    auto* dateSection = new SettingsSection(localized("DATE"), page);
    date_ = new kit::RadedidOvivir(true);
    dateSection->add(new kit::SettingsRow(localized("Include the date {YYYY}{MM}{DD}"), date_));
    dateSection->add(new kit::HelperText(localized("The rename format includes {Client}, which reads the Client you "
                                                   "enter when a transfer starts. Leave it blank and it drops out of "
                                                   "the name."),
                                         560));
    sections->addWidget(dateSection);

    auto* generated = new SettingsSection(localized("GENERATED"), page, 10, 12);
    folderBox_ = new MonoValueBox(QString(), Theme::ink, 1);
    renameBox_ = new MonoValueBox(QString(), Theme::ink, 1);
    exampleBox_ = new MonoValueBox(QString(), Theme::accentSoft, 2);
    generated->add(generatedBlock(localized("FOLDER FORMAT"), folderBox_));
    generated->add(generatedBlock(localized("RENAME FORMAT"), renameBox_));
    generated->add(generatedBlock(localized("EXAMPLE"), exampleBox_));
    sections->addWidget(generated);
    sections->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);

    auto* footer = new QWidget;
    auto* buttons = rowLayout(10);
    footer->setLayout(buttons);
    cancelButton_ = new kit::GlassButton(localized("Cancel"), kit::GlassButton::defaults, footer);
    createButton_ = new kit::PrimaryButton(localized("Create Preset"), kit::ButtonStyle{30, 12.5, 8, 18}, footer);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(createButton_);

    chrome_ = new kit::SheetChrome({localized("New Preset from template"), localized("From a template"),
                                    sheetSize.width(), sheetSize.height(), std::nullopt, [this] { cancel(); }},
                                   scroll, nullptr, footer, this);
    chrome_->setGeometry(rect());

    for (SettingsTextField* field : {category_, label_, name_})
        connect(field, &SettingsTextField::edited, this, &TemplatePresetForm::refresh);
    connect(date_, &QAbstractButton::toggled, this, &TemplatePresetForm::refresh);
    connect(cancelButton_, &QAbstractButton::clicked, this, &TemplatePresetForm::cancel);
    connect(createButton_, &QAbstractButton::clicked, this, &TemplatePresetForm::create);
    refresh();
}

QString TemplatePresetForm::folderFormat() const {
    return qs(PresetTemplate::folderFormat(ss(category_->text()), ss(label_->text()), date_->isChecked()));
}

QString TemplatePresetForm::renameFormat() const {
    return qs(
        PresetTemplate::renameFormat(ss(label_->text()), true, date_->isChecked(), PresetTemplate::defaultClientName));
}

QString TemplatePresetForm::example() const {
    const Moment date = Clock::effectiveDate(host_.prefs().data().effectiveDate, momentFromEpoch(kit::nowSeconds()));
    const auto production = host_.productionValues();
    const std::string label = ss(label_->text());
    return qs(
        Tokens::previewFolder(ss(folderFormat()), kSampleCardName, 1, label, date, {}, production, {}, "C001.mov") +
        "/" +
        Tokens::previewRename(ss(renameFormat()), kSampleCardName, 1, label, date, {}, production, {}, "C001.mov"));
}

bool TemplatePresetForm::canCreate() const { return !AsciiText::trimmingSpacesAndTabs(ss(label_->text())).empty(); }

void TemplatePresetForm::refresh() {
    name_->setPlaceholder(label_->text().isEmpty() ? localized("Preset name") : label_->text());
    const QString folder = folderFormat();
    folderBox_->setText(folder.isEmpty() ? QStringLiteral("—") : folder);
    renameBox_->setText(renameFormat());
    exampleBox_->setText(qs(std::string(kSampleCardName)) + QStringLiteral("  →  ") + example());
    createButton_->setEnabled(canCreate());
}

void TemplatePresetForm::create() {
    if (!canCreate()) return;
    addPresetFromTemplate(host_.prefs(), ss(name_->text()), ss(category_->text()), ss(label_->text()),
                          date_->isChecked());
    if (dismiss_) dismiss_();
}

void TemplatePresetForm::cancel() {
    if (dismiss_) dismiss_();
}

}  // namespace marlox::zidodev::settings
