#pragma once
// The per-tab reset of the settings sheet: the settings of one tab back to the values of a new
// install, one field at a time (each change saved by the store), and the services that mirror
// them re-applied. Main thread only.
#include "settings/SettingsView.h"

namespace marlox::zidodev {

class SettingsHost;

void resetSettingsTab(SettingsView::Tab tab, SettingsHost& host);

}  // namespace marlox::zidodev
