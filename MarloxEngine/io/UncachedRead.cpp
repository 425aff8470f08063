#include "io/UncachedRead.h"

#include <fcntl.h>

namespace marlox::UncachedRead {

void dropCachedPages(int fd, const LocalSystemCalls& calls) {
    // A card's pages are clean, so this rarely writes.
    calls.fsync(fd);
    calls.fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

bool begin(int fd, const LocalSystemCalls& calls) {
    dropCachedPages(fd, calls);
    const int flags = calls.fcntl(fd, F_GETFL, 0);
    return flags >= 0 && calls.fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

bool fallBack(int fd, const LocalSystemCalls& calls) {
    const int flags = calls.fcntl(fd, F_GETFL, 0);
    return flags >= 0 && (flags & O_DIRECT) && calls.fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

CopyPipeline::Reader fallingBack(CopyPipeline::Reader inner, int fd, std::shared_ptr<const LocalSystemCalls> calls) {
    return [inner = std::move(inner), fd, calls = std::move(calls),
            direct = true](std::span<std::byte> into) mutable -> std::int64_t {
        try {
            return inner(into);
        } catch (const std::system_error& e) {
            if (!direct || e.code() != std::errc::invalid_argument) throw;
            direct = false;
            if (!fallBack(fd, *calls)) throw;
            return inner(into);
        }
    };
}

}  // namespace marlox::UncachedRead
