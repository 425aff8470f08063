#include "copy/CopyEngineTypes.h"

#include <sys/stat.h>

namespace marlox::CopyEngine {

std::optional<SourceIdentity> SourceIdentity::read(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    SourceIdentity id;
    id.device = static_cast<std::int64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    // A time before 1677 or after 2262 has no nanosecond count in 64 bits: no identity, so such a
    // file is never deleted after proof (and the count never overflows).
    std::int64_t ns = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(st.st_mtim.tv_sec), std::int64_t{1'000'000'000}, &ns) ||
        __builtin_add_overflow(ns, static_cast<std::int64_t>(st.st_mtim.tv_nsec), &ns))
        return std::nullopt;
    id.mtimeNs = ns;
    return id;
}

}  // namespace marlox::CopyEngine
