#include "app/LaunchMode.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/AgreementShotCLI.h"
#include "app/CrashEventDryRun.h"
#include "app/CrashHandler.h"
#include "app/MarloxZidodevApp.h"
#include "app/ScreenWiring.h"
#include "app/SourcesShotCLI.h"
#include "app/TransferShotCLI.h"
#include "automation/UrlComponents.h"
#include "desktop/SingleInstance.h"
#include "kit/BrandFonts.h"
#include "kit/DarkPalette.h"
#include "model/ServeAPIMode.h"
#include "settings/PresetsShotCLI.h"
#include "settings/SettingsShotCLI.h"
#include "verify/VerifyShotCLI.h"

namespace marlox::zidodev {
namespace {

using enum ModeUse;
using enum ModeApplication;

constexpr std::array modes{
    LaunchMode{"--safe-erase", worker, none, nullptr},
    LaunchMode{"--camera-thumb-test", command, core, nullptr},
    LaunchMode{"--serve-api", command, core, runServeAPI},
    LaunchMode{"--report-pdf", command, offscreenGui, nullptr},
    LaunchMode{"--report-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--transfer-shot", screenshot, offscreenGui, &TransferShotCLI::run},
    LaunchMode{"--speed-test-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--update-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--card-check-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--recovery-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--catalog-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--restore-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--proxies-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--proxies-send-shot", screenshot, offscreenGui, nullptr},
    LaunchMode{"--proxies-run", command, core, nullptr},
    LaunchMode{"--sources-shot", screenshot, offscreenGui, &SourcesShotCLI::run},
    LaunchMode{"--settings-shot", screenshot, offscreenGui, runSettingsShot},
    LaunchMode{"--presets-shot", screenshot, offscreenGui, &PresetsShotCLI::run},
    LaunchMode{"--verify-shot", screenshot, offscreenGui, &VerifyShotCLI::run},
    LaunchMode{"--agreement-shot", screenshot, offscreenGui, &AgreementShotCLI::run},
    LaunchMode{"--crash-event", command, none, runCrashEventDryRun},
};

std::string environmentValue(const EngineInfo::Environment& environment, const std::string& name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

// "…: --serve-api, --report-pdf, … and the 16 --…-shot screenshot modes."
std::string headlessModesSentence() {
    std::vector<std::string_view> commands;
    std::size_t screenshots = 0;
    for (const auto& mode : modes) {
        if (mode.use == command) commands.push_back(mode.flag);
        if (mode.use == screenshot) ++screenshots;
    }
    return fmt::format("Without a display these modes still run: {} and the {} --…-shot screenshot modes.",
                       fmt::join(commands, ", "), screenshots);
}

std::string noWindowLine(std::string_view reason) {
    return fmt::format("marlox-zidodev: {}, so the window cannot open. {}", reason, headlessModesSentence());
}

int notBuiltYet(const LaunchMode& mode) {
    std::fprintf(stderr, "%.*s: not built yet\n", static_cast<int>(mode.flag.size()), mode.flag.data());
    return ModeExit::failure;
}

void chooseOffscreenUnlessSet() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

std::unique_ptr<QApplication> startGuiApplication(int& argc, char** argv, const EngineInfo::Environment& environment);

int runMode(const ModeSelection& selection, int& argc, char** argv) {
    const LaunchMode& mode = *selection.mode;
    if (!mode.handler) return notBuiltYet(mode);
    switch (mode.application) {
    case none: return mode.handler(selection.arguments);
    case core: {
        QCoreApplication application(argc, argv);
        return mode.handler(selection.arguments);
    }
    case offscreenGui: {
        chooseOffscreenUnlessSet();
        // A screenshot is the same picture on every machine.
        if (mode.use == screenshot) kit::usePinnedFontConfiguration();
        const auto application = startGuiApplication(argc, argv, EngineInfo::processEnvironment());
        return mode.handler(selection.arguments);
    }
    }
    return ModeExit::failure;
}

// While Qt starts the window platform, its messages are held back: when the platform cannot
// start, Qt ends the process through a fatal message (an abort), and the user gets one line
// instead of the plugin's advice and a core dump.
struct PlatformStart {
    QtMessageHandler previous = nullptr;
    std::string failureLine;
    struct Held {
        QtMsgType type;
        std::string category;
        QString message;
    };
    std::vector<Held> held;
};
PlatformStart* platformStart = nullptr;

void holdPlatformMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", platformStart->failureLine.c_str());
        std::fflush(stderr);
        std::_Exit(ModeExit::failure);
    }
    platformStart->held.push_back({type, context.category ? context.category : "", message});
}

// The QApplication of the window and of the screenshot modes, with the brand fonts registered and
// the dark palette set.
std::unique_ptr<QApplication> startGuiApplication(int& argc, char** argv, const EngineInfo::Environment& environment) {
    PlatformStart start;
    start.failureLine = unreachableDisplayProblem(environment);
    platformStart = &start;
    start.previous = qInstallMessageHandler(holdPlatformMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(start.previous);
    platformStart = nullptr;
    for (const auto& message : start.held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        start.previous(message.type, context, message.message);
    }
    kit::registerBundledFonts();
    kit::applyDarkPalette();
    return application;
}

int runWindow(const std::vector<std::string>& arguments, int& argc, char** argv) {
    const auto environment = EngineInfo::processEnvironment();
    if (const auto problem = missingDisplayProblem(environment)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return ModeExit::failure;
    }
    // Before any other thread starts; a crash is reported at a later launch.
    if (!CrashHandler::install(CrashHandler::reportsFolder()))
        std::fprintf(stderr, "marlox-zidodev: crash reports cannot be kept: %s cannot be made\n",
                     CrashHandler::reportsFolder().c_str());
    const auto application = startGuiApplication(argc, argv, environment);
    // What Qt left of the arguments, still as the bytes the launch was given.
    std::error_code error;
    const auto items =
        launchItems(std::vector<std::string>(argv + 1, argv + argc), std::filesystem::current_path(error));

    // One window per user: a later launch hands its links and files to the running one.
    std::unique_ptr<SingleInstance> instance;
    if (const auto folder = SingleInstance::runtimeFolder()) {
        instance = std::make_unique<SingleInstance>(*folder);
        const auto outcome = instance->claim();
        if (outcome.claim == SingleInstance::Claim::another) {
            if (const auto problem = instance->forward(items)) {
                std::fprintf(stderr, "marlox-zidodev: a window of this program runs already, but %s\n",
                             problem->c_str());
                return ModeExit::failure;
            }
            return ModeExit::result;
        }
        if (outcome.claim == SingleInstance::Claim::unavailable) {
            std::fprintf(stderr, "marlox-zidodev: %s; a later launch will open a window of its own\n",
                         outcome.problem.c_str());
            instance.reset();
        }
    } else {
        std::fprintf(stderr,
                     "marlox-zidodev: XDG_RUNTIME_DIR is not set; a later launch will open a window of its own\n");
    }

    WindowServices window = WindowServices::live();
    window.screens = transferAndDiskScreens();
    MarloxZidodevApp app(wantsDemo(arguments), {}, std::move(window), DesktopServices::live());
    if (instance) {
        if (const auto problem =
                instance->listen([&app](const std::vector<std::string>& forwarded) { app.openForwarded(forwarded); }))
            std::fprintf(stderr, "marlox-zidodev: %s; a later launch will not reach this window\n", problem->c_str());
    }
    for (const auto& item : items) app.openLink(item);
    return app.run();
}

}  // namespace

std::span<const LaunchMode> launchModes() { return modes; }

std::optional<ModeSelection> selectLaunchMode(const std::vector<std::string>& arguments) {
    for (const auto& mode : modes) {
        const auto found = std::find(arguments.begin(), arguments.end(), mode.flag);
        if (found != arguments.end()) return ModeSelection{&mode, std::vector<std::string>(found + 1, arguments.end())};
    }
    return std::nullopt;
}

std::vector<std::string> launchItems(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    const std::string ours = std::string(EngineInfo::urlScheme) + ":";
    std::vector<std::string> items;
    for (const auto& argument : arguments) {
        if (argument.empty() || argument.starts_with("-")) continue;
        if (argument.starts_with(ours) || argument.starts_with("file:")) {
            items.push_back(argument);
            continue;
        }
        const auto scheme = argument.find("://");
        if (scheme != std::string::npos && scheme > 0 && argument.find('/') > scheme) continue;
        std::filesystem::path path(argument);
        if (path.is_relative()) path = folder / path;
        items.push_back("file://" + Url::percentEncoded(path.lexically_normal().string(), "/"));
    }
    return items;
}

bool wantsDemo(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--demo") != arguments.end();
}

std::optional<std::string> missingDisplayProblem(const EngineInfo::Environment& environment) {
    const bool x11 = !environmentValue(environment, "DISPLAY").empty();
    const bool wayland = !environmentValue(environment, "WAYLAND_DISPLAY").empty();
    // QT_QPA_PLATFORM is a list of platforms tried in turn, each optionally followed by ":options".
    const std::string platforms = environmentValue(environment, "QT_QPA_PLATFORM");
    if (platforms.empty()) {
        if (x11 || wayland) return std::nullopt;
        return noWindowLine("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    std::vector<std::string> wanting;
    for (std::size_t start = 0; start <= platforms.size();) {
        const auto end = std::min(platforms.find(';', start), platforms.size());
        const auto entry = platforms.substr(start, end - start);
        const auto name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (x11) return std::nullopt;
            wanting.push_back("xcb needs DISPLAY");
        } else if (name.starts_with("wayland")) {
            if (wayland) return std::nullopt;
            wanting.push_back(name + " needs WAYLAND_DISPLAY");
        } else if (!name.empty()) {
            return std::nullopt;  // offscreen, vnc, eglfs and the like need no display variable
        }
        start = end + 1;
    }
    return noWindowLine(fmt::format("no display: QT_QPA_PLATFORM={} and {}", platforms, fmt::join(wanting, ", ")));
}

std::string unreachableDisplayProblem(const EngineInfo::Environment& environment) {
    std::vector<std::string> named;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const auto value = environmentValue(environment, variable);
        if (!value.empty()) named.push_back(fmt::format("{}={}", variable, value));
    }
    const auto platform = environmentValue(environment, "QT_QPA_PLATFORM");
    if (!platform.empty()) named.push_back("QT_QPA_PLATFORM=" + platform);
    return noWindowLine(fmt::format("the display could not be opened ({})", fmt::join(named, ", ")));
}

std::chrono::system_clock::time_point appLaunchDate() {
    static const auto launched = std::chrono::system_clock::now();
    return launched;
}

int runLaunchMode(int argc, char** argv) {
    appLaunchDate();
    const std::vector<std::string> arguments(argv, argv + argc);
    if (const auto selection = selectLaunchMode(arguments)) return runMode(*selection, argc, argv);
    return runWindow(arguments, argc, argv);
}

}  // namespace marlox::zidodev
