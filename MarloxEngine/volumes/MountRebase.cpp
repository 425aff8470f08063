#include "volumes/MountRebase.h"

#include "base/PathText.h"
#include "volumes/MountedVolumes.h"

namespace marlox::Volumes {

std::optional<std::string> rebase(std::string_view recordedRoot, std::string_view mountPath) {
    return rebase(recordedRoot, mountPath, mountRoots());
}

std::optional<std::string> rebase(std::string_view recordedRoot, std::string_view mountPath,
                                  const std::vector<std::string>& mountRoots) {
    if (recordedRoot == mountPath) return std::string(recordedRoot);
    std::string prefix(mountPath);
    if (!prefix.ends_with('/')) prefix += '/';
    if (recordedRoot.starts_with(prefix)) return std::string(recordedRoot);
    for (const std::string& root : mountRoots) {
        const std::string base = PathText::withoutTrailingSlashes(root);
        if (base.empty() || base == "/" || !recordedRoot.starts_with(base + "/")) continue;
        const std::string_view rest = recordedRoot.substr(base.size() + 1);
        const std::size_t slash = rest.find('/');
        if (rest.empty() || slash == 0) return std::nullopt;  // the mount root itself is no volume
        if (slash == std::string_view::npos || slash + 1 == rest.size()) return std::string(mountPath);
        return prefix + std::string(rest.substr(slash + 1));
    }
    return std::nullopt;
}

}  // namespace marlox::Volumes
