#pragma once
// The product's own folders under the XDG base directories. Paths only: nothing here
// creates a folder. Reads the process environment on every call.
#include <filesystem>
#include <string_view>

namespace marlox::AppPaths {

// Name of the product's folder inside each base directory.
inline constexpr std::string_view folderName = "marlox-zidodev";

// $HOME, else the password database's home of the current user; empty when neither is known.
std::filesystem::path homeFolder();

// $XDG_DATA_HOME (default ~/.local/share) itself, shared with other programs.
std::filesystem::path dataHome();

// Settings and the user-defaults store: $XDG_CONFIG_HOME (default ~/.config)/marlox-zidodev.
std::filesystem::path settingsFolder();
// Logs and application data: $XDG_DATA_HOME (default ~/.local/share)/marlox-zidodev.
std::filesystem::path dataFolder();
// Caches: $XDG_CACHE_HOME (default ~/.cache)/marlox-zidodev.
std::filesystem::path cacheFolder();
// State that outlives a run but is no setting (crash reports): $XDG_STATE_HOME (default
// ~/.local/state)/marlox-zidodev.
std::filesystem::path stateFolder();

}  // namespace marlox::AppPaths
