#include "io/FileHashing.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fmt/format.h>

#include "io/CopyPipeline.h"
#include "io/UncachedRead.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox::Hashing {
namespace {

// The ring of a digest: two buffers, so the reader stays at most two buffers ahead.
constexpr CopyPipeline::RingShape kRing{2, "Hashing.readAhd"};

std::atomic<int> gLiveReadAheads{0};

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

// A byte source's failure on its way through the pipeline, which speaks in exceptions.
struct ReadFailed {
    ReadError error;
};

}  // namespace

std::string ReadError::description() const {
    const std::string reason = fmt::format("{} (errno {})", code.message(), code.value());
    return path.empty() ? reason : path + ": " + reason;
}

EngineText ReadError::text() const {
    const std::string reason = fmt::format("{} (errno {})", code.message(), code.value());
    return EngineText::verbatim(path.empty() ? reason : Bidi::isolated(path) + ": " + reason);
}

Reader descriptorReader(int fd, std::string path) {
    return [fd, path = std::move(path)](std::span<std::byte> span) -> ReadResult {
        if (!span.data() || span.empty()) return {};
        // One read(2) returns at most this much on Linux anyway.
        const std::size_t length = std::min<std::size_t>(span.size(), 0x7ffff000);
        for (;;) {
            const ssize_t n = ::read(fd, span.data(), length);
            if (n >= 0) return {static_cast<std::int64_t>(n), std::nullopt};
            const int error = errno;
            if (error == EINTR) continue;
            // Reading past the cache needs aligned spans and offsets; a partial fill or a file
            // system that refuses drops back to ordinary reads for the rest.
            if (error == EINVAL && UncachedRead::fallBack(fd, *LocalSystemCalls::real())) continue;
            return ReadResult::failed({errnoCode(error), path});
        }
    };
}

ReadPlan readPlan(std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint) {
    const CopyPipeline::Plan plan = CopyPipeline::plan(chunkBytes, sizeHint);
    return {plan.ring, plan.bufferBytes};
}

namespace {

// Feeds every byte of `reading` to `into`; the failure that stopped it, if any.
std::optional<ReadError> feed(const Reader& reading, StreamingHasher& into, std::int64_t chunkBytes,
                              std::optional<std::int64_t> sizeHint) {
    const CopyPipeline::Reader throwing = [&reading](std::span<std::byte> span) -> std::int64_t {
        ReadResult r;
        try {
            r = reading(span);
        } catch (...) {
            // A byte source that throws is a failed read.
            throw ReadFailed{{errnoCode(EIO), {}}};
        }
        if (r.failure) throw ReadFailed{std::move(*r.failure)};
        return r.count;
    };
    const bool readAhead = readPlan(chunkBytes, sizeHint).readAhead;
    if (readAhead) ++gLiveReadAheads;
    std::optional<ReadError> failure;
    try {
        CopyPipeline::stream(
            throwing, chunkBytes, sizeHint, [&into](std::span<const std::byte> bytes) { into.update(bytes); }, kRing);
    } catch (const ReadFailed& failed) {
        failure = failed.error;
    } catch (const std::system_error& error) {  // a bad byte count (EIO), or no reader thread
        failure = ReadError{error.code(), {}};
    } catch (const std::bad_alloc&) { failure = ReadError{errnoCode(ENOMEM), {}}; }
    if (readAhead) --gLiveReadAheads;
    return failure;
}

// How far hashing from the page cache got: to the end of the file, or to the first byte the
// cache does not hold (or not past the start, where the file system cannot tell), or to a
// read failure.
struct CachedStretch {
    bool atEnd = false;
    std::int64_t bytes = 0;
    std::optional<ReadError> failure;
};

// Hashes the file from its offset in pieces of at most `pieceBytes` on this thread, for as long
// as each read is answered from the page cache without waiting for the medium. The offset is
// left where the stretch ended.
CachedStretch hashWhileCached(int fd, const std::string& path, StreamingHasher& hasher, std::int64_t pieceBytes) {
    CachedStretch stretch;
    try {
        const CopyPipeline::Buffer buffer(static_cast<std::size_t>(pieceBytes));
        for (;;) {
            iovec span{buffer.data(), buffer.size()};
            const ssize_t n = ::preadv2(fd, &span, 1, -1, RWF_NOWAIT);
            if (n > 0) {
                hasher.update(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(n)));
                stretch.bytes += n;
                continue;
            }
            if (n == 0) {
                stretch.atEnd = true;
                return stretch;
            }
            const int error = errno;
            if (error == EINTR) continue;
            // EAGAIN: the next bytes must come from the medium. The others: this kernel or file
            // system cannot be asked that way, and ordinary reads take over.
            if (error == EAGAIN || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS) return stretch;
            stretch.failure = ReadError{errnoCode(error), path};
            return stretch;
        }
    } catch (const std::bad_alloc&) { stretch.failure = ReadError{errnoCode(ENOMEM), path}; }
    return stretch;
}

// Digests an open descriptor of `file` and closes it. A hasher that outruns reads from the page
// cache gets a regular file in small pieces on the calling thread for as long as the cache holds
// it (with `noCache`, never). Everything else is read in the medium's chunks through the
// read-ahead thread: from the medium the device bounds the reads, and a slower hasher gains more
// from reading on another thread than from small pieces.
DigestResult digestOpened(int fd, const std::filesystem::path& file, StreamingHasher& hasher, bool noCache,
                          std::optional<std::int64_t> chunkBytes) {
    struct stat st {};
    const bool examined = ::fstat(fd, &st) == 0;
    std::optional<std::int64_t> size;
    if (examined) size = st.st_size;
    const std::string path = file.string();
    // Taken only once a read has to wait for the medium: it may look at the mount table.
    const auto mediumChunk = [&] { return chunkBytes ? *chunkBytes : ChunkSizing::readBytes(path, size); };

    std::optional<ReadError> failure;
    if (noCache) {
        UncachedRead::begin(fd, *LocalSystemCalls::real());
        failure = feed(descriptorReader(fd, path), hasher, mediumChunk(), size);
    } else {
        CachedStretch cached;
        if (examined && S_ISREG(st.st_mode) && hasher.outrunsCachedReads()) {
            const std::int64_t piece =
                std::clamp<std::int64_t>(chunkBytes.value_or(ChunkSizing::cachedBytes), 1, ChunkSizing::cachedBytes);
            // A small file needs no more than its own size (and one more read to see its end).
            cached = hashWhileCached(fd, path, hasher, std::clamp<std::int64_t>(*size, 1, piece));
        }
        failure = std::move(cached.failure);
        if (!failure && !cached.atEnd) {
            std::optional<std::int64_t> rest;
            if (size) rest = std::max<std::int64_t>(*size - cached.bytes, 0);
            failure = feed(descriptorReader(fd, path), hasher, mediumChunk(), rest);
        }
    }
    ::close(fd);
    if (failure) {
        if (failure->path.empty()) failure->path = path;
        return {{}, std::move(failure)};
    }
    return {hasher.finalizeHex(), std::nullopt};
}

}  // namespace

DigestResult digest(const Reader& reading, StreamingHasher& into, std::int64_t chunkBytes,
                    std::optional<std::int64_t> sizeHint) {
    if (auto failure = feed(reading, into, chunkBytes, sizeHint)) return {{}, std::move(failure)};
    return {into.finalizeHex(), std::nullopt};
}

DigestResult digestFile(const std::filesystem::path& file, StreamingHasher& hasher, bool noCache,
                        std::optional<std::int64_t> chunkBytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, ReadError{errnoCode(errno), file.string()}};
    return digestOpened(fd, file, hasher, noCache, chunkBytes);
}

DigestResult digestRegularFile(const std::filesystem::path& file, ChecksumKind kind, bool noCache,
                               std::optional<std::int64_t> chunkBytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {{}, ReadError{errnoCode(errno), file.string()}};
    struct stat info {};
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        const int error = examined ? EINVAL : errno;
        ::close(fd);
        return {{}, ReadError{errnoCode(error), file.string()}};
    }
    // Only opening had to be non-blocking; reads of a regular file never wait on it anyway.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return digestOpened(fd, file, *makeHasher(kind), noCache, chunkBytes);
}

DigestResult hashFile(const std::filesystem::path& file, HashAlgorithm algo, bool noCache,
                      std::optional<std::int64_t> chunkBytes) {
    return digestFile(file, *makeHasher(ChecksumKind(algo)), noCache, chunkBytes);
}

DigestResult digestFile(const std::filesystem::path& file, ChecksumKind kind, bool noCache,
                        std::optional<std::int64_t> chunkBytes) {
    return digestFile(file, *makeHasher(kind), noCache, chunkBytes);
}

DigestResult sha256File(const std::filesystem::path& file, bool noCache, std::optional<std::int64_t> chunkBytes) {
    SHA256Hasher hasher;
    return digestFile(file, hasher, noCache, chunkBytes);
}

int liveReadAheads() { return gLiveReadAheads.load(); }

}  // namespace marlox::Hashing
