#pragma once
// The pages and sheets the settings window is built with: the Organize, Verify, Disks and Presets
// pages and the template sheet of this folder. The General, Reports, Automation and Account pages
// and the preset editor are added where they are built.
#include "settings/SettingsView.h"

namespace marlox::zidodev {

SettingsView::Bodies settingsBodies();

}  // namespace marlox::zidodev
