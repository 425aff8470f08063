#pragma once
// The pages and sheets the settings window is built with: every page, the template sheet and the
// preset editor. The Account page says what it will hold until the cloud account is built.
#include "settings/SettingsView.h"

namespace marlox::zidodev {

SettingsView::Bodies settingsBodies();

}  // namespace marlox::zidodev
