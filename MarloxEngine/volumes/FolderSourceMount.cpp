#include "volumes/FolderSourceMount.h"

#include <filesystem>

#include "text/UnicodeText.h"

namespace marlox::FolderSourceMount {
namespace {

std::string trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// Trimmed, then "." and ".." components removed.
std::string normalized(std::string_view path) {
    std::string text = trimmed(path);
    if (text.empty()) return text;
    text = std::filesystem::path(text).lexically_normal().string();
    return trimmed(text);
}

}  // namespace

std::optional<std::string> enclosingMount(std::string_view folderPath, const std::vector<std::string>& mountPaths) {
    if (!folderPath.starts_with('/')) return std::nullopt;
    const std::string folder = normalized(folderPath);
    const std::string* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& mount : mountPaths) {
        if (!mount.starts_with('/')) continue;
        const std::string mountTrimmed = trimmed(mount);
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
    const std::string currentTrimmed = trimmed(*current);
    if (!recordedMount) return currentTrimmed != "/";
    if (currentTrimmed != trimmed(*recordedMount)) return false;
    if (!recordedUUID || recordedUUID->empty()) return true;
    for (const auto& mount : mounts) {
        if (trimmed(mount.path) != currentTrimmed) continue;
        if (!mount.uuid || mount.uuid->empty()) return true;
        return *mount.uuid == *recordedUUID;
    }
    return true;
}

}  // namespace marlox::FolderSourceMount
