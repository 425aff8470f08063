#include "destinations/LocalFS.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <set>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <sys/stat.h>

#include "base/FileIO.h"
#include "destinations/LocalWriteSession.h"
#include "io/FileHashing.h"
#include "io/SourceFile.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox {
namespace {

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

// A NUL would cut the path short at the system call and name another entry.
bool isUsablePath(std::string_view path) { return path.find('\0') == std::string_view::npos; }

// The relative folder of a relative path: everything before its last "/", empty when none.
std::string parentRel(std::string_view rel) {
    const auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

std::string folderLabel(std::string_view relFolder) { return relFolder.empty() ? "." : std::string(relFolder); }

// Milliseconds since 1970, truncated toward zero and held to the 64-bit range.
std::int64_t milliseconds(const struct timespec& at) {
    const __int128 nanoseconds = static_cast<__int128>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
    const __int128 ms = nanoseconds / 1'000'000;
    if (ms > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (ms < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

struct timespec timespecOf(std::int64_t ms) {
    std::int64_t seconds = ms / 1000, rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest * 1'000'000)};
}

// Creates `folder` and its missing ancestors; an existing folder is fine.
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

// The errno of the full flush and of its fallback.
struct FlushFailure {
    int full = 0;
    int sync = 0;
};

// fsync stands for the full flush. After a write-back error a second fsync can answer success
// for data that never reached the medium, so the fallback is asked only when the first call was
// refused as unsupported; otherwise both numbers are the first call's.
std::optional<FlushFailure> flushDescriptor(int fd, const LocalSystemCalls& calls) {
    if (calls.fsync(fd) == 0) return std::nullopt;
    const int full = errno;
    if (!LocalFS::folderFlushUnsupported(full, full)) return FlushFailure{full, full};
    if (calls.fdatasync(fd) == 0) return std::nullopt;
    return FlushFailure{full, errno};
}

struct FolderFlushFailure {
    std::optional<int> openError;  // set when the folder could not be opened
    FlushFailure flush;
};

std::optional<FolderFlushFailure> flushFolder(const std::filesystem::path& folder, const LocalSystemCalls& calls) {
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return FolderFlushFailure{errno, {}};
    const auto failure = flushDescriptor(fd, calls);
    calls.close(fd);
    if (!failure || LocalFS::folderFlushUnsupported(failure->full, failure->sync)) return std::nullopt;
    return FolderFlushFailure{std::nullopt, *failure};
}

// Writes all of `bytes`, retrying short writes and EINTR; 0 or the errno (EIO for a write that
// wrote nothing).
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

// glibc's English description, whatever locale the application has set.
std::string systemText(int error) {
    if (const char* description = ::strerrordesc_np(error)) return description;
    return fmt::format("Unknown error {}", error);
}

EngineText moveReason(int error) {
    switch (error) {
    case EEXIST:
        return EngineText("a file appeared at that path while the move was being prepared; it was left in place", {});
    case EXDEV:
        return EngineText("the source and this destination folder are on different volumes, and a Move here may only "
                          "rename: it never copies and deletes without verifying",
                          {});
    case EISDIR:
    case ENOTEMPTY: return EngineText("a directory now occupies that path; it was left in place", {});
    default: return EngineText::verbatim(fmt::format("{} (errno {})", systemText(error), error));
    }
}

// A source descriptor reading past the page cache needs aligned lengths; a file system or a
// read that refuses with EINVAL reads the rest through the cache (its pages were dropped first).
CopyPipeline::Reader fallingBackToCache(CopyPipeline::Reader inner, int fd,
                                        std::shared_ptr<const LocalSystemCalls> calls) {
    return [inner = std::move(inner), fd, calls = std::move(calls),
            direct = true](std::span<std::byte> into) mutable -> std::int64_t {
        try {
            return inner(into);
        } catch (const std::system_error& e) {
            if (!direct || e.code() != std::errc::invalid_argument) throw;
            direct = false;
            const int flags = calls->fcntl(fd, F_GETFL, 0);
            if (flags < 0 || calls->fcntl(fd, F_SETFL, flags & ~O_DIRECT) != 0) throw;
            return inner(into);
        }
    };
}

bool setDirect(int fd, const LocalSystemCalls& calls) {
    const int flags = calls.fcntl(fd, F_GETFL, 0);
    return flags >= 0 && calls.fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
}

bool asks(const CancelCheck& shouldCancel) { return shouldCancel && shouldCancel(); }

// Reads past the page cache take whole blocks: a chunk cut to an odd file size would send the
// whole file through the cache. Rounding up keeps a file that fit one chunk in one chunk.
std::int64_t wholeBlocks(std::int64_t chunk) {
    constexpr auto block = static_cast<std::int64_t>(LocalWriteSession::directAlignment);
    return std::max<std::int64_t>(block, (chunk + block - 1) / block * block);
}

}  // namespace

// Guarded by its own lock; any thread.
class LostFolders {
public:
    void add(const std::filesystem::path& folder) {
        std::lock_guard guard(lock_);
        folders_.insert(key(folder));
    }
    bool contains(const std::filesystem::path& folder) const {
        std::lock_guard guard(lock_);
        return folders_.contains(key(folder));
    }

private:
    // "A/B/", "A/./B" and "A/B" are one folder.
    static std::filesystem::path key(const std::filesystem::path& folder) {
        std::filesystem::path normal = folder.lexically_normal();
        return normal.has_filename() ? normal : normal.parent_path();
    }

    mutable std::mutex lock_;
    std::set<std::filesystem::path> folders_;
};

LocalFS::LocalFS(std::filesystem::path root, LocalFSOptions options)
    : root_(std::move(root)), options_(std::move(options)) {
    if (!options_.calls) options_.calls = LocalSystemCalls::real();
    if (!options_.sourceReader) options_.sourceReader = LocalFSOptions().sourceReader;
    chunkBytes_ = options_.chunkBytes ? *options_.chunkBytes : ChunkSizing::writeBytes(root_.string(), std::nullopt);
    readChunkBytes_ =
        options_.readChunkBytes ? *options_.readChunkBytes : ChunkSizing::readBytes(root_.string(), std::nullopt);
    lostFolders_ = std::make_shared<LostFolders>();
}

LocalFS LocalFS::forSmallFiles(std::filesystem::path root) {
    LocalFSOptions options;
    options.preserveExtendedAttributes = false;
    options.uncachedWrites = false;
    options.chunkBytes = ChunkSizing::interleavedBytes;
    options.readChunkBytes = ChunkSizing::interleavedBytes;
    return LocalFS(std::move(root), std::move(options));
}

std::filesystem::path LocalFS::resolve(std::string_view rel) const {
    if (rel.empty()) return root_;
    std::string joined = root_.native();
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += rel;
    return joined;
}

std::string LocalFS::displayPath(std::string_view dirRel) const { return resolve(dirRel).string(); }

void LocalFS::mkdir(std::string_view rel, std::optional<std::int64_t> sourceMtimeMs) {
    const auto folder = resolve(rel);
    if (!isUsablePath(rel)) throw PosixError(EINVAL, folder.string());
    if (const auto error = makeFolders(folder, *options_.calls)) throw PosixError(error.value(), folder.string());
    if (sourceMtimeMs) {
        // The access time is passed as it is rather than omitted, which FUSE exFAT mishandles.
        struct timespec accessed {0, UTIME_OMIT};
        if (struct stat current {}; options_.calls->stat(folder.c_str(), &current) == 0) accessed = current.st_atim;
        const struct timespec times[2] = {accessed, timespecOf(*sourceMtimeMs)};
        options_.calls->utimens(folder.c_str(), times);
    }
}

bool LocalFS::exists(std::string_view rel) {
    struct stat info {};
    return isUsablePath(rel) && options_.calls->stat(resolve(rel).c_str(), &info) == 0;
}

std::optional<DestStat> LocalFS::stat(std::string_view rel) {
    struct stat info {};
    if (!isUsablePath(rel) || options_.calls->lstat(resolve(rel).c_str(), &info) != 0) return std::nullopt;
    return DestStat{info.st_size, milliseconds(info.st_mtim), S_ISREG(info.st_mode)};
}

std::shared_ptr<DestinationFS> LocalFS::withUncachedSourceReads() {
    auto copy = std::make_shared<LocalFS>(*this);
    copy->options_.uncachedSourceReads = true;
    return copy;
}

std::optional<std::vector<std::filesystem::path>> LocalFS::readableSidecarRoots() const {
    return std::vector<std::filesystem::path>{root_};
}

std::shared_ptr<LocalWriteSession> LocalFS::openSession(std::string_view rel, const std::filesystem::path& src) {
    const LocalSystemCalls& calls = *options_.calls;
    const auto dest = resolve(rel);
    const auto folder = dest.parent_path();
    if (!isUsablePath(rel)) throw PosixError(EINVAL, dest.string());
    if (const auto error = makeFolders(folder, calls)) throw PosixError(error.value(), folder.string());
    const auto temp = folder / inFlightName();
    struct stat occupant {};
    const bool replacesOccupant = calls.lstat(dest.c_str(), &occupant) == 0;

    const int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw SimpleDestError("cannot create the in-flight file for %@: %@",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel), systemText(errno)});
    return std::make_shared<LocalWriteSession>(LocalWriteSession::Opened{
        std::string(rel), src, dest, temp, fd, options_.preserveExtendedAttributes, options_.xattrWarnings,
        replacesOccupant, options_.uncachedWrites, options_.calls});
}

std::shared_ptr<DestinationWriteSession> LocalFS::openWrite(std::string_view rel, const std::filesystem::path& src,
                                                            std::int64_t, std::int64_t) {
    return openSession(rel, src);
}

void LocalFS::writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size, std::int64_t,
                        const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) {
    const auto session = writeUncommitted(rel, src, size, hasher, shouldCancel, onBytes);
    try {
        session->commit();
    } catch (...) {
        session->abandon();
        throw;
    }
}

std::shared_ptr<LocalWriteSession> LocalFS::writeUncommitted(std::string_view rel, const std::filesystem::path& src,
                                                             std::int64_t size, const HasherPtr& hasher,
                                                             const CancelCheck& shouldCancel,
                                                             const ByteCallback& onBytes) {
    const LocalSystemCalls& calls = *options_.calls;
    const auto session = openSession(rel, src);
    int source = -1;
    try {
        const OpenedSource opened = openSourceFile(src, calls);
        source = opened.fd;
        if (options_.sourceReads) options_.sourceReads->record(src.string());
        bool direct = false;
        if (options_.uncachedSourceReads) {
            // Dirty pages cannot be dropped; a card's pages are clean, so this rarely writes.
            calls.fsync(source);
            calls.fadvise(source, 0, 0, POSIX_FADV_DONTNEED);
            direct = setDirect(source, calls);
        }
        if (asks(shouldCancel)) throw CopyCancelled();

        const std::int64_t sizeHint = opened.size;
        const std::int64_t chunk = wholeBlocks(ChunkSizing::clamped(chunkBytes_, size));
        CopyPipeline::Reader reader = options_.sourceReader(source, src.string());
        if (direct) reader = fallingBackToCache(std::move(reader), source, options_.calls);
        std::vector<HasherPtr> hashers;
        if (hasher) hashers.push_back(hasher);
        const CopyPipeline::Writer write = [&session](std::span<const std::byte> bytes) { session->write(bytes); };

        CopyPipeline::stream(reader, chunk, sizeHint, [&](std::span<const std::byte> bytes) {
            if (asks(shouldCancel)) throw CopyCancelled();
            CopyPipeline::hashAndWrite(bytes, hashers, write);
            if (onBytes) onBytes(static_cast<std::int64_t>(bytes.size()));
            if (asks(shouldCancel)) throw CopyCancelled();
        });
        if (asks(shouldCancel)) throw CopyCancelled();
        requireSourceUnchanged(opened, src, calls);
    } catch (...) {
        if (source >= 0) calls.close(source);
        session->abandon();
        throw;
    }
    calls.close(source);
    return session;
}

std::int64_t LocalFS::readBackChunkBytes(std::string_view rel) {
    const auto status = stat(rel);
    return wholeBlocks(status ? ChunkSizing::clamped(readChunkBytes_, status->size) : readChunkBytes_);
}

std::string LocalFS::readBackHash(std::string_view rel, HashAlgorithm algo) {
    const auto file = resolve(rel);
    const auto result = Hashing::hashFile(file, algo, true, readBackChunkBytes(rel));
    if (result.failure) throw PosixError(result.failure->code.value(), file.string());
    return result.digest;
}

DataWrite LocalFS::writeData(std::string_view rel, std::string_view bytes) {
    if (const std::error_code error = storeSmallFile(rel, bytes))
        return DataWrite::failed(EngineText::verbatim(systemText(error.value())));
    return DataWrite::stored();
}

std::error_code LocalFS::storeSmallFile(std::string_view rel, std::string_view bytes) {
    const LocalSystemCalls& calls = *options_.calls;
    if (!isUsablePath(rel)) return errnoCode(EINVAL);
    const auto target = resolve(rel);
    const std::string relFolder = parentRel(rel);

    // The folders still to make, deepest first; the root itself is never among them.
    std::vector<std::string> missing;
    for (std::string folder = relFolder; !folder.empty(); folder = parentRel(folder)) {
        struct stat info {};
        if (calls.stat(resolve(folder).c_str(), &info) == 0) break;
        missing.push_back(folder);
    }
    if (const auto error = makeFolders(target.parent_path(), calls)) return error;
    // A new folder survives a power loss only once the folder holding it is flushed.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (const auto failure = flushFolder(resolve(parentRel(*folder)), calls))
            return errnoCode(failure->openError.value_or(failure->flush.full));

    const auto temp = target.parent_path() / inFlightName();
    const int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errnoCode(errno);
    int error = writeAll(fd, bytes, calls);
    if (!error)
        if (const auto failure = flushDescriptor(fd, calls)) error = failure->full;
    if (error) {
        calls.close(fd);
        calls.unlink(temp.c_str());
        return errnoCode(error);
    }
    if (calls.close(fd) != 0 || calls.rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        calls.unlink(temp.c_str());
        return errnoCode(error);
    }
    if (const auto failure = flushFolder(target.parent_path(), calls))
        return errnoCode(failure->openError.value_or(failure->flush.full));
    return {};
}

void LocalFS::syncDirectory(std::string_view rel) {
    const auto folder = resolve(rel);
    if (!isUsablePath(rel)) throw PosixError(EINVAL, folder.string());
    if (lostFolders_->contains(folder))
        throw FolderEntriesLost("the device reported a write error when the folder %@ was flushed earlier, so its "
                                "entries may not be on the medium",
                                std::vector<LocalizedPayload::Arg>{Bidi::isolated(folderLabel(rel))});
    try {
        folderFlush(folder, folderLabel(rel), *options_.calls);
    } catch (const FolderEntriesLost&) {
        lostFolders_->add(folder);
        throw;
    }
}

Fingerprint::WriteOutcome LocalFS::writeFingerprint(std::string_view rel, ChecksumKind kind, std::string_view digest,
                                                    CopyMode mode) {
    return Fingerprint::write(resolve(rel).string(), kind, digest, mode, Moment(std::chrono::system_clock::now()),
                              options_.calls->attributes);
}

void LocalFS::moveFile(std::string_view rel, const std::filesystem::path& src, std::int64_t) {
    const LocalSystemCalls& calls = *options_.calls;
    const auto target = resolve(rel);
    if (!isUsablePath(rel)) throw PosixError(EINVAL, target.string());
    if (const auto error = makeFolders(target.parent_path(), calls))
        throw PosixError(error.value(), target.parent_path().string());

    const auto occupant = stat(rel);
    if (occupant && !occupant->isRegular)
        throw SimpleDestError("refusing to move %@ into place: something that is not a regular file already occupies "
                              "that path, and removing it could destroy footage delivered there earlier",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel)});
    const int error = occupant ? (calls.rename(src.c_str(), target.c_str()) == 0 ? 0 : errno)
                               : renameExclusive(src, target, calls);
    if (!error) return;
    throw SimpleDestError(occupant ? "cannot move %@ into place: %@. The source file was not moved and the file "
                                     "already at the destination was left as it was"
                                   : "cannot move %@ into place: %@. The source file was not moved",
                          std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel), moveReason(error)});
}

bool LocalFS::folderFlushUnsupported(int fullErrno, int syncErrno) {
    const auto unsupported = [](int error) {
        // ENOTSUP and EOPNOTSUPP are one value on Linux.
        return error == ENODEV || error == EINVAL || error == ENOTTY || error == ENOTSUP || error == EOPNOTSUPP;
    };
    return unsupported(fullErrno) && unsupported(syncErrno);
}

void LocalFS::fileFlush(int fd, std::string_view label, const LocalSystemCalls& calls) {
    if (const auto failure = flushDescriptor(fd, calls))
        throw SimpleDestError("cannot flush %@ to device (F_FULLFSYNC errno %d, fsync errno %d)",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), failure->full, failure->sync});
}

void LocalFS::folderFlush(const std::filesystem::path& folder, std::string_view label, const LocalSystemCalls& calls) {
    const auto failure = flushFolder(folder, calls);
    if (!failure) return;
    if (failure->openError)
        throw SimpleDestError("cannot open the folder %@ to flush it to the device (errno %d)",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), *failure->openError});
    for (const int error : {failure->flush.full, failure->flush.sync})
        if (isWriteBackError(error))
            throw FolderEntriesLost("the device reported a write error (%@) when the folder %@ was flushed, so its "
                                    "entries may not be on the medium",
                                    std::vector<LocalizedPayload::Arg>{systemText(error), Bidi::isolated(label)});
    throw SimpleDestError("cannot flush the folder %@ to the device (F_FULLFSYNC errno %d, fsync errno %d)",
                          std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), failure->flush.full,
                                                             failure->flush.sync});
}

bool LocalFS::isWriteBackError(int error) { return error == EIO || error == ENOSPC || error == EDQUOT; }

std::string LocalFS::inFlightName() {
    std::array<unsigned char, 16> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string name(FileIO::workingNamePrefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) name += '-';
        name += fmt::format("{:02X}", bytes[i]);
    }
    return name;
}

}  // namespace marlox
