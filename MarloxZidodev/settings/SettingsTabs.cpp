#include "settings/SettingsTabs.h"

#include "settings/OrganizeTab.h"

namespace marlox::zidodev {

SettingsView::Bodies settingsBodies() {
    using Tab = SettingsView::Tab;
    SettingsView::Bodies bodies;
    bodies.tabs[static_cast<std::size_t>(Tab::organize)] = [](SettingsView& view) -> QWidget* {
        return new settings::OrganizeTab(view);
    };
    return bodies;
}

}  // namespace marlox::zidodev
