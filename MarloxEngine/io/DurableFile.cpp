#include "io/DurableFile.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/FileIO.h"
#include "base/PathText.h"
#include "base/RandomId.h"

namespace marlox::DurableFile {
namespace {

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

// A NUL would cut the path short at the system call and name another entry.
bool isUsablePath(std::string_view path) { return path.find('\0') == std::string_view::npos; }

std::error_code flushFailure(const std::optional<FolderFlushFailure>& failure) {
    return failure ? errnoCode(failure->error()) : std::error_code();
}

// The working file, the rename and the final folder flush.
std::error_code place(const std::filesystem::path& target, std::string_view bytes, const Rules& rules,
                      const LocalSystemCalls& calls) {
    if (rules.occupant == Occupant::file) {
        struct stat occupant {};
        if (calls.lstat(target.c_str(), &occupant) == 0 && !S_ISREG(occupant.st_mode))
            return errnoCode(S_ISDIR(occupant.st_mode) ? EISDIR : EEXIST);
    }
    const std::filesystem::path folder = target.parent_path();
    const auto temp = folder / workingName();
    const int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errnoCode(errno);
    int error = writeAll(fd, bytes, calls);
    if (!error && rules.mode && calls.fchmod(fd, *rules.mode) != 0) error = errno;
    if (!error)
        if (const auto failure = flushFile(fd, calls)) error = failure->sync;
    if (error) {
        calls.close(fd);
        calls.unlink(temp.c_str());
        return errnoCode(error);
    }
    if (calls.close(fd) != 0)
        error = errno;
    else if (rules.occupant == Occupant::nothing)
        error = renameExclusive(temp, target, calls);
    else if (calls.rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        calls.unlink(temp.c_str());
        return errnoCode(error);
    }
    return flushFailure(flushFolder(folder.empty() ? "." : folder, calls));
}

}  // namespace

std::error_code write(const std::filesystem::path& file, std::string_view bytes, const Rules& rules,
                      const LocalSystemCalls& calls) {
    if (!isUsablePath(file.native())) return errnoCode(EINVAL);
    return place(file, bytes, rules, calls);
}

std::error_code writeBelow(const std::filesystem::path& root, std::string_view rel, std::string_view bytes,
                           const Rules& rules, const LocalSystemCalls& calls) {
    if (!isUsablePath(rel)) return errnoCode(EINVAL);
    const auto target = below(root, rel);

    // The folders still to make, deepest first; the root itself is never among them.
    std::vector<std::string> missing;
    for (std::string folder = PathText::folderOf(rel); !folder.empty(); folder = PathText::folderOf(folder)) {
        struct stat info {};
        if (calls.stat(below(root, folder).c_str(), &info) == 0) break;
        missing.push_back(folder);
    }
    if (const auto error = makeFolders(target.parent_path(), calls)) return error;
    // A new folder survives a power loss only once the folder holding it is flushed.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (const auto failure = flushFolder(below(root, PathText::folderOf(*folder)), calls))
            return flushFailure(failure);
    return place(target, bytes, rules, calls);
}

std::filesystem::path below(const std::filesystem::path& root, std::string_view rel) {
    if (rel.empty()) return root;
    std::string joined = root.native();
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += rel;
    return joined;
}

std::string workingName() { return std::string(FileIO::workingNamePrefix) + randomUUID(); }

std::optional<FlushFailure> flushFile(int fd, const LocalSystemCalls& calls) {
    if (calls.fsync(fd) == 0) return std::nullopt;
    const int sync = errno;
    if (!flushUnsupported(sync, sync)) return FlushFailure{sync, std::nullopt};
    if (calls.fdatasync(fd) == 0) return std::nullopt;
    return FlushFailure{sync, errno};
}

std::optional<FolderFlushFailure> flushFolder(const std::filesystem::path& folder, const LocalSystemCalls& calls) {
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return FolderFlushFailure{errno, {}};
    const auto failure = flushFile(fd, calls);
    calls.close(fd);
    if (!failure || (failure->dataSync && flushUnsupported(failure->sync, *failure->dataSync))) return std::nullopt;
    return FolderFlushFailure{std::nullopt, *failure};
}

bool flushUnsupported(int syncErrno, int dataSyncErrno) {
    const auto unsupported = [](int error) {
        // ENOTSUP and EOPNOTSUPP are one value on Linux.
        return error == ENODEV || error == EINVAL || error == ENOTTY || error == ENOTSUP || error == EOPNOTSUPP;
    };
    return unsupported(syncErrno) && unsupported(dataSyncErrno);
}

bool isWriteBackError(int error) { return error == EIO || error == ENOSPC || error == EDQUOT; }

std::error_code makeFolders(const std::filesystem::path& folder, const LocalSystemCalls& calls) {
    struct stat info {};
    if (calls.stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? std::error_code() : errnoCode(ENOTDIR);
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder)
        if (const auto error = makeFolders(parent, calls)) return error;
    if (calls.mkdir(folder.c_str(), 0777) == 0) return {};
    const int error = errno;
    if (error == EEXIST && calls.stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return errnoCode(error);
}

int writeAll(int fd, std::string_view bytes, const LocalSystemCalls& calls) {
    while (!bytes.empty()) {
        const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n == 0 ? EIO : errno;
    }
    return 0;
}

int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to, const LocalSystemCalls& calls) {
    if (calls.renameat2(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // FUSE volumes (exFAT among them) and some network file systems cannot rename exclusively.
    if (error != EINVAL && error != ENOTSUP && error != ENOSYS) return error;
    struct stat occupant {};
    if (calls.lstat(to.c_str(), &occupant) == 0) return EEXIST;
    return calls.rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace marlox::DurableFile
