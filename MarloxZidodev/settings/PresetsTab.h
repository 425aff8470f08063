#pragma once
// The Presets page: the presets kept in the settings, in the order that decides which of two
// matching presets wins. Presets are saved from the Organize settings, made from a template or
// a preset file, updated, edited, duplicated, exported and deleted here, and each row's Camera
// and Volume name fields are that preset's match rule. Every change is saved at once.
// Main thread only.
#include <string>
#include <vector>

#include <QWidget>

#include "presets/Preset.h"

class QVBoxLayout;

namespace marlox::kit {
class GlassButton;
class HelperText;
class KitText;
class StatusChip;
}  // namespace marlox::kit

namespace marlox::zidodev {

class Prefs;
class SettingsView;
class SettingsHost;

namespace settings {

class SettingsLinkButton;
class SettingsTextField;
class DeleteButton;

// One preset's row: name, AUTO chip, folder format and actions, then its match fields.
class PresetRow : public QWidget {
    Q_OBJECT
public:
    PresetRow(SettingsView& view, const Preset& preset, QWidget* parent = nullptr);
    const std::string& presetId() const { return id_; }
    void show(const Preset& preset);

    kit::KitText* nameText() const { return name_; }
    kit::StatusChip* autoChip() const { return auto_; }
    kit::KitText* formatText() const { return format_; }
    SettingsLinkButton* updateLink() const { return update_; }
    SettingsLinkButton* editLink() const { return edit_; }
    SettingsLinkButton* duplicateLink() const { return duplicate_; }
    SettingsLinkButton* exportLink() const { return export_; }
    DeleteButton* deleteButton() const { return delete_; }
    SettingsTextField* cameraField() const { return camera_; }
    SettingsTextField* volumeField() const { return volume_; }

private:
    // The stored preset with this row's id, if it is still there.
    std::optional<Preset> stored() const;
    void editMatch(bool camera, const QString& text);

    SettingsView& view_;
    std::string id_;
    kit::KitText* name_;
    kit::StatusChip* auto_;
    kit::KitText* format_;
    SettingsLinkButton* update_;
    SettingsLinkButton* edit_;
    SettingsLinkButton* duplicate_;
    SettingsLinkButton* export_;
    DeleteButton* delete_;
    SettingsTextField* camera_;
    SettingsTextField* volume_;
};

class PresetsTab : public QWidget {
    Q_OBJECT
public:
    explicit PresetsTab(SettingsView& view, QWidget* parent = nullptr);

    // Whether a preset claims cards by itself: a match field holds more than spaces.
    static bool hasRule(const Preset& preset);
    // "Save current": a new preset from the Organize settings, named "Preset <n + 1>" made unique.
    static void saveCurrent(Prefs& prefs);
    // "Update": the Organize settings written into a preset, keeping its identity, name, copy
    // mode, rules, card name and report overrides.
    static void updateFromSettings(Prefs& prefs, const Preset& preset);

    void refresh();

    kit::GlassButton* importButton() const { return import_; }
    kit::GlassButton* saveButton() const { return save_; }
    kit::GlassButton* templateButton() const { return template_; }
    kit::HelperText* emptyText() const { return empty_; }
    const std::vector<PresetRow*>& rows() const { return rows_; }

private:
    SettingsView& view_;
    SettingsHost& host_;
    kit::GlassButton* import_;
    kit::GlassButton* save_;
    kit::GlassButton* template_;
    kit::HelperText* empty_;
    QVBoxLayout* list_;
    std::vector<PresetRow*> rows_;
    std::vector<std::string> shownIds_;
};

}  // namespace settings
}  // namespace marlox::zidodev
