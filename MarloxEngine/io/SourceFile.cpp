#include "io/SourceFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "io/CopyPipeline.h"
#include "model/CopyError.h"
#include "text/Bidi.h"

namespace marlox {
namespace {

std::optional<std::int64_t> nanoseconds(const struct timespec& at) {
    std::int64_t ns = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(at.tv_sec), std::int64_t{1'000'000'000}, &ns) ||
        __builtin_add_overflow(ns, static_cast<std::int64_t>(at.tv_nsec), &ns))
        return std::nullopt;
    return ns;
}

}  // namespace

std::optional<SourceIdentity> SourceIdentity::of(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    const auto modified = nanoseconds(info.st_mtim);
    const auto changed = nanoseconds(info.st_ctim);
    if (!modified || !changed) return std::nullopt;
    return SourceIdentity{static_cast<std::int64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                          static_cast<std::int64_t>(info.st_size), *modified, *changed};
}

std::optional<SourceIdentity> SourceIdentity::read(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return of(info);
}

OpenedSource openSourceFile(const std::filesystem::path& src, const LocalSystemCalls& calls) {
    const int fd = calls.open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) throw PosixError(errno, src.string());
    struct stat info {};
    if (calls.fstat(fd, &info) != 0) {
        const int error = errno;
        calls.close(fd);
        throw PosixError(error, src.string());
    }
    if (!S_ISREG(info.st_mode)) {
        calls.close(fd);
        throw SimpleDestError(EngineText("The source is no longer a regular file: %@", {Bidi::isolated(src.string())}));
    }
    // Read front to back once: a wider read-ahead keeps the card busy while a chunk is written.
    calls.fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return {fd, static_cast<std::int64_t>(info.st_size), SourceIdentity::of(info)};
}

EngineText sourceChangedText() { return EngineText("the source changed while it was being copied", {}); }

void requireSourceUnchanged(const OpenedSource& opened, const std::filesystem::path& src,
                            const LocalSystemCalls& calls) {
    // The open file itself must be as it was opened (not written to), and the path must still
    // name it (not replaced or removed). A path that cannot be examined for another reason
    // leaves the open file's own state to decide.
    struct stat now {};
    bool same = calls.fstat(opened.fd, &now) == 0 && SourceIdentity::of(now) == opened.identity &&
                static_cast<std::int64_t>(now.st_size) == opened.size;
    struct stat atPath {};
    if (same && calls.lstat(src.c_str(), &atPath) == 0)
        same = SourceIdentity::of(atPath) == opened.identity;
    else if (same)
        same = errno != ENOENT && errno != ENOTDIR;
    if (!same) throw SimpleDestError(sourceChangedText());
}

}  // namespace marlox
