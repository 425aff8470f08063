#include "settings/PresetsTab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Notes.h"
#include "kit/Theme.h"
#include "model/Prefs.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsText.h"
#include "settings/SettingsView.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev::settings {

namespace Theme = kit::Theme;

namespace {

}  // namespace

bool PresetsTab::hasRule(const Preset& preset) {
    return !UnicodeText::trimHorizontal(preset.cameraMatch).empty() ||
           !UnicodeText::trimHorizontal(preset.volumeNameMatch).empty();
}

void PresetsTab::saveCurrent(Prefs& prefs) {
    const std::string base = ss(localized("Preset %lld", {static_cast<std::int64_t>(prefs.data().presets.size() + 1)}));
    prefs.addPresetFromSettings(prefs.uniquePresetName(base));
}

void PresetsTab::updateFromSettings(Prefs& prefs, const Preset& preset) {
    Preset updated = prefs.presetFromSettings(preset.name);
    updated.id = preset.id;
    updated.mode = preset.mode;
    updated.cameraMatch = preset.cameraMatch;
    updated.volumeNameMatch = preset.volumeNameMatch;
    updated.cardName = preset.cardName;
    updated.reports = preset.reports;
    prefs.updatePreset(std::move(updated));
}

PresetsTab::PresetsTab(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view), host_(view.host()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(localized("PRESETS"), this);
    outer->addWidget(section);

    const kit::ButtonStyle toolbar{28, 11.5, 8, 16};
    import_ = new kit::GlassButton(localized("Import…"), toolbar);
    save_ = new kit::GlassButton(localized("Save current"), toolbar);
    template_ = new kit::GlassButton(localized("New from template…"), toolbar);
    section->add(row({import_, save_, template_}, 10));
    section->add(column(
        {new kit::HelperText(
             localized("A preset bundles the folder/rename formats, the card's name, elements, ignore rules, copy "
                       "mode, and queue mode. \"Edit…\" changes a preset in place; \"Update\" on a row writes your "
                       "current Organize settings into that preset. \"New from template\" builds one from a Category "
                       "+ Label in seconds; \"Duplicate\" clones a near-identical one."),
             560),
         new kit::HelperText(
             localized("A preset reaches a card in two ways, and only these two. Give it a match rule below and it "
                       "claims the cards it matches on its own, the moment they are assigned (including on an "
                       "unattended run, where there is nobody to pick). Or pick it on the card itself, from the menu "
                       "on its source card or on its row in the transfer panel. A card with neither is organized by "
                       "your Organize settings."),
             560),
         new kit::HelperText(
             localized("Each row's Camera and Volume name fields are that preset's rule. Camera is matched against "
                       "the model and the brand, so “FX6” finds an ILME-FX6, and volume names are globs (* and ?). "
                       "Semicolon-separated, case-insensitive. Leave both blank and that preset only applies when you "
                       "choose it. When two presets match, the first in this list wins."),
             560)},
        10));
    empty_ = new kit::HelperText(localized("No presets yet. Make your own: \"New from template…\" builds one from a "
                                           "Category and a camera Label, and \"Save current\" keeps your Organize "
                                           "settings as one."),
                                 560);
    section->add(empty_);
    auto* list = new QWidget;
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(12);
    section->add(list);

    connect(import_, &QAbstractButton::clicked, this, [this] { host_.importPreset(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { saveCurrent(host_.prefs()); });
    connect(template_, &QAbstractButton::clicked, this, [this] { view_.openTemplateForm(); });
    connect(&host_.prefs(), &Prefs::changed, this, &PresetsTab::refresh);
    refresh();
}

void PresetsTab::refresh() {
    const auto& presets = host_.prefs().data().presets;
    std::vector<std::string> ids;
    for (const auto& p : presets) ids.push_back(p.id);
    if (ids != shownIds_) {
        shownIds_ = ids;
        clearLayout(list_);
        rows_.clear();
        for (std::size_t i = 0; i < presets.size(); ++i) {
            auto* presetRow = new PresetRow(view_, presets[i]);
            rows_.push_back(presetRow);
            list_->addWidget(ruledRow(i > 0, presetRow, list_->parentWidget()));
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->show(presets[i]);
    empty_->setHidden(!presets.empty());
    list_->parentWidget()->setHidden(presets.empty());
}

// --- PresetRow -----------------------------------------------------------------------------------

PresetRow::PresetRow(SettingsView& view, const Preset& preset, QWidget* parent)
    : QWidget(parent), view_(view), id_(preset.id) {
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);

    auto* first = rowLayout(12);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(3);
    auto* nameLine = rowLayout(9);
    name_ = new kit::KitText(QString(), kit::brandFont(kit::FontWeight::regular, 12.5), Theme::ink, this);
    name_->setLines(kit::KitText::Lines::single);
    auto_ =
        new kit::StatusChip(localized("AUTO"), Theme::accentSoft, Theme::withOpacity(Theme::accent, 0.16), 2, 5, this);
    auto_->setToolTip(localized("Claims matching cards on its own. See the rules below."));
    nameLine->addWidget(name_, 0, Qt::AlignVCenter);
    nameLine->addWidget(auto_, 0, Qt::AlignVCenter);
    nameLine->addStretch(1);
    identity->addLayout(nameLine);
    format_ = new kit::KitText(QString(), kit::monoFont(10), Theme::inkMuted, this);
    format_->setLines(kit::KitText::Lines::single);
    format_->setLayoutDirection(Qt::LeftToRight);
    identity->addWidget(format_);
    first->addLayout(identity, 1);
    first->addSpacing(10);
    update_ = new SettingsLinkButton(localized("Update"), Theme::ink, true, this);
    edit_ = new SettingsLinkButton(localized("Edit…"), Theme::ink, true, this);
    duplicate_ = new SettingsLinkButton(localized("Duplicate"), Theme::ink, true, this);
    export_ = new SettingsLinkButton(localized("Export…"), Theme::inkMuted, true, this);
    delete_ = new DeleteButton(localized("Delete this preset"), this);
    for (QWidget* action : std::initializer_list<QWidget*>{update_, edit_, duplicate_, export_, delete_})
        first->addWidget(action, 0, Qt::AlignVCenter);
    lines->addLayout(first);

    auto* second = rowLayout(10);
    camera_ = new SettingsTextField(QString(), QStringLiteral("FX6"), true, this);
    volume_ = new SettingsTextField(QString(), QStringLiteral("A*_*;CAM_A"), true, this);
    camera_->setLayoutDirection(Qt::LeftToRight);
    volume_->setLayoutDirection(Qt::LeftToRight);
    second->addWidget(caption(localized("Camera"), 11, 56, this), 0, Qt::AlignVCenter);
    second->addWidget(camera_, 1, Qt::AlignVCenter);
    second->addWidget(caption(localized("Volume name"), 11, 0, this), 0, Qt::AlignVCenter);
    second->addWidget(volume_, 1, Qt::AlignVCenter);
    lines->addLayout(second);

    SettingsHost& host = view_.host();
    connect(update_, &QAbstractButton::clicked, this, [this, &host] {
        if (const auto preset = stored()) PresetsTab::updateFromSettings(host.prefs(), *preset);
    });
    connect(edit_, &QAbstractButton::clicked, this, [this] {
        if (const auto preset = stored()) view_.editPreset(*preset);
    });
    connect(duplicate_, &QAbstractButton::clicked, this, [this, &host] { host.prefs().duplicatePreset(id_); });
    connect(export_, &QAbstractButton::clicked, this, [this, &host] {
        if (const auto preset = stored()) host.exportPreset(*preset);
    });
    connect(delete_, &QAbstractButton::clicked, this, [this, &host] { host.prefs().deletePreset(id_); });
    connect(camera_, &SettingsTextField::edited, this, [this](const QString& text) { editMatch(true, text); });
    connect(volume_, &SettingsTextField::edited, this, [this](const QString& text) { editMatch(false, text); });
    show(preset);
}

std::optional<Preset> PresetRow::stored() const {
    for (const auto& p : view_.host().prefs().data().presets)
        if (p.id == id_) return p;
    return std::nullopt;
}

void PresetRow::editMatch(bool camera, const QString& text) {
    auto preset = stored();
    if (!preset) return;
    (camera ? preset->cameraMatch : preset->volumeNameMatch) = ss(text);
    view_.host().prefs().updatePreset(std::move(*preset));
}

void PresetRow::show(const Preset& preset) {
    name_->setText(qs(preset.name));
    auto_->setHidden(!PresetsTab::hasRule(preset));
    format_->setText(qs(preset.folderFormat));
    update_->setToolTip(
        localized("Write your current Organize settings into “%@”, keeping its rules, card name and "
                  "copy mode.",
                  {Bidi::isolated(preset.name)}));
    camera_->setText(qs(preset.cameraMatch));
    volume_->setText(qs(preset.volumeNameMatch));
}

}  // namespace marlox::zidodev::settings
