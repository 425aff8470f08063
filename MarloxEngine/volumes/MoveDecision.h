#pragma once
// Whether a move may consume its source: are source and destination on one device, and can
// the source be changed at all. Also where a path that does not exist yet would live (its
// nearest existing ancestor). Every doubt answers "no move". Stateless; any thread.
#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace marlox::MoveDecision {

// The location itself when something exists there (links followed, so a dangling link counts
// as missing), else its nearest existing ancestor; "." and ".." are folded first and relative
// locations start at the current folder. None when nothing on the way up exists.
std::optional<std::filesystem::path> nearestExisting(const std::filesystem::path& location);

// st_dev of the nearest existing ancestor (links followed); none when there is none.
std::optional<dev_t> deviceIDOfNearestExisting(const std::filesystem::path& location);
// st_dev of the path itself, without walking up; none when it cannot be examined.
std::optional<dev_t> deviceIDOfExistingPath(const std::filesystem::path& path);

// True when the volume at the location is mounted read-only, or when something exists there
// that this process may not write. A missing location on a writable volume is not read-only.
bool isReadOnly(const std::filesystem::path& location);

// True only when moving is enabled, the source can be changed, and both device numbers are
// known and equal.
bool shouldMove(bool enabled, std::optional<dev_t> sourceDev, std::optional<dev_t> destDev, bool sourceReadOnly);

}  // namespace marlox::MoveDecision
