#include "base/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlox::FileIO {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A working file beside `path` holding all of `bytes` on the medium; its name, or the error.
std::error_code writeWorking(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                             std::string& working) {
    working = (path.parent_path() / (std::string(workingNamePrefix) + "XXXXXX")).string();
    const int fd = ::mkstemp(working.data());
    if (fd < 0) return lastError();
    std::error_code ec = writeAll(fd, bytes);
    if (!ec && ::fchmod(fd, mode) != 0) ec = lastError();
    if (!ec && ::fsync(fd) != 0) ec = lastError();
    if (::close(fd) != 0 && !ec) ec = lastError();
    if (ec) ::unlink(working.c_str());
    return ec;
}

}  // namespace

std::error_code writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code makeFolders(const std::filesystem::path& folder, mode_t mode) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    if (auto parent = makeFolders(folder.parent_path(), mode)) return parent;
    if (::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST) return {};
    return lastError();
}

std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::string working;
    if (auto ec = writeWorking(path, bytes, mode, working)) return ec;
    if (::rename(working.c_str(), path.c_str()) != 0) {
        const std::error_code ec = lastError();
        ::unlink(working.c_str());
        return ec;
    }
    syncFolder(path.parent_path());
    return {};
}

std::optional<std::string> readWhole(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    // Non-blocking, so a FIFO put where a record was expected never stalls the reader; only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= maxBytes) {
        out.emplace();
        out->reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // A file that fails or grows past the cap while being read is not read at all.
            if (n < 0 || out->size() + static_cast<std::size_t>(n) > maxBytes) {
                out.reset();
                break;
            }
            if (n == 0) break;
            out->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

bool somethingAt(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace marlox::FileIO
