#include "volumes/MoveDecision.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "volumes/MountFacts.h"

namespace marlox::MoveDecision {

std::optional<std::filesystem::path> nearestExisting(const std::filesystem::path& location) {
    return MountFacts::nearestExisting(location);
}

std::optional<dev_t> deviceIDOfNearestExisting(const std::filesystem::path& location) {
    const auto existing = nearestExisting(location);
    if (!existing) return std::nullopt;
    return deviceIDOfExistingPath(*existing);
}

std::optional<dev_t> deviceIDOfExistingPath(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

bool isReadOnly(const std::filesystem::path& location) {
    if (location.empty()) return false;
    struct statvfs sv {};
    int rc;
    do rc = ::statvfs(location.c_str(), &sv);
    while (rc != 0 && errno == EINTR);
    if (rc == 0 && (sv.f_flag & ST_RDONLY) != 0) return true;
    struct stat st {};
    if (::stat(location.c_str(), &st) != 0) return false;
    return ::access(location.c_str(), W_OK) != 0;
}

bool shouldMove(bool enabled, std::optional<dev_t> sourceDev, std::optional<dev_t> destDev, bool sourceReadOnly) {
    return enabled && !sourceReadOnly && sourceDev && destDev && *sourceDev == *destDev;
}

}  // namespace marlox::MoveDecision
