#include "CopyEngineTypes.h"

#include <sys/stat.h>

namespace marlox::CopyEngine {

std::optional<SourceIdentity> SourceIdentity::read(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    SourceIdentity id;
    id.device = static_cast<std::int64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return id;
}

}  // namespace marlox::CopyEngine
