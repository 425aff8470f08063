#pragma once
// Where a folder recorded on a drive lies now that the drive is mounted again, perhaps under
// another name. Text only; never touches the disk. Any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::Volumes {

// The recorded root when it is the mount path or lies under it; for a root under a mount root
// (/media/<user>/<volume>/…, /run/media/<user>/<volume>/…, /mnt/<volume>/…), the part after the
// volume folder joined to the mount path (the volume folder alone gives the mount path); none
// for any other root. `mountRoots` defaults to the running user's.
std::optional<std::string> rebase(std::string_view recordedRoot, std::string_view mountPath);
std::optional<std::string> rebase(std::string_view recordedRoot, std::string_view mountPath,
                                  const std::vector<std::string>& mountRoots);

}  // namespace marlox::Volumes
