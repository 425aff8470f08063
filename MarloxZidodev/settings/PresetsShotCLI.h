#pragma once
// `--presets-shot <out.png> [width] [height] [rows|long|empty|editor|template]`: renders one
// preset screen offscreen on fixed sample presets and writes it as PNG. The settings are read
// but never written. Main thread, on the offscreen GUI application.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ShotWindow.h"
#include "presets/Preset.h"

namespace marlox::zidodev::PresetsShotCLI {

using Request = kit::ShotWindow::Request;
// The shot's request with this mode's default state and sizes.
std::optional<Request> parse(const std::vector<std::string>& arguments);

// The row list (A-Cam, B-Cam, Sound, Stills) and the long list (the long-named preset, A-Cam).
std::pair<std::vector<Preset>, std::vector<Preset>> fixturePresets();

// Runs the mode; answers the exit status (0 written, 1 failed, 2 usage).
int run(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev::PresetsShotCLI
