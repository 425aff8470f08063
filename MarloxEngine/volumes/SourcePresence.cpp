#include "volumes/SourcePresence.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace marlox::SourcePresence {

AtStart examine(const std::filesystem::path& source) {
    char resolved[PATH_MAX];
    if (!::realpath(source.c_str(), resolved)) return {};
    const auto table = MountFacts::mountTable();
    if (!table) return {};
    return {MountFacts::entryContaining(*table, resolved)};
}

Now look(const std::filesystem::path& source) {
    Now now;
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) now.sourceErrno = errno;
    now.table = MountFacts::mountTable();
    return now;
}

bool isGone(const AtStart& atStart, const Now& now) {
    if (now.sourceErrno == ENOTCONN || now.sourceErrno == ENODEV) return true;
    if (!atStart.mount || atStart.mount->mountPoint == "/" || !now.table) return false;
    return std::none_of(now.table->begin(), now.table->end(), [&](const MountEntry& entry) {
        return entry.mountID == atStart.mount->mountID && entry.mountPoint == atStart.mount->mountPoint;
    });
}

}  // namespace marlox::SourcePresence
