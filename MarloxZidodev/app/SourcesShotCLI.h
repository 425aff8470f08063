#pragma once
// `--sources-shot <out.png> [width] [height]` with the words format and editing: the main
// window's sources drop zone with two demo cards assigned, the first named "A_CAM" (editing: the
// second card's name editor open), or the settings' Folder Format editor with its card-name and
// production token groups (format, which wins). Main thread, on the offscreen GUI application.
#include <string>
#include <string_view>
#include <vector>

namespace marlox::zidodev::SourcesShotCLI {

inline constexpr std::string_view mode = "sources-shot";
// The line after "sources-shot: usage: ".
inline constexpr std::string_view usage = "--sources-shot <out.png> [width] [height]";

// Runs the mode; answers the exit status (0 written, 1 failed, 2 usage).
int run(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev::SourcesShotCLI
