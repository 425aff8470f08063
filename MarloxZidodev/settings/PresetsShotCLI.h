#pragma once
// `--presets-shot <out.png> [width] [height] [rows|long|empty|editor|template]`: renders one
// preset screen offscreen on fixed sample presets and writes it as PNG. The settings are read
// but never written. Main thread, on the offscreen GUI application.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "presets/Preset.h"

class QWidget;

namespace marlox::zidodev {

class Prefs;
class SettingsHost;

namespace PresetsShotCLI {

struct Request {
    std::string output;
    std::string state = "rows";
    double width = 900, height = 640;
    friend bool operator==(const Request&, const Request&) = default;
};
// None without arguments. The state is the first argument after the path that does not read as
// a number; the width is only ever the second argument and the height the third.
std::optional<Request> parse(const std::vector<std::string>& arguments);

// The row list (A-Cam, B-Cam, Sound, Stills) and the long list (the long-named preset, A-Cam).
std::pair<std::vector<Preset>, std::vector<Preset>> fixturePresets();

// The settings sheet on its Presets tab and the new-preset-from-template form belong to the
// settings window, which registers how to build them; `parent` is the shot's frame.
using ViewFactory = std::function<QWidget*(Prefs& prefs, SettingsHost& host, double width, double height,
                                           QWidget* parent)>;
void setSettingsSheetFactory(ViewFactory factory);
void setTemplateFormFactory(ViewFactory factory);

// Runs the mode; answers the exit status (0 written, 1 failed, 2 usage).
int run(const std::vector<std::string>& arguments);

}  // namespace PresetsShotCLI
}  // namespace marlox::zidodev
