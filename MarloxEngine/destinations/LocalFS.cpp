#include "destinations/LocalFS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <unistd.h>
#include <fmt/format.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "base/ConcurrentPerform.h"
#include "base/PathText.h"
#include "destinations/LocalWriteSession.h"
#include "io/DurableFile.h"
#include "io/FileHashing.h"
#include "io/SourceFile.h"
#include "io/UncachedRead.h"
#include "io/WorkingLeftovers.h"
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


// Reads past the page cache take whole blocks: a chunk cut to an odd file size would send the
// whole file through the cache. Rounding up keeps a file that fit one chunk in one chunk.
std::int64_t wholeBlocks(std::int64_t chunk) {
    constexpr auto block = static_cast<std::int64_t>(LocalWriteSession::directAlignment);
    return std::max<std::int64_t>(block, (chunk + block - 1) / block * block);
}

// The files of a batch flushed at once where the file system is flushed file by file.
constexpr std::size_t parallelFlushes = 8;

// Whether the file system of `fd` is one whose syncfs writes back every dirty file, commits it
// with a flush of the device's cache and answers the write-back errors met since the descriptor
// was opened. FUSE and network file systems may do less, so they are flushed file by file.
bool syncsWholeFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
    }
}

// Names the calls that failed, with what each answered.
SimpleDestError flushError(std::string_view label, const DurableFile::FlushFailure& failure) {
    if (failure.dataSync)
        return SimpleDestError("cannot flush %@ to device (fsync errno %d, fdatasync errno %d)",
                               std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), failure.sync, *failure.dataSync});
    return SimpleDestError("cannot flush %@ to device (fsync errno %d)",
                           std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), failure.sync});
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
    // A nameless file is named through its entry below /proc.
    namelessFiles_ = std::make_shared<std::atomic<bool>>(::access("/proc/self/fd", X_OK) == 0);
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

std::shared_ptr<LocalWriteSession> LocalFS::openSession(std::string_view rel, const std::filesystem::path& src,
                                                        bool staged) {
    const LocalSystemCalls& calls = *options_.calls;
    const auto dest = resolve(rel);
    const auto folder = dest.parent_path();
    if (!isUsablePath(rel)) throw PosixError(EINVAL, dest.string());
    struct stat occupant {};
    const bool replacesOccupant = calls.lstat(dest.c_str(), &occupant) == 0;
    // A file of a batch is made without a name where the volume allows it, so that making it
    // does not hold its folder (others of the batch are named there meanwhile) and a crash leaves
    // nothing of it behind; it gets its name at its commit, refused if the name was taken. Only
    // with nothing to carry but bytes and times: attributes are carried by name.
    const bool nameless = staged && !replacesOccupant && namelessFiles_->load(std::memory_order_relaxed) &&
                          !(options_.preserveExtendedAttributes && Xattr::carriesAny(src.string(), calls.attributes));
    const auto temp = nameless ? std::filesystem::path() : folder / DurableFile::workingName();

    // The folder is there nearly always; it is looked for only when the file cannot be made.
    const auto create = [&] {
        if (!nameless) return calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int fd = calls.open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // Not on this volume (FAT, exFAT, many network and FUSE volumes): named from now on.
            namelessFiles_->store(false, std::memory_order_relaxed);
            errno = EOPNOTSUPP;
        }
        return fd;
    };
    int fd = create();
    if (fd < 0 && errno == EOPNOTSUPP && nameless) return openSession(rel, src, staged);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        if (const auto error = DurableFile::makeFolders(folder, calls)) throw PosixError(error.value(), folder.string());
        fd = create();
    }
    if (fd < 0)
        throw SimpleDestError("cannot create the in-flight file for %@: %@",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(rel), systemText(errno)});
    return std::make_shared<LocalWriteSession>(LocalWriteSession::Opened{
        std::string(rel), src, dest, temp, fd, options_.preserveExtendedAttributes, options_.xattrWarnings,
        replacesOccupant, options_.uncachedWrites, !staged, options_.calls});
}

std::shared_ptr<DestinationWriteSession> LocalFS::openWrite(std::string_view rel, const std::filesystem::path& src,
                                                            std::int64_t, std::int64_t) {
    return openSession(rel, src, false);
}

std::shared_ptr<DestinationWriteSession> LocalFS::openStagedWrite(std::string_view rel,
                                                                  const std::filesystem::path& src, std::int64_t,
                                                                  std::int64_t) {
    return openSession(rel, src, true);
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

std::shared_ptr<DestinationWriteSession> LocalFS::writeStaged(std::string_view rel, const std::filesystem::path& src,
                                                              std::int64_t size, std::int64_t, const HasherPtr& hasher,
                                                              const CancelCheck& shouldCancel,
                                                              const ByteCallback& onBytes) {
    return writeSession(rel, src, size, hasher, shouldCancel, onBytes, true);
}

std::vector<std::exception_ptr> LocalFS::commitBatch(
    std::span<const std::shared_ptr<DestinationWriteSession>> sessions) {
    std::vector<std::exception_ptr> outcomes(sessions.size());
    std::vector<LocalWriteSession*> files(sessions.size(), nullptr);
    const auto fail = [&](std::size_t i) {
        outcomes[i] = std::current_exception();
        if (files[i]) files[i]->abandon();
    };
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        try {
            files[i] = dynamic_cast<LocalWriteSession*>(sessions[i].get());
            if (!files[i]) throw SimpleDestError("the file was not written by this destination", {});
            files[i]->finish();
        } catch (...) {
            fail(i);
        }
    }
    // Every byte durable before the first rename.
    flushBatch(files, outcomes);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (outcomes[i]) continue;
        try {
            files[i]->publish();
        } catch (...) {
            fail(i);
        }
    }
    return outcomes;
}

void LocalFS::flushBatch(const std::vector<LocalWriteSession*>& files, std::vector<std::exception_ptr>& outcomes) const {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!outcomes[i]) open.push_back(i);
    if (open.empty()) return;

    // The batch's files were opened in order, so errors since the first one opened cover them all.
    const int oldest = files[open.front()]->descriptor();
    if (options_.calls->syncfs && syncsWholeFileSystem(oldest)) {
        if (options_.calls->syncfs(oldest) == 0) return;
        const int error = errno;
        for (const std::size_t i : open) {
            outcomes[i] = std::make_exception_ptr(SimpleDestError(
                "cannot flush %@ to device (syncfs errno %d)",
                std::vector<LocalizedPayload::Arg>{Bidi::isolated(files[i]->rel()), error}));
            files[i]->abandon();
        }
        return;
    }
    const std::size_t jobs = std::min(open.size(), parallelFlushes);
    ConcurrentPerform::perform(jobs, [&](std::size_t job) {
        for (std::size_t k = job; k < open.size(); k += jobs) {
            const std::size_t i = open[k];
            try {
                files[i]->flush();
            } catch (...) {
                outcomes[i] = std::current_exception();
                files[i]->abandon();
            }
        }
    });
}

std::shared_ptr<LocalWriteSession> LocalFS::writeSession(std::string_view rel, const std::filesystem::path& src,
                                                         std::int64_t size, const HasherPtr& hasher,
                                                         const CancelCheck& shouldCancel, const ByteCallback& onBytes) {
    return writeSession(rel, src, size, hasher, shouldCancel, onBytes, false);
}

std::shared_ptr<LocalWriteSession> LocalFS::writeSession(std::string_view rel, const std::filesystem::path& src,
                                                         std::int64_t size, const HasherPtr& hasher,
                                                         const CancelCheck& shouldCancel, const ByteCallback& onBytes,
                                                         bool staged) {
    const LocalSystemCalls& calls = *options_.calls;
    const auto session = openSession(rel, src, staged);
    int source = -1;
    try {
        const OpenedSource opened = openSourceFile(src, calls);
        source = opened.fd;
        if (options_.sourceReads) options_.sourceReads->record(src.string());
        const bool direct = options_.uncachedSourceReads && UncachedRead::begin(source, calls);
        if (cancelAsked(shouldCancel)) throw CopyCancelled();

        const std::int64_t sizeHint = opened.size;
        const std::int64_t chunk = wholeBlocks(ChunkSizing::clamped(chunkBytes_, size));
        CopyPipeline::Reader reader = options_.sourceReader(source, src.string());
        if (direct) reader = UncachedRead::fallingBack(std::move(reader), source, options_.calls);
        std::vector<HasherPtr> hashers;
        if (hasher) hashers.push_back(hasher);
        const CopyPipeline::Writer write = [&session](std::span<const std::byte> bytes) { session->write(bytes); };

        CopyPipeline::stream(reader, chunk, sizeHint, [&](std::span<const std::byte> bytes) {
            if (cancelAsked(shouldCancel)) throw CopyCancelled();
            CopyPipeline::hashAndWrite(bytes, hashers, write);
            if (onBytes) onBytes(static_cast<std::int64_t>(bytes.size()));
            if (cancelAsked(shouldCancel)) throw CopyCancelled();
        });
        if (cancelAsked(shouldCancel)) throw CopyCancelled();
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
    return readBackChunkFor(status ? std::optional<std::int64_t>(status->size) : std::nullopt);
}

std::int64_t LocalFS::readBackChunkFor(std::optional<std::int64_t> size) const {
    return wholeBlocks(size ? ChunkSizing::clamped(readChunkBytes_, *size) : readChunkBytes_);
}

std::string LocalFS::readBackHash(std::string_view rel, HashAlgorithm algo) {
    const auto file = resolve(rel);
    if (std::optional<std::string> digest = readBackDirect(file, algo)) return std::move(*digest);
    const auto result = Hashing::hashFile(file, algo, true, readBackChunkBytes(rel));
    if (result.failure) throw PosixError(result.failure->code.value(), file.string());
    return result.digest;
}

std::optional<std::string> LocalFS::readBackDirect(const std::filesystem::path& file, HashAlgorithm algo) {
    if (!isUsablePath(file.native())) throw PosixError(EINVAL, file.string());
    const int fd = ::open(file.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EINVAL) return std::nullopt;
        throw PosixError(errno, file.string());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw PosixError(error, file.string());
    }
    // A volume that opens past the cache but will not read so is read the other way, from the
    // start: falling back in the middle could answer cached pages.
    // A read past the cache stops short only at the end, and a further one there would start off
    // the block boundary, so the size the file had when opened ends the reading.
    const std::int64_t size = info.st_size;
    std::atomic<bool> refused{false};
    std::int64_t offset = 0;
    const Hashing::Reader direct = [&](std::span<std::byte> span) -> Hashing::ReadResult {
        if (offset >= size) return {};
        for (;;) {
            const ssize_t n = ::read(fd, span.data(), span.size());
            if (n >= 0) {
                offset += n;
                return {static_cast<std::int64_t>(n), std::nullopt};
            }
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EINVAL) refused = true;
            return Hashing::ReadResult::failed({std::error_code(error, std::generic_category()), file.string()});
        }
    };
    const HasherPtr hasher = Hashing::makeHasher(algo);
    const auto result = Hashing::digest(direct, *hasher, readBackChunkFor(size), size);
    // The read wrote back any dirty page before it met the medium; none is left behind in memory.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (refused) return std::nullopt;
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

void LocalFS::removeWorkingLeftovers(std::string_view dirRel, Moment changedBefore) {
    WorkingLeftovers::remove(root_, dirRel, changedBefore);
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

std::optional<std::string> LocalFS::setAsideUnproven(std::string_view rel) {
    const LocalSystemCalls& calls = *options_.calls;
    struct stat info {};
    if (!isUsablePath(rel) || calls.lstat(resolve(rel).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = std::string(rel) + ".unproven" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const int error = DurableFile::renameExclusive(resolve(rel), resolve(aside), calls);
        if (error == 0) {
            const std::string folder = PathText::folderOf(aside);
            try {
                syncDirectory(folder);
            } catch (...) {
                // The rename stands either way; a folder that lost it shows the old name again,
                // which no list vouches for.
            }
            return aside;
        }
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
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
    if (const auto failure = DurableFile::flushFile(fd, calls)) throw flushError(label, *failure);
}

void LocalFS::folderFlush(const std::filesystem::path& folder, std::string_view label, const LocalSystemCalls& calls) {
    const auto failure = DurableFile::flushFolder(folder, calls);
    if (!failure) return;
    if (failure->openError)
        throw SimpleDestError("cannot open the folder %@ to flush it to the device (errno %d)",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), *failure->openError});
    for (const int error : {failure->flush.sync, failure->flush.dataSync.value_or(0)})
        if (DurableFile::isWriteBackError(error))
            throw FolderEntriesLost("the device reported a write error (%@) when the folder %@ was flushed, so its "
                                    "entries may not be on the medium",
                                    std::vector<LocalizedPayload::Arg>{systemText(error), Bidi::isolated(label)});
    const auto& flush = failure->flush;
    if (flush.dataSync)
        throw SimpleDestError("cannot flush the folder %@ to the device (fsync errno %d, fdatasync errno %d)",
                              std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), flush.sync, *flush.dataSync});
    throw SimpleDestError("cannot flush the folder %@ to the device (fsync errno %d)",
                          std::vector<LocalizedPayload::Arg>{Bidi::isolated(label), flush.sync});
}

}  // namespace marlox
