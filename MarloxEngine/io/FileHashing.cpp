#include "io/FileHashing.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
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

DigestResult digest(const Reader& reading, StreamingHasher& into, std::int64_t chunkBytes,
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
    if (failure) return {{}, std::move(failure)};
    return {into.finalizeHex(), std::nullopt};
}

namespace {

// Digests an open descriptor of `file` and closes it.
DigestResult digestOpened(int fd, const std::filesystem::path& file, StreamingHasher& hasher, bool noCache,
                          std::optional<std::int64_t> chunkBytes) {
    if (noCache) UncachedRead::begin(fd, *LocalSystemCalls::real());

    std::int64_t chunk = 0;
    if (chunkBytes) {
        chunk = *chunkBytes;
    } else {
        struct stat attributes {};
        std::optional<std::int64_t> size;
        if (::stat(file.c_str(), &attributes) == 0) size = attributes.st_size;
        chunk = ChunkSizing::readBytes(file.string(), size);
    }
    struct stat st {};
    std::optional<std::int64_t> size;
    if (::fstat(fd, &st) == 0) size = st.st_size;

    DigestResult result = digest(descriptorReader(fd, file.string()), hasher, chunk, size);
    ::close(fd);
    if (result.failure && result.failure->path.empty()) result.failure->path = file.string();
    return result;
}

}  // namespace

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
