#pragma once
// Helpers for tests of local destinations: file contents, folder listings, page-cache residency,
// and a system-call table that fails chosen calls of one destination on demand.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Footage.h"
#include "destinations/DestinationFS.h"
#include "io/LocalSystemCalls.h"

namespace marlox::test {

// Every entry name in the folder, sorted.
inline std::set<std::string> entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.insert(entry.path().filename());
    return names;
}

// Names in the folder tree that start with the in-flight prefix.
inline std::vector<std::string> inFlightLeftovers(const std::filesystem::path& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != decltype(it)(); it.increment(ec))
        if (it->path().filename().string().starts_with(".marlox-zidodev_writing_"))
            found.push_back(it->path().lexically_relative(root));
    return found;
}

// Whether the folder's volume keeps its files in memory (tmpfs), so every page stays resident.
inline bool isMemoryBacked(const std::filesystem::path& folder) {
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && static_cast<long>(info.f_type) == static_cast<long>(TMPFS_MAGIC);
}

// How many of the file's pages sit in the page cache now; none when that cannot be told.
inline std::optional<std::size_t> residentPages(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::size_t> resident;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        const auto length = static_cast<std::size_t>(info.st_size);
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> flags((length + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
            if (::mincore(map, length, flags.data()) == 0) {
                resident = 0;
                for (unsigned char f : flags) *resident += f & 1;
            }
            ::munmap(map, length);
        }
    }
    ::close(fd);
    return resident;
}

// The real calls, with each failure the test asks for injected into one table.
struct FailingCalls {
    std::shared_ptr<LocalSystemCalls> table = std::make_shared<LocalSystemCalls>(*LocalSystemCalls::real());
    std::atomic<int> writes{0};
    std::atomic<int> fsyncs{0};

    // The n-th write call (1-based) and every later one fail with `error`; 0 answers a count of 0.
    void failWrite(int from, int error) {
        table->write = [this, from, error](int fd, const void* bytes, std::size_t count) -> ssize_t {
            if (++writes >= from) {
                if (error == 0) return 0;
                errno = error;
                return -1;
            }
            return LocalSystemCalls::real()->write(fd, bytes, count);
        };
    }
    // The device refuses to flush: a file, and a batch flushed through its file system at once.
    void failFsync(int full, std::optional<int> fallback = std::nullopt) {
        table->fsync = [this, full](int) {
            ++fsyncs;
            errno = full;
            return -1;
        };
        table->syncfs = [this, full](int) {
            ++fsyncs;
            errno = full;
            return -1;
        };
        if (fallback)
            table->fdatasync = [error = *fallback](int) {
                if (error == 0) return 0;
                errno = error;
                return -1;
            };
    }
    // Every folder flush fails with `error`, as on a device that lost a folder's entries; files
    // still flush.
    void failFolderFlushes(int error = EIO) {
        table->fsync = [error](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
                errno = error;
                return -1;
            }
            return ::fsync(fd);
        };
    }
    // A volume that cannot make a file without a name (FAT, exFAT, many FUSE volumes): every
    // file gets a working name.
    void withoutNamelessFiles() {
        table->open = [inner = table->open](const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            return inner(path, flags, mode);
        };
    }
    // renameat2 refused as a FUSE volume refuses it.
    void withoutExclusiveRename(int error = EINVAL) {
        table->renameat2 = [error](const char*, const char*, unsigned) {
            errno = error;
            return -1;
        };
    }
};

// The English text of the destination refusal `operation` throws; a test failure when it throws
// something else or nothing.
template <class F> std::string refusal(F&& operation) {
    try {
        operation();
    } catch (const marlox::SimpleDestError& e) {
        return e.text().english();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a refusal: " << e.what();
        return {};
    }
    ADD_FAILURE() << "nothing was refused";
    return {};
}

}  // namespace marlox::test
