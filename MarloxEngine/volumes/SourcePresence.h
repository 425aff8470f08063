#pragma once
// Whether the volume a copy reads from is still there: a card pulled from its reader, or a
// volume unmounted, part-way through an offload. What is known at the start is compared with a
// later look; gathering is kept apart from the decision, which is tested with tables of facts.
// Plain values and free functions; any thread.
#include <filesystem>
#include <optional>
#include <vector>

#include "volumes/MountFacts.h"

namespace marlox::SourcePresence {

// The mount the source lived on when the copy started; none when it could not be told.
struct AtStart {
    std::optional<MountEntry> mount;
};
AtStart examine(const std::filesystem::path& source);

// A later look at the source.
struct Now {
    int sourceErrno = 0;                             // of stat on the source folder; 0 when it answered
    std::optional<std::vector<MountEntry>> table;    // the mount table; none when it could not be read
};
Now look(const std::filesystem::path& source);

// Gone when the source answers as a vanished device does (ENOTCONN from a FUSE volume whose
// process ended, ENODEV), or when the mount it lived on (other than the root) is no longer in
// the table as the same mount.
bool isGone(const AtStart& atStart, const Now& now);

}  // namespace marlox::SourcePresence
