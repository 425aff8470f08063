#pragma once
// The system calls a local destination makes, as a table one destination holds (shared by its
// copies and its write sessions). Every member keeps the POSIX convention: -1 (or a negative
// count) with errno set on failure. Tests replace members to make one destination fail on
// demand, as a real volume will not: ENOSPC or EIO in the middle of a write, a failing fsync, a
// volume without exclusive rename.
#include <cstddef>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <sys/types.h>

#include "io/Fingerprint.h"

struct timespec;

namespace marlox {

struct LocalSystemCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(int fd)> close;
    std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write;
    // Forces a file's data and metadata to the medium.
    std::function<int(int fd)> fsync;
    // Asked only when fsync was refused as unsupported for the descriptor.
    std::function<int(int fd)> fdatasync;
    // Forces every file of the descriptor's file system to the medium at once, answering any
    // write-back error the file system met since the descriptor was opened. None: batches are
    // flushed file by file.
    std::function<int(int fd)> syncfs;
    // F_GETFL and F_SETFL, to switch O_DIRECT on and off.
    std::function<int(int fd, int command, int argument)> fcntl;
    // posix_fadvise, but answering -1 and setting errno on failure.
    std::function<int(int fd, off_t offset, off_t length, int advice)> fadvise;
    // Starts or waits for the write-back of a range (sync_file_range flags).
    std::function<int(int fd, off_t offset, off_t length, unsigned flags)> syncFileRange;
    std::function<int(int fd, struct stat* info)> fstat;
    // Follows a link at the end of the path.
    std::function<int(const char* path, struct stat* info)> stat;
    std::function<int(const char* path, struct stat* info)> lstat;
    std::function<int(int fd, const struct timespec times[2])> futimens;
    // Follows a link at the end of the path.
    std::function<int(const char* path, const struct timespec times[2])> utimens;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(const char* path, mode_t mode)> mkdir;
    std::function<int(const char* path)> unlink;
    // Replaces a file at `to`.
    std::function<int(const char* from, const char* to)> rename;
    // renameat2 relative to the current folder; RENAME_NOREPLACE refuses an entry at `to`.
    std::function<int(const char* from, const char* to, unsigned flags)> renameat2;
    // Gives an open file made without a name (O_TMPFILE) the name `to`; refuses an entry at `to`
    // (EEXIST).
    std::function<int(int fd, const char* to)> linkNameless;
    // Extended attributes (carried metadata and fingerprints).
    Fingerprint::SystemCalls attributes;

    static const std::shared_ptr<const LocalSystemCalls>& real();
};

}  // namespace marlox
