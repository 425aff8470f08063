#include "settings/SettingsTabs.h"

#include "settings/AutomationTab.h"
#include "settings/GeneralTab.h"
#include "settings/OrganizeTab.h"
#include "settings/ReportsTab.h"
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
    return bodies;
}

}  // namespace marlox::zidodev
