#include "settings/PresetsShotCLI.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>

#include <fmt/format.h>

#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/DemoSettingsHost.h"
#include "settings/PresetEditorForm.h"
#include "settings/SettingsTabs.h"
#include "settings/TemplatePresetForm.h"
#include "text/LocalizationTable.h"

namespace marlox::zidodev::PresetsShotCLI {
namespace {

std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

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

int fail(const std::string& line) {
    std::fputs(("presets-shot: " + line + "\n").c_str(), stderr);
    return 1;
}

}  // namespace

std::optional<Request> parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    Request request;
    request.output = arguments[0];
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!number(arguments[i])) {
            request.state = arguments[i];
            break;
        }
    }
    if (request.state == "editor") request.width = 560, request.height = 640;
    if (request.state == "template") request.width = 480, request.height = 860;
    if (arguments.size() > 1)
        if (const auto width = number(arguments[1])) request.width = *width;
    if (arguments.size() > 2)
        if (const auto height = number(arguments[2])) request.height = *height;
    return request;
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
        std::fputs("usage: --presets-shot <out.png> [width] [height] [rows|long|empty|editor|template]\n", stderr);
        return 2;
    }
    if (!std::isfinite(request->width) || !std::isfinite(request->height) || request->width < 1 ||
        request->height < 1 || request->width > 16384 || request->height > 16384)
        return fail("no bitmap for the view");

    // Reads the user's settings, never writes them.
    Prefs prefs(true, UserDefaults::standard(), nullptr);
    DemoSettingsHost host(prefs);
    const auto [rows, longList] = fixturePresets();
    const std::vector<Preset> shown = request->state == "empty"  ? std::vector<Preset>{}
                                      : request->state == "long" ? longList
                                                                 : rows;
    prefs.update([&](OrganizePrefs& p) { p.presets = shown; });

    const int width = static_cast<int>(std::lround(request->width));
    const int height = static_cast<int>(std::lround(request->height));
    QWidget frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.setLayoutDirection(EngineLocalization::appLanguage().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, QColor(15, 14, 20));
    frame.setPalette(palette);
    frame.resize(width, height);

    std::string description;
    if (request->state == "editor") {
        new PresetEditorForm(longList.front(), host, request->width, request->height, &frame);
        description = "the preset editor on “" + longList.front().name + "”";
    } else if (request->state == "template") {
        auto* form = new settings::TemplatePresetForm(
            host, [] {}, QSize(width, height), &frame);
        form->setGeometry(frame.rect());
        description = "the template form, blank Label (Create disabled, {Label}/{Client} collapsed)";
    } else {
        auto* sheet =
            new SettingsView(host, settingsBodies(), SettingsView::Tab::presets, QSize(width, height), &frame);
        sheet->setGeometry(frame.rect());
        description = prefs.data().presets.empty() ? "Settings ▸ Presets with NO presets (the fresh-install state)"
                                                   : "Settings ▸ Presets: " + joinedNames(prefs.data().presets);
    }
    const std::string caption = "state=" + request->state + ", " + description;

    frame.show();
    // Work the views start on appearing gets two seconds to finish.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (frame.layout()) frame.layout()->activate();

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return fail("no bitmap for the view");
    image.setDevicePixelRatio(1);
    image.fill(QColor(15, 14, 20));
    QPainter painter(&image);
    frame.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();

    QSaveFile file(QString::fromStdString(request->output));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        return fail(file.errorString().toStdString());
    std::printf("presets-shot: wrote %s (%d×%d, %d×%d px) — %s\n", request->output.c_str(), width, height,
                image.width(), image.height(), caption.c_str());
    return 0;
}

}  // namespace marlox::zidodev::PresetsShotCLI
