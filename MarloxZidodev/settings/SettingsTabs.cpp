#include "settings/SettingsTabs.h"

#include "kit/Notes.h"
#include "settings/AutomationTab.h"
#include "settings/DisksTab.h"
#include "settings/GeneralTab.h"
#include "settings/OrganizeTab.h"
#include "settings/PresetEditorForm.h"
#include "settings/PresetsTab.h"
#include "settings/ReportsTab.h"
#include "settings/SettingsText.h"
#include "settings/TemplatePresetForm.h"
#include "settings/VerifyTab.h"

namespace marlox::zidodev {

SettingsView::Bodies settingsBodies() {
    using Tab = SettingsView::Tab;
    SettingsView::Bodies bodies;
    bodies.tabs[static_cast<std::size_t>(Tab::general)] = [](SettingsView& view) -> QWidget* {
        return new settings::GeneralTab(view);
    };
    bodies.tabs[static_cast<std::size_t>(Tab::organize)] = [](SettingsView& view) -> QWidget* {
        return new settings::OrganizeTab(view);
    };
    bodies.tabs[static_cast<std::size_t>(Tab::reports)] = [](SettingsView& view) -> QWidget* {
        return new settings::ReportsTab(view);
    };
    bodies.tabs[static_cast<std::size_t>(Tab::automation)] = [](SettingsView& view) -> QWidget* {
        return new settings::AutomationTab(view);
    };
    bodies.tabs[static_cast<std::size_t>(Tab::verification)] = [](SettingsView& view) -> QWidget* {
        return new settings::VerifyTab(view);
    };
    bodies.tabs[static_cast<std::size_t>(Tab::disks)] = [](SettingsView& view) -> QWidget* {
        return new settings::DisksTab(view);
    };
    bodies.tabs[static_cast<std::size_t>(Tab::presets)] = [](SettingsView& view) -> QWidget* {
        return new settings::PresetsTab(view);
    };
    // The account panel comes with the cloud account; until then the page says what it will hold.
    bodies.tabs[static_cast<std::size_t>(Tab::account)] = [](SettingsView&) -> QWidget* {
        return new kit::HelperText(settings::localized("Not built yet: this page will show this computer’s sign-in to "
                                                       "your cloud workspace, with the remote dashboard, nearby status, "
                                                       "catalog sharing and software updates."));
    };
    bodies.templateForm = [](SettingsView& view, std::function<void()> dismiss) -> QWidget* {
        // Kept within the window it covers.
        return new settings::TemplatePresetForm(view.host(), std::move(dismiss),
                                                QSize(480, 860).boundedTo(view.size()));
    };
    bodies.presetEditor = [](SettingsView& view, const Preset& preset, std::function<void()> dismiss) -> QWidget* {
        auto* form = new PresetEditorForm(preset, view.host());
        QObject::connect(form, &PresetEditorForm::dismissed, form, [dismiss = std::move(dismiss)] { dismiss(); });
        return form;
    };
    return bodies;
}

}  // namespace marlox::zidodev
