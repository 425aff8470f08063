#pragma once
// The process entry's dispatcher: one executable is the window application and a set of
// command-line modes. The mode is chosen from a copy of argv taken before any Qt application
// object exists (Qt strips options such as -reverse from the arguments it is given), then the
// dispatcher builds the application object the mode needs and runs it. Main thread only.
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EngineInfo.h"

namespace marlox::zidodev {

// Exit status of every mode.
namespace ModeExit {
inline constexpr int result = 0;
inline constexpr int failure = 1;
inline constexpr int usage = 2;
}  // namespace ModeExit

// What a mode is, for the no-display hint: the privileged safe-erase worker is started by the
// program itself and is not offered to a person.
enum class ModeUse { worker, command, screenshot };

// The application object a mode runs on: none, a QCoreApplication, or a QApplication on the
// offscreen platform (unless the caller chose a platform).
enum class ModeApplication { none, core, offscreenGui };

// A handler gets the arguments after its flag and answers the process's exit status.
using ModeHandler = int (*)(const std::vector<std::string>& arguments);

struct LaunchMode {
    std::string_view flag;
    ModeUse use;
    ModeApplication application;
    // Null while the screen or service behind the mode is not built; each one sets its own
    // row when it lands.
    ModeHandler handler;
};

// Every mode, in the order the flags are tested.
std::span<const LaunchMode> launchModes();

struct ModeSelection {
    const LaunchMode* mode;
    std::vector<std::string> arguments;  // what follows the flag's first occurrence
};

// The mode an argument list (element 0 the program) asks for: the table's earliest flag present
// anywhere wins, compared as whole, case-sensitive arguments; none opens the window.
std::optional<ModeSelection> selectLaunchMode(const std::vector<std::string>& arguments);

// Whether the arguments ask for the demo model (an argument equal to "--demo" anywhere).
bool wantsDemo(const std::vector<std::string>& arguments);

// The links and files a window launch was given (Qt's own options already taken out), in order:
// marlox-offload: links and file: URLs byte for byte; any other argument that is not an option
// or another scheme's URL as a file path, made absolute against `folder` and written as a file URL.
std::vector<std::string> launchItems(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// Why the window cannot open in this environment, as the one line to print; none when the
// platform Qt would use has what it needs. Reads QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
std::optional<std::string> missingDisplayProblem(const EngineInfo::Environment& environment);
// The line printed when the window's platform could not start although the environment named
// a display (an X server that does not answer, a Wayland socket that is gone).
std::string unreachableDisplayProblem(const EngineInfo::Environment& environment);

// The instant the dispatcher started, taken on first access.
std::chrono::system_clock::time_point appLaunchDate();

// Runs the mode the arguments ask for, or the window; answers the process's exit status.
int runLaunchMode(int argc, char** argv);

}  // namespace marlox::zidodev
