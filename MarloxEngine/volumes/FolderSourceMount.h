#pragma once
// On which mounted volume a folder source lies, and whether it still lies on that same volume
// after the mounts change. Works on path texts only; pure, any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::FolderSourceMount {

// One mounted volume as the application sees it.
struct Mount {
    std::string path;
    std::optional<std::string> uuid;
};

// The longest mount path holding the folder, as written in the list; none for a relative
// folder path or when no mount holds it. "/" holds every absolute path.
std::optional<std::string> enclosingMount(std::string_view folderPath, const std::vector<std::string>& mountPaths);

// Whether the folder still lies on the volume recorded for it. A folder left only under "/"
// has lost its volume.
bool survives(std::string_view folderPath, const std::optional<std::string>& recordedMount,
              const std::optional<std::string>& recordedUUID, const std::vector<Mount>& mounts);

}  // namespace marlox::FolderSourceMount
