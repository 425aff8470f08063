#include "settings/PresetsShotCLI.h"

#include <cmath>
#include <cstdio>

#include <QWidget>

#include <fmt/format.h>

#include "kit/ShotWindow.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/DemoSettingsHost.h"
#include "settings/PresetEditorForm.h"
#include "settings/SettingsTabs.h"
#include "settings/TemplatePresetForm.h"

namespace marlox::zidodev::PresetsShotCLI {
namespace {

Preset fixture(std::string id, std::string name, std::string folder, std::string rename, std::string camera,
               std::string volume, std::string card) {
    return Preset(std::move(id), std::move(name), std::move(folder), std::move(rename), {}, IgnoreRules::none,
                  CopyMode::verified, "singleSource", std::move(camera), std::move(volume), card, {});
}

std::string joinedNames(const std::vector<Preset>& presets) {
    std::vector<std::string> names;
    for (const auto& preset : presets) names.push_back(preset.name);
    return fmt::format("{}", fmt::join(names, ", "));
}

constexpr std::string_view mode = "presets-shot";

int fail(const std::string& line) { return kit::ShotWindow::fail(mode, line); }

}  // namespace

std::optional<Request> parse(const std::vector<std::string>& arguments) {
    return kit::ShotWindow::parseRequest(arguments, "rows", [](const std::string& state) -> kit::ShotWindow::Size {
        if (state == "editor") return {560, 640};
        if (state == "template") return {480, 860};
        return {900, 640};
    });
}

std::pair<std::vector<Preset>, std::vector<Preset>> fixturePresets() {
    const Preset a = fixture("shot-a", "A-Cam FX6", "01 Footage/{YYYY}-{MM}-{DD}/{Label}", "{Label}_{Original Name}",
                             "FX6", "", "A_FX6");
    const Preset b = fixture("shot-b", "B-Cam FX3", "01 Footage/{YYYY}-{MM}-{DD}/{Label}", "{Label}_{Original Name}",
                             "", "B*_*;CAM_B", "B_FX3");
    const Preset s = fixture("shot-s", "Sound (MixPre 10 II)", "02 Audio/{YYYY}-{MM}-{DD}", "", "MixPre",
                             "MIXPRE*;SOUND_*", "SND_A");
    const Preset p = fixture("shot-p", "Stills", "03 Stills/{YYYY}-{MM}-{DD}/{Source Name}", "", "", "", "");
    const Preset l =
        fixture("shot-l", "Second Unit Night Exteriors B Camera (Venice 2, anamorphic)",
                "01 Footage/{YYYY}-{MM}-{DD}/{Production}/{Label}/{Source Name}/{Counter}",
                "{Production}_{Label}_{YYYY}{MM}{DD}_{Counter}_{Original Name}", "VENICE 2;Sony Venice;CineAltaV",
                "VENICE2_*;V2_*;B_VENICE_*;SECOND_UNIT_*;NIGHT_EXT_*", "B_VENICE2_NIGHT");
    return {{a, b, s, p}, {l, a}};
}

int run(const std::vector<std::string>& arguments) {
    const auto request = parse(arguments);
    if (!request) {
        return kit::ShotWindow::usageFailure(
            mode, "--presets-shot <out.png> [width] [height] [rows|long|empty|editor|template]");
    }
    const kit::ShotWindow::Size size{request->width, request->height};
    if (!kit::ShotWindow::drawable(size)) return fail("no bitmap for the view");

    // Reads the user's settings, never writes them.
    Prefs prefs(true, UserDefaults::standard(), nullptr);
    DemoSettingsHost host(prefs);
    const auto [rows, longList] = fixturePresets();
    const std::vector<Preset> shown = request->state == "empty"  ? std::vector<Preset>{}
                                      : request->state == "long" ? longList
                                                                 : rows;
    prefs.update([&](OrganizePrefs& p) { p.presets = shown; });

    QWidget frame;
    frame.resize(static_cast<int>(std::lround(request->width)), static_cast<int>(std::lround(request->height)));

    std::string description;
    if (request->state == "editor") {
        new PresetEditorForm(longList.front(), host, request->width, request->height, &frame);
        description = "the preset editor on “" + longList.front().name + "”";
    } else if (request->state == "template") {
        auto* form = new settings::TemplatePresetForm(host, [] {}, frame.size(), &frame);
        form->setGeometry(frame.rect());
        description = "the template form, blank Label (Create disabled, {Label}/{Client} collapsed)";
    } else {
        auto* sheet = new SettingsView(host, settingsBodies(), SettingsView::Tab::presets, frame.size(), &frame);
        sheet->setGeometry(frame.rect());
        description = prefs.data().presets.empty() ? "Settings ▸ Presets with NO presets (the fresh-install state)"
                                                   : "Settings ▸ Presets: " + joinedNames(prefs.data().presets);
    }
    // Work the views start on appearing gets two seconds to finish.
    return kit::ShotWindow::renderView(frame, "presets-shot", request->output, size,
                                       "state=" + request->state + ", " + description, 2000, QColor(15, 14, 20));
}

}  // namespace marlox::zidodev::PresetsShotCLI
