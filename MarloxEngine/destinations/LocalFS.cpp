#include "destinations/LocalFS.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include "destinations/LocalWriteSession.h"
#include "io/DurableFile.h"
#include "io/FileHashing.h"
#include "io/SourceFile.h"
#include "io/UncachedRead.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox {
namespace {

// A NUL would cut the path short at the system call and name another entry.
bool isUsablePath(std::string_view path) { return path.find('\0') == std::string_view::npos; }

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

std::filesystem::path LocalFS::resolve(std::string_view rel) const { return DurableFile::below(root_, rel); }

std::string LocalFS::displayPath(std::string_view dirRel) const { return resolve(dirRel).string(); }

void LocalFS::mkdir(std::string_view rel, std::optional<std::int64_t> sourceMtimeMs) {
    const auto folder = resolve(rel);
    if (!isUsablePath(rel)) throw PosixError(EINVAL, folder.string());
    if (const auto error = DurableFile::makeFolders(folder, *options_.calls))
        throw PosixError(error.value(), folder.string());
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
    if (const auto error = DurableFile::makeFolders(folder, calls)) throw PosixError(error.value(), folder.string());
    const auto temp = folder / DurableFile::workingName();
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
    writeUncommitted(rel, src, size, 0, hasher, shouldCancel, onBytes)();
}

std::function<void()> LocalFS::writeUncommitted(std::string_view rel, const std::filesystem::path& src,
                                                std::int64_t size, std::int64_t, const HasherPtr& hasher,
                                                const CancelCheck& shouldCancel, const ByteCallback& onBytes) {
    auto session = writeSession(rel, src, size, hasher, shouldCancel, onBytes);
    return [session = std::move(session)] {
        try {
            session->commit();
        } catch (...) {
            session->abandon();
            throw;
        }
    };
}

std::shared_ptr<LocalWriteSession> LocalFS::writeSession(std::string_view rel, const std::filesystem::path& src,
                                                         std::int64_t size, const HasherPtr& hasher,
                                                         const CancelCheck& shouldCancel, const ByteCallback& onBytes) {
    const LocalSystemCalls& calls = *options_.calls;
    const auto session = openSession(rel, src);
    int source = -1;
    try {
        const OpenedSource opened = openSourceFile(src, calls);
        source = opened.fd;
        if (options_.sourceReads) options_.sourceReads->record(src.string());
        const bool direct = options_.uncachedSourceReads && UncachedRead::begin(source, calls);
        if (asks(shouldCancel)) throw CopyCancelled();

        const std::int64_t sizeHint = opened.size;
        const std::int64_t chunk = wholeBlocks(ChunkSizing::clamped(chunkBytes_, size));
        CopyPipeline::Reader reader = options_.sourceReader(source, src.string());
        if (direct) reader = UncachedRead::fallingBack(std::move(reader), source, options_.calls);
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
    return DurableFile::writeBelow(root_, rel, bytes, {}, *options_.calls);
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
    if (const auto error = DurableFile::makeFolders(target.parent_path(), calls))
        throw PosixError(error.value(), target.parent_path().string());

    const auto occupant = stat(rel);
    if (occupant && !occupant->isRegular)
        throw SimpleDestError("refusing to move %@ into place: something that is not a regular file already occupies "
                              "that path, and removing it could destroy footage delivered there earlier",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel)});
    const int error = occupant ? (calls.rename(src.c_str(), target.c_str()) == 0 ? 0 : errno)
                               : DurableFile::renameExclusive(src, target, calls);
    if (!error) return;
    throw SimpleDestError(occupant ? "cannot move %@ into place: %@. The source file was not moved and the file "
                                     "already at the destination was left as it was"
                                   : "cannot move %@ into place: %@. The source file was not moved",
                          std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel), moveReason(error)});
}

void LocalFS::fileFlush(int fd, std::string_view label, const LocalSystemCalls& calls) {
    if (const auto failure = DurableFile::flushFile(fd, calls))
        throw SimpleDestError("cannot flush %@ to device (F_FULLFSYNC errno %d, fsync errno %d)",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), failure->full, failure->sync});
}

void LocalFS::folderFlush(const std::filesystem::path& folder, std::string_view label, const LocalSystemCalls& calls) {
    const auto failure = DurableFile::flushFolder(folder, calls);
    if (!failure) return;
    if (failure->openError)
        throw SimpleDestError("cannot open the folder %@ to flush it to the device (errno %d)",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), *failure->openError});
    for (const int error : {failure->flush.full, failure->flush.sync})
        if (DurableFile::isWriteBackError(error))
            throw FolderEntriesLost("the device reported a write error (%@) when the folder %@ was flushed, so its "
                                    "entries may not be on the medium",
                                    std::vector<LocalizedPayload::Arg>{systemText(error), Bidi::isolated(label)});
    throw SimpleDestError("cannot flush the folder %@ to the device (F_FULLFSYNC errno %d, fsync errno %d)",
                          std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), failure->flush.full,
                                                             failure->flush.sync});
}

}  // namespace marlox
