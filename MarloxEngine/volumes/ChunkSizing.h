#pragma once
// How many bytes the engine reads or writes at a time: from the kind of volume a path lives on
// (network or local, or not examinable) and a file's size, a chunk between 1 MiB and 16 MiB for
// reads and writes that wait on the medium, and a smaller one for reads the page cache answers.
// Pure functions plus one look at the file system; no state; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "volumes/MountFacts.h"

namespace marlox::ChunkSizing {

// Smallest chunk given for a file of known size.
inline constexpr std::int64_t floorBytes = 1 << 20;
// Write chunk, and read chunk of a local volume.
inline constexpr std::int64_t interleavedBytes = 8 << 20;
// Read chunk of a network volume or of one that could not be examined.
inline constexpr std::int64_t ceilingBytes = 16 << 20;
// Read chunk of bytes the page cache already holds (never more than the medium's chunk). Such a
// read is bound by the copy out of the cache; a piece this small is still in the core's own cache
// when it is hashed, where one of several MiB has to come back from main memory.
inline constexpr std::int64_t cachedBytes = 256 << 10;

struct Mount {
    bool isNetwork = false;
    std::string fsType;  // lower case, such as "ext4", "exfat" or "nfs4"; empty when not resolved
    bool resolved = false;

    // The answer for every path that cannot be examined.
    static Mount unreadable() { return {}; }
    friend bool operator==(const Mount&, const Mount&) = default;
};

// The class of the volume `path` lives on (or will live on once created). Never fails: blank
// paths, URLs ("s3://bucket/prefix") and paths that cannot be examined give Mount::unreadable().
// Costs a walk up the path, statvfs and a read of the mount table: compute once and keep.
Mount mount(std::string_view path);
// The class behind gathered facts; none gives Mount::unreadable().
Mount classify(const std::optional<MountFacts>& facts);

// The mount is not consulted: files under 8 MiB are written in one piece of at least 1 MiB.
std::int64_t writeBytes(const Mount& mount, std::optional<std::int64_t> fileSize);
std::int64_t readBytes(const Mount& mount, std::optional<std::int64_t> fileSize);
// `chunk` cut down to a smaller positive file size, but never below 1 MiB.
std::int64_t clamped(std::int64_t chunk, std::optional<std::int64_t> fileSize);

std::int64_t writeBytes(std::string_view volumePath, std::optional<std::int64_t> fileSize);
// A file smaller than every volume's chunk gets the same answer on each, so its volume is not
// examined.
std::int64_t readBytes(std::string_view volumePath, std::optional<std::int64_t> fileSize);

}  // namespace marlox::ChunkSizing
