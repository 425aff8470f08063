#pragma once
// Where the application's resources (strings tables, assets) live.
#include <filesystem>
#include <optional>

namespace marlox {

// $MARLOX_RESOURCES when set, else the resources folder this build was made from;
// none when neither exists.
std::optional<std::filesystem::path> applicationResourceFolder();

}  // namespace marlox
