#include "volumes/ChunkSizing.h"

#include <algorithm>
#include <cstdint>

#include "text/UnicodeText.h"

namespace marlox::ChunkSizing {
namespace {

// "scheme://…" with nothing but a scheme before the "://"; "a/b://c" is a relative path.
bool isURL(std::string_view path) {
    if (path.starts_with('/')) return false;
    const std::size_t mark = path.find("://");
    return mark != std::string_view::npos && mark > 0 && path.substr(0, mark).find('/') == std::string_view::npos;
}

// A positive size below `limit` gives the size, raised to the floor; anything else the limit.
std::int64_t fitted(std::int64_t limit, std::optional<std::int64_t> fileSize) {
    if (fileSize && *fileSize > 0 && *fileSize < limit) return std::max(*fileSize, floorBytes);
    return limit;
}

}  // namespace

Mount mount(std::string_view path) {
    const std::string p = UnicodeText::trimmingWhitespace(path);
    if (p.empty() || isURL(p)) return Mount::unreadable();
    return classify(MountFacts::of(std::filesystem::path(p)));
}

Mount classify(const std::optional<MountFacts>& facts) {
    if (!facts) return Mount::unreadable();
    return {.isNetwork = facts->isNetwork, .fsType = facts->fsType, .resolved = true};
}

std::int64_t writeBytes(const Mount&, std::optional<std::int64_t> fileSize) {
    return fitted(interleavedBytes, fileSize);
}

std::int64_t readBytes(const Mount& mount, std::optional<std::int64_t> fileSize) {
    // A volume that could not be examined is read like a network one.
    const std::int64_t base = mount.resolved && !mount.isNetwork ? interleavedBytes : ceilingBytes;
    return fitted(base, fileSize);
}

std::int64_t clamped(std::int64_t chunk, std::optional<std::int64_t> fileSize) { return fitted(chunk, fileSize); }

std::int64_t writeBytes(std::string_view, std::optional<std::int64_t> fileSize) {
    // The write chunk is the same on every volume, so the volume is not examined.
    return writeBytes(Mount::unreadable(), fileSize);
}

std::int64_t readBytes(std::string_view volumePath, std::optional<std::int64_t> fileSize) {
    if (fileSize && *fileSize > 0 && *fileSize < std::min(interleavedBytes, ceilingBytes))
        return readBytes(Mount::unreadable(), fileSize);
    return readBytes(mount(volumePath), fileSize);
}

}  // namespace marlox::ChunkSizing
