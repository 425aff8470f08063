#include "io/SourceFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "io/CopyPipeline.h"
#include "model/CopyError.h"
#include "text/Bidi.h"

namespace marlox {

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
    return {fd, static_cast<std::int64_t>(info.st_size)};
}

}  // namespace marlox
