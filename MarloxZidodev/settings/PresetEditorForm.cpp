#include "settings/PresetEditorForm.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include "base/AsciiText.h"
#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/HairlineRule.h"
#include "kit/KitText.h"
#include "kit/Motion.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "kit/SheetChrome.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "model/QueueTypes.h"
#include "model/TransferSource.h"
#include "naming/Tokens.h"
#include "presets/ReportDelivery.h"
#include "settings/FormatField.h"
#include "settings/OrganizePreviews.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "text/Bidi.h"

namespace marlox::zidodev {

using namespace settings;
using namespace marlox::kit;

namespace {

constexpr const char* kSampleFile = "C001.mov";

std::vector<PillPair::Option> triStateOptions() {
    return {{static_cast<int>(PresetEditorForm::TriState::useApp), localized("Use app setting"), std::nullopt},
            {static_cast<int>(PresetEditorForm::TriState::on), localized("On"), std::nullopt},
            {static_cast<int>(PresetEditorForm::TriState::off), localized("Off"), std::nullopt}};
}

std::vector<PillPair::Option> formatOptions() {
    std::vector<PillPair::Option> options{{QString(), localized("Use app setting"), std::nullopt}};
    for (ReportFormat format : ReportFormat::allCases())
        options.push_back({qs(format.rawValue()), qs(format.label()), std::nullopt});
    return options;
}

std::vector<ChoiceList::Option> locationOptions() {
    std::vector<ChoiceList::Option> options{{QString(), localized("Use app setting")}};
    for (CameraReportLocation location : CameraReportLocation::allCases())
        options.push_back({qs(location.rawValue()), qs(location.label())});
    return options;
}

QVariant rawOrEmpty(const auto& value) { return value ? qs(value->rawValue()) : QString(); }

}  // namespace

PresetEditorForm::TriState PresetEditorForm::triState(const std::optional<bool>& value) {
    return !value ? TriState::useApp : *value ? TriState::on : TriState::off;
}

std::optional<bool> PresetEditorForm::fromTriState(TriState state) {
    if (state == TriState::useApp) return std::nullopt;
    return state == TriState::on;
}

PresetEditorForm::PresetEditorForm(Preset preset, SettingsHost& host, double width, double height, QWidget* parent)
    : BoundPage(parent), work_(std::move(preset)), host_(host) {
    coverParent(this);
    auto* column = new QWidget;
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(22, 20, 22, 20);
    sections->setSpacing(22);

    auto* name = new SettingsSection(localized("NAME"), column);
    name_ = new SettingsTextField(qs(work_.name), localized("Preset name"), true, column);
    name->add(name_);
    name->add(new HelperText(localized("Shown in the preset list and the action-bar preset chip."), 560, column));
    sections->addWidget(name);
    sections->addWidget(namingSections());
    auto* card = new SettingsSection(localized("CARD NAME"), column);
    cardName_ = new SettingsTextField(qs(work_.cardName), QStringLiteral("C_FX3"), true, column);
    card->add(cardName_);
    card->add(new HelperText(
        localized(
            "What this camera's cards are called: “C_FX3” instead of “Untitled”. It names the card on the reports "
            "and the transfer log, it is typed onto the card and into the transfer panel for you when this preset "
            "applies, and it is what {Label} expands to in the formats above. It does NOT rename the drive. If "
            "your Folder Format uses {Label}, changing a card's name mid-shoot sends a second ingest of that card "
            "to a new folder instead of continuing the first. Blank = use the volume's real name."),
        560, column));
    sections->addWidget(card);
    sections->addWidget(elementsSection());
    sections->addWidget(ignoreSection());
    sections->addWidget(modeSections());
    sections->addWidget(reportsSection());
    sections->addStretch(1);

    const auto footer = formFooter(localized("Cancel"), localized("Save"));
    save_ = footer.confirm;

    chrome_ = SheetChrome::filling(this,
                                   {.title = localized("Edit Preset"),
                                    .context = localized("One card's setup"),
                                    .width = width,
                                    .height = height,
                                    .footerNote = std::nullopt,
                                    .onClose = [this] { cancel(); },
                                    .fitsContentHeight = false},
                                   clearScrollArea(column), footer.bar);
    connect(footer.cancel, &QAbstractButton::clicked, this, &PresetEditorForm::cancel);
    connect(save_, &QAbstractButton::clicked, this, &PresetEditorForm::save);

    connect(name_, &SettingsTextField::edited, this,
            [this](const QString& text) { change([&](Preset& p) { p.name = ss(text); }); });
    connect(cardName_, &SettingsTextField::edited, this,
            [this](const QString& text) { change([&](Preset& p) { p.cardName = ss(text); }); });
    bind([this] {
        name_->setText(qs(work_.name));
        cardName_->setText(qs(work_.cardName));
        save_->setEnabled(!AsciiText::trimmingSpacesAndTabs(work_.name).empty());
    });
}

void PresetEditorForm::change(const std::function<void(Preset&)>& edit, bool rebuild) {
    edit(work_);
    if (rebuild) rebuildElements();
    refresh();
}

std::string PresetEditorForm::sampleSourceName() const {
    const auto sources = host_.selectedSources();
    return sources.empty() ? std::string(kSampleSourceName) : sources.front().name;
}

Moment PresetEditorForm::effectiveDate() const {
    return Clock::effectiveDate(host_.prefs().data().effectiveDate, momentFromEpoch(kit::nowSeconds()));
}

QString PresetEditorForm::folderPreview() const {
    const std::string source = sampleSourceName();
    const Moment date = effectiveDate();
    return qs(Tokens::previewFolder(work_.folderFormat, source, 1, SourceLabel::display(source, work_.cardName), date,
                                    TransferElement::values(work_.elements, {}, date, 1), host_.productionValues(),
                                    TransferElement::freeTextNames(work_.elements), kSampleFile)) +
           QStringLiteral("/…");
}

QString PresetEditorForm::renamePreview() const {
    if (work_.renameFormat.empty()) return localized("C001.mov (unchanged)");
    const std::string source = sampleSourceName();
    const Moment date = effectiveDate();
    return qs(Tokens::previewRename(work_.renameFormat, source, 1, SourceLabel::display(source, work_.cardName), date,
                                    TransferElement::values(work_.elements, {}, date, 1), host_.productionValues(),
                                    TransferElement::freeTextNames(work_.elements), kSampleFile));
}

std::vector<FormatField::TokenGroup> PresetEditorForm::tokenGroups(bool folder) const {
    std::vector<FormatField::TokenGroup> groups{cardNameTokenGroup(folder), productionTokenGroup(folder)};
    QStringList own;
    for (const auto& element : work_.elements)
        if (!element.name.empty()) own << qs(element.name);
    if (!own.empty())
        groups.push_back(
            {localized("Your own elements: you are asked for these before the transfer runs, unless the name "
                       "is one of the reserved production fields above."),
             own});
    return groups;
}

QWidget* PresetEditorForm::namingSections() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    folder_ = new FormatField(localized("Folder Format"), qs(work_.folderFormat), tokenNames(Tokens::palette),
                              folderPreview(),
                              localized("The destination sub-path each source is offloaded into. \"/\" nests "
                                        "folders; tokens like {YYYY}{MM}{DD} expand to the shoot date."),
                              tokenGroups(true), holder);
    QStringList renamePalette = tokenNames(Tokens::palette);
    renamePalette << tokenNames(Tokens::renameOnlyPalette);
    rename_ = new FormatField(localized("Rename Format (blank = keep names)"), qs(work_.renameFormat), renamePalette,
                              renamePreview(),
                              localized("How each file is renamed as it lands. Blank keeps original names; the "
                                        "original extension is always preserved."),
                              tokenGroups(false), holder);
    column->addWidget(folder_);
    column->addWidget(rename_);
    connect(folder_, &FormatField::textEdited, this,
            [this](const QString& text) { change([&](Preset& p) { p.folderFormat = ss(text); }); });
    connect(rename_, &FormatField::textEdited, this,
            [this](const QString& text) { change([&](Preset& p) { p.renameFormat = ss(text); }); });
    bind([this] {
        folder_->setText(qs(work_.folderFormat));
        folder_->setPreview(folderPreview());
        folder_->setGroups(tokenGroups(true));
        rename_->setText(qs(work_.renameFormat));
        rename_->setPreview(renamePreview());
        rename_->setGroups(tokenGroups(false));
    });
    return holder;
}

std::optional<QString> PresetEditorForm::elementHelp(const TransferElement& element) const {
    if (!element.isSelfResolving()) return std::nullopt;
    const std::string value = element.value(std::nullopt, effectiveDate(), host_.counter());
    if (element.kind == TransferElement::Kind::date)
        return localized(
            "Automatic from the shoot date: never prompted. The field is a PATTERN (yyyy-MM-dd, yyMMdd, "
            "MMM d); blank means %@. Today: “%@”.",
            {std::string(TransferElement::defaultDatePattern), value});
    return localized(
        "Automatic from {Counter}: never prompted. The field is the START value and its digit count sets "
        "the width. Right now: “%@”.",
        {value});
}

QWidget* PresetEditorForm::elementsSection() {
    auto* section = new SettingsSection(localized("ELEMENTS"), nullptr, 10, 10);
    auto* add = new GlassButton(localized("Add"), {26, 11, 8, 12}, section);
    auto* help = new HelperText(localized("Add a field like Project to use {Project} in a format."), 560, section);
    auto* header = new QWidget(section);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(help, 1, Qt::AlignVCenter);
    line->addWidget(add, 0, Qt::AlignVCenter);
    section->add(header);
    elements_ = new QWidget(section);
    auto* rows = new QVBoxLayout(elements_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    section->add(elements_);
    connect(add, &QAbstractButton::clicked, this, &PresetEditorForm::addElement);
    rebuildElements();
    return section;
}

void PresetEditorForm::addElement() {
    change(
        [](Preset& p) {
            p.elements.push_back(TransferElement{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                                                 "",
                                                 "",
                                                 TransferElement::Kind::text,
                                                 {},
                                                 false});
        },
        true);
}

void PresetEditorForm::removeElement(const std::string& id) {
    change([&](Preset& p) { std::erase_if(p.elements, [&](const TransferElement& e) { return e.id == id; }); }, true);
}

void PresetEditorForm::rebuildElements() {
    auto* rows = elements_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (std::size_t i = 0; i < work_.elements.size(); ++i) rows->addWidget(elementRow(work_.elements[i], i > 0));
    elements_->setVisible(!work_.elements.empty());
}

QWidget* PresetEditorForm::elementRow(const TransferElement& element, bool divider) {
    const std::string id = element.id;
    const auto edit = [this, id](const std::function<void(TransferElement&)>& apply, bool rebuild = false) {
        change(
            [&](Preset& p) {
                for (auto& e : p.elements)
                    if (e.id == id) apply(e);
            },
            rebuild);
    };
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* name = new SettingsTextField(qs(element.name), localized("Name"), true, row);
    name->setFixedWidth(120);
    QString placeholder = localized("Default");
    if (element.kind == TransferElement::Kind::date) placeholder = qs(TransferElement::defaultDatePattern);
    if (element.kind == TransferElement::Kind::counter) placeholder = QStringLiteral("001");
    auto* value = new SettingsTextField(qs(element.defaultValue), placeholder, true, row);
    auto* remove = new DeleteButton(localized("Remove this element"), row);
    auto* first = new QWidget(row);
    auto* firstLine = new QHBoxLayout(first);
    firstLine->setContentsMargins(0, 0, 0, 0);
    firstLine->setSpacing(10);
    firstLine->addWidget(name);
    firstLine->addWidget(value, 1);
    firstLine->addWidget(remove, 0, Qt::AlignVCenter);
    column->addWidget(first);

    auto* kinds =
        new PillPair({{static_cast<int>(TransferElement::Kind::text), localized("Text"), std::nullopt},
                      {static_cast<int>(TransferElement::Kind::dropdown), localized("Dropdown"), std::nullopt},
                      {static_cast<int>(TransferElement::Kind::date), localized("Date"), std::nullopt},
                      {static_cast<int>(TransferElement::Kind::counter), localized("Counter"), std::nullopt}},
                     static_cast<int>(element.kind), row);
    auto* hidden = new InlineToggle(localized("Hidden"), element.hidden, !element.isSelfResolving(), row);
    auto* second = new QWidget(row);
    auto* secondLine = new QHBoxLayout(second);
    secondLine->setContentsMargins(0, 0, 0, 0);
    secondLine->setSpacing(14);
    secondLine->addWidget(kinds);
    secondLine->addStretch(1);
    secondLine->addSpacing(10);
    secondLine->addWidget(hidden);
    column->addWidget(second);

    if (element.kind == TransferElement::Kind::dropdown) {
        auto* choices = new ListTextField(qlist(element.choices), localized("Choices (comma-separated)"), row);
        column->addWidget(choices);
        connect(choices, &ListTextField::itemsEdited, this,
                [edit](const QStringList& items) { edit([&](TransferElement& e) { e.choices = slist(items); }); });
    }
    if (element.isSelfResolving()) {
        auto* help = new HelperText(elementHelp(element).value_or(QString()), 560, row);
        column->addWidget(help);
        connect(value, &SettingsTextField::edited, help, [this, help, id] {
            for (const auto& e : work_.elements)
                if (e.id == id) help->setText(elementHelp(e).value_or(QString()));
        });
    }
    connect(name, &SettingsTextField::edited, this,
            [edit](const QString& text) { edit([&](TransferElement& e) { e.name = ss(text); }); });
    connect(value, &SettingsTextField::edited, this,
            [edit](const QString& text) { edit([&](TransferElement& e) { e.defaultValue = ss(text); }); });
    connect(remove, &QAbstractButton::clicked, this, [this, id] { removeElement(id); });
    connect(kinds, &PillPair::selectionChanged, this, [edit](const QVariant& kind) {
        edit([&](TransferElement& e) { e.kind = static_cast<TransferElement::Kind>(kind.toInt()); }, true);
    });
    connect(hidden, &InlineToggle::toggled, this,
            [edit](bool on) { edit([&](TransferElement& e) { e.hidden = on; }); });
    return ruledRow(divider, row);
}

QWidget* PresetEditorForm::ignoreSection() {
    auto* section = new SettingsSection(localized("IGNORE RULES"));
    auto* extensions = new ListTextField({}, QStringLiteral("thm, xml"), section);
    auto* fragments = new ListTextField({}, QStringLiteral("_proxy, .tmp"), section);
    section->add(captionedRow(localized("Extensions"), 90, extensions, true, section));
    section->add(captionedRow(localized("Name contains"), 90, fragments, true, section));
    auto* invert = new InlineToggle(localized("Invert (copy only these)"), false, true, section);
    auto* skipEmpty = new InlineToggle(localized("Skip empty folders"), false, true, section);
    auto* flatten = new InlineToggle(localized("Flatten (all files to folder root)"), false, true, section);
    section->add(invert);
    section->add(row({skipEmpty, flatten}, 22, true, section));
    connect(extensions, &ListTextField::itemsEdited, this,
            [this](const QStringList& items) { change([&](Preset& p) { p.ignore.skipExtensions = slist(items); }); });
    connect(fragments, &ListTextField::itemsEdited, this,
            [this](const QStringList& items) { change([&](Preset& p) { p.ignore.skipFragments = slist(items); }); });
    connect(invert, &InlineToggle::toggled, this,
            [this](bool on) { change([&](Preset& p) { p.ignore.invertExtensions = on; }); });
    connect(skipEmpty, &InlineToggle::toggled, this,
            [this](bool on) { change([&](Preset& p) { p.ignore.skipEmptyFolders = on; }); });
    connect(flatten, &InlineToggle::toggled, this,
            [this](bool on) { change([&](Preset& p) { p.ignore.flatten = on; }); });
    bind([=, this] {
        extensions->setItems(qlist(work_.ignore.skipExtensions));
        fragments->setItems(qlist(work_.ignore.skipFragments));
        invert->setOn(work_.ignore.invertExtensions);
        skipEmpty->setOn(work_.ignore.skipEmptyFolders);
        flatten->setOn(work_.ignore.flatten);
    });
    return section;
}

QWidget* PresetEditorForm::modeSections() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    auto* copy = new SettingsSection(localized("COPY MODE"), holder);
    std::vector<PillPair::Option> modes;
    for (CopyMode mode : CopyMode::allCases())
        modes.push_back({static_cast<int>(mode.value()), qs(mode.displayName()), std::nullopt});
    copyMode_ = new PillPair(modes, static_cast<int>(work_.mode.value()), copy);
    auto* tooltip = new HelperText({}, 560, copy);
    copy->add(copyMode_);
    copy->add(tooltip);
    auto* queue = new SettingsSection(localized("QUEUE MODE"), holder);
    std::vector<PillPair::Option> strategies;
    for (QueueStrategy strategy : QueueStrategy::allCases())
        strategies.push_back({qs(strategy.rawValue()), qs(strategy.label()), std::nullopt});
    queueMode_ = new PillPair(strategies, QString(), queue);
    queue->add(queueMode_);
    column->addWidget(copy);
    column->addWidget(queue);
    connect(copyMode_, &PillPair::selectionChanged, this, [this](const QVariant& value) {
        change([&](Preset& p) { p.mode = CopyMode(static_cast<CopyMode::Value>(value.toInt())); });
    });
    connect(queueMode_, &PillPair::selectionChanged, this,
            [this](const QVariant& value) { change([&](Preset& p) { p.queueMode = ss(value.toString()); }); });
    bind([=, this] {
        showPill(copyMode_, static_cast<int>(work_.mode.value()));
        copyMode_->setToolTip(qs(work_.mode.tooltip()));
        tooltip->setText(qs(work_.mode.tooltip()));
        const auto strategy = QueueStrategy::fromRawValue(work_.queueMode).value_or(QueueStrategy::singleSource);
        showPill(queueMode_, qs(strategy.rawValue()));
    });
    return holder;
}

QString PresetEditorForm::reportsSummary() const {
    if (work_.reports.isSilent())
        return localized(
            "This preset uses the app's report settings. Nothing below is overridden, so changing a setting "
            "in Settings ▸ Reports changes what this preset produces too.");
    return localized(
        "This preset overrides some of the app's report settings. Anything left on “Use app setting” still "
        "follows Settings ▸ Reports.");
}

void PresetEditorForm::useAppReportSettings() {
    change([](Preset& p) { p.reports = ReportDeliveryOverride{}; });
}

QWidget* PresetEditorForm::reportsSection() {
    auto* section = new SettingsSection(localized("REPORTS"), nullptr, 10, 14);
    auto* summary = new HelperText({}, 560, section);
    useApp_ = new SettingsLinkButton(localized("Use the app's settings for everything"), Theme::ink, section);
    auto* top = new QWidget(section);
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 0, 0, 0);
    topLine->setSpacing(10);
    topLine->addWidget(summary, 1, Qt::AlignTop);
    topLine->addWidget(useApp_, 0, Qt::AlignTop);
    section->add(top);
    connect(useApp_, &QAbstractButton::clicked, this, &PresetEditorForm::useAppReportSettings);

    using Override = ReportDeliveryOverride;
    const auto block = [&](const QString& title, std::vector<QWidget*> rows) {
        auto* body = new QWidget(section);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(new MonoLabel(title, 9, 0.22, Theme::inkMuted, body));
        for (QWidget* row : rows) column->addWidget(row);
        section->add(ruledRow(true, body, section));
    };
    const auto writeIt = [&](std::optional<bool> Override::*field) {
        auto* pills = new PillPair(triStateOptions(), 0, section);
        connect(pills, &PillPair::selectionChanged, this, [this, field](const QVariant& value) {
            change([&](Preset& p) { p.reports.*field = fromTriState(static_cast<TriState>(value.toInt())); });
        });
        bind([this, pills, field] { showPill(pills, static_cast<int>(triState(work_.reports.*field))); });
        return pills;
    };
    const auto format = [&](std::optional<ReportFormat> Override::*field) {
        auto* pills = new PillPair(formatOptions(), QString(), section);
        connect(pills, &PillPair::selectionChanged, this, [this, field](const QVariant& value) {
            change([&](Preset& p) { p.reports.*field = ReportFormat::fromRawValue(ss(value.toString())); });
        });
        bind([this, pills, field] { showPill(pills, rawOrEmpty(work_.reports.*field)); });
        return pills;
    };
    const auto location = [&](std::optional<CameraReportLocation> Override::*field) {
        auto* list = new ChoiceList(locationOptions(), QString(), true, section);
        connect(list, &ChoiceList::picked, this, [this, field](const QVariant& value) {
            change([&](Preset& p) { p.reports.*field = CameraReportLocation::fromRawValue(ss(value.toString())); });
        });
        bind([this, list, field] { list->setSelection(rawOrEmpty(work_.reports.*field)); });
        return list;
    };
    const auto line = [&](const char* text, QWidget* control) {
        return captionedRow(localized(text), 66, control, false, section);
    };
    const auto place = [&](ChoiceList* list) {
        return column({caption(localized("Location"), 11, 66, section), list}, 8, section);
    };

    reports_.transferReport = writeIt(&Override::transferReportEnabled);
    reports_.transferReportFormat = format(&Override::transferReportFormat);
    reports_.transferReportLocation = location(&Override::transferReportLocation);
    block(localized("TRANSFER REPORT"),
          {line("Write it", reports_.transferReport), line("Format", reports_.transferReportFormat),
           place(reports_.transferReportLocation)});
    reports_.transferLog = writeIt(&Override::transferLogEnabled);
    reports_.transferLogLocation = location(&Override::transferLogLocation);
    block(localized("TRANSFER LOG"),
          {line("Write it", reports_.transferLog), place(reports_.transferLogLocation),
           new HelperText(localized("Plain text, always. There is no format to choose."), 560, section)});
    reports_.cameraReport = writeIt(&Override::cameraReportEnabled);
    reports_.cameraReportFormat = format(&Override::cameraReportFormat);
    reports_.cameraReportLocation = location(&Override::cameraReportLocation);
    block(localized("CAMERA REPORT"),
          {line("Write it", reports_.cameraReport), line("Format", reports_.cameraReportFormat),
           place(reports_.cameraReportLocation)});
    bind([this, summary] {
        summary->setText(reportsSummary());
        useApp_->setVisible(!work_.reports.isSilent());
    });
    return section;
}

void PresetEditorForm::save() {
    if (AsciiText::trimmingSpacesAndTabs(work_.name).empty()) return;
    host_.prefs().updatePreset(work_);
    emit dismissed();
}

void PresetEditorForm::cancel() { emit dismissed(); }

}  // namespace marlox::zidodev
