#include "io/LocalSystemCalls.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlox {

const std::shared_ptr<const LocalSystemCalls>& LocalSystemCalls::real() {
    static const std::shared_ptr<const LocalSystemCalls> calls = [] {
        auto made = std::make_shared<LocalSystemCalls>();
        made->open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
        made->close = [](int fd) { return ::close(fd); };
        made->write = [](int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); };
        made->fsync = [](int fd) { return ::fsync(fd); };
        made->fdatasync = [](int fd) { return ::fdatasync(fd); };
        made->syncfs = [](int fd) { return ::syncfs(fd); };
        made->fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); };
        made->fadvise = [](int fd, off_t offset, off_t length, int advice) {
            const int error = ::posix_fadvise(fd, offset, length, advice);
            if (error == 0) return 0;
            errno = error;
            return -1;
        };
        made->syncFileRange = [](int fd, off_t offset, off_t length, unsigned flags) {
            return ::sync_file_range(fd, offset, length, flags);
        };
        made->fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
        made->stat = [](const char* path, struct stat* info) { return ::stat(path, info); };
        made->lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
        made->futimens = [](int fd, const struct timespec times[2]) { return ::futimens(fd, times); };
        made->utimens = [](const char* path, const struct timespec times[2]) {
            return ::utimensat(AT_FDCWD, path, times, 0);
        };
        made->fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
        made->mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); };
        made->unlink = [](const char* path) { return ::unlink(path); };
        made->rename = [](const char* from, const char* to) { return ::rename(from, to); };
        made->linkNameless = [](int fd, const char* to) {
            // Naming a file by its descriptor needs a privilege; its entry below /proc does not.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW);
        };
        made->renameat2 = [](const char* from, const char* to, unsigned flags) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
        };
        made->attributes = Fingerprint::SystemCalls::real();
        return std::shared_ptr<const LocalSystemCalls>(std::move(made));
    }();
    return calls;
}

}  // namespace marlox
