#pragma once
// --settings-shot <out.png> [width] [height] [tab[:variant]]: renders one tab of the settings
// window offscreen into a PNG file on the demo model, without saving any setting, and answers
// the exit status (0 written, 1 no image or no file, 2 usage). Runs on the main thread of a
// QApplication.
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsView.h"

namespace marlox::zidodev {

class Prefs;

struct SettingsShotRequest {
    std::string output;
    double width = 900, height = 640, scroll = 0;
    std::string tabName = "verify";
    std::string variant = "default";
};

// The arguments after the flag; none when there are none. Numbers (in order: width, height,
// scroll) may stand before or after the tab argument; the first other argument is the tab
// and, after its first colon, the variant.
std::optional<SettingsShotRequest> parseSettingsShot(const std::vector<std::string>& arguments);

// Puts the variant's settings in place (any unknown word is the default) and returns its caption.
std::string applySettingsShotVariant(const std::string& variant, Prefs& prefs);

// "Settings ▸ <tab>, <caption>" and ", scrolled <n> pt" when scrolled.
std::string settingsShotTitle(const std::string& tabRaw, const std::string& caption, double scroll);

// The whole mode.
int runSettingsShot(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev
