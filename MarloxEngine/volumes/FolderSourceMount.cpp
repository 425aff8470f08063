#include "volumes/FolderSourceMount.h"

#include <filesystem>

#include "base/PathText.h"
#include "text/UnicodeText.h"

namespace marlox::FolderSourceMount {
namespace {

using PathText::withoutTrailingSlashes;

// Trimmed, then "." and ".." components removed.
std::string normalized(std::string_view path) {
    std::string text = withoutTrailingSlashes(path);
    if (text.empty()) return text;
    text = std::filesystem::path(text).lexically_normal().string();
    return withoutTrailingSlashes(text);
}

}  // namespace

std::optional<std::string> enclosingMount(std::string_view folderPath, const std::vector<std::string>& mountPaths) {
    if (!folderPath.starts_with('/')) return std::nullopt;
    const std::string folder = normalized(folderPath);
    const std::string* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& mount : mountPaths) {
        if (!mount.starts_with('/')) continue;
        const std::string mountTrimmed = withoutTrailingSlashes(mount);
        bool holds = mountTrimmed == "/";
        if (!holds) {
            const std::string mountNormal = normalized(mount);
            holds = folder == mountNormal ||
                    (folder.size() > mountNormal.size() && folder.starts_with(mountNormal) && folder[mountNormal.size()] == '/');
        }
        if (!holds) continue;
        const std::size_t length = UnicodeText::characterCount(mountTrimmed);
        if (!best || length > bestLength) {
            best = &mount;
            bestLength = length;
        }
    }
    return best ? std::optional<std::string>(*best) : std::nullopt;
}

bool survives(std::string_view folderPath, const std::optional<std::string>& recordedMount,
              const std::optional<std::string>& recordedUUID, const std::vector<Mount>& mounts) {
    std::vector<std::string> paths;
    paths.reserve(mounts.size());
    for (const auto& mount : mounts) paths.push_back(mount.path);
    const auto current = enclosingMount(folderPath, paths);
    if (!current) return false;
    const std::string currentTrimmed = withoutTrailingSlashes(*current);
    if (!recordedMount) return currentTrimmed != "/";
    if (currentTrimmed != withoutTrailingSlashes(*recordedMount)) return false;
    if (!recordedUUID || recordedUUID->empty()) return true;
    for (const auto& mount : mounts) {
        if (withoutTrailingSlashes(mount.path) != currentTrimmed) continue;
        if (!mount.uuid || mount.uuid->empty()) return true;
        return *mount.uuid == *recordedUUID;
    }
    return true;
}

}  // namespace marlox::FolderSourceMount
