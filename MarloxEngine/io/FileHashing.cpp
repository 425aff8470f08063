#include "io/FileHashing.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "io/UncachedRead.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox::Hashing {
namespace {

constexpr std::int64_t kAlignment = 16'384;  // buffer alignment and small-buffer granule
constexpr const char* kThreadName = "Hashing.readAhd";

std::atomic<int> gLiveReadAheads{0};

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

std::int64_t roundUp(std::int64_t n, std::int64_t granule) { return (n + granule - 1) / granule * granule; }

std::span<const std::byte> bytesOf(const std::byte* data, std::int64_t count) {
    return {data, static_cast<std::size_t>(count)};
}

// Released buffers kept for the next digest, up to kRetainedBytes in all. New memory costs a
// page fault per page on first touch, which for 16 MiB of buffers can take longer than hashing
// a large cached file; hashing folder after folder reuses the same few blocks instead.
// Guarded by its lock, which is never held across anything but the list operations.
class BufferPool {
public:
    static constexpr std::int64_t kRetainedBytes = 32 * 1'048'576;

    // A block of at least `bytes`, aligned to 16 KiB; null when memory is exhausted.
    std::pair<std::byte*, std::int64_t> acquire(std::int64_t bytes) {
        const std::int64_t size = roundUp(bytes, kAlignment);
        {
            const std::lock_guard lock(mutex_);
            // The smallest kept block that fits and is not wastefully large.
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->second >= size && it->second <= 2 * size && (best == kept_.end() || it->second < best->second))
                    best = it;
            if (best != kept_.end()) {
                const auto block = *best;
                kept_.erase(best);
                keptBytes_ -= block.second;
                return block;
            }
        }
        return {static_cast<std::byte*>(std::aligned_alloc(kAlignment, static_cast<std::size_t>(size))), size};
    }

    void release(std::byte* data, std::int64_t size) {
        if (!data) return;
        {
            const std::lock_guard lock(mutex_);
            if (keptBytes_ + size <= kRetainedBytes) {
                kept_.emplace_back(data, size);
                keptBytes_ += size;
                return;
            }
        }
        std::free(data);
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::byte*, std::int64_t>> kept_;
    std::int64_t keptBytes_ = 0;
};

BufferPool& bufferPool() {
    static BufferPool* pool = new BufferPool;  // lives to the end of the process, like the memory it keeps
    return *pool;
}

// A block aligned to 16 KiB (so it also suits O_DIRECT reads), returned to the pool when done;
// empty when allocation fails.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::int64_t bytes) {
        std::tie(data_, size_) = bufferPool().acquire(bytes);
    }
    ~AlignedBuffer() { bufferPool().release(data_, size_); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    std::byte* data() const { return data_; }

private:
    std::byte* data_ = nullptr;
    std::int64_t size_ = 0;
};

// What one buffer received: bytes placed, whether the input ended before the buffer was full,
// or the failure that stopped the fill.
struct Slot {
    std::int64_t count = 0;
    bool atEnd = false;
    std::optional<ReadError> failure;
};

Slot fill(const Reader& read, std::byte* buffer, std::int64_t length) {
    std::int64_t placed = 0;
    while (placed < length) {
        ReadResult r;
        try {
            r = read(std::span(buffer + placed, static_cast<std::size_t>(length - placed)));
        } catch (...) {
            // A byte source that throws is a failed read; nothing escapes the reader thread.
            r = ReadResult::failed({errnoCode(EIO), {}});
        }
        if (r.failure) return {0, false, std::move(r.failure)};
        if (r.count == 0) break;
        if (r.count < 0 || r.count > length - placed) return {0, false, ReadError{errnoCode(EIO), {}}};
        placed += r.count;
    }
    return {placed, placed < length, std::nullopt};
}

// Two buffers and a reader thread that stays at most two buffers ahead of the hashing thread.
// The semaphores order every access to buffers and slots: the reader writes buffer i and slot i
// only after taking `free_`, the hashing thread reads them only after taking `filled_`.
class ReadAhead {
public:
    ReadAhead(const Reader& read, std::int64_t capacity)
        : read_(read), capacity_(capacity), buffers_{AlignedBuffer(capacity), AlignedBuffer(capacity)} {
        ++gLiveReadAheads;
        free_.release(2);
    }
    ~ReadAhead() {
        if (thread_.joinable()) thread_.join();
        --gLiveReadAheads;
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::optional<ReadError> run(StreamingHasher& hasher) {
        if (!buffers_[0].data() || !buffers_[1].data()) return ReadError{errnoCode(ENOMEM), {}};
        try {
            // A new thread inherits the caller's scheduling policy, nice value and I/O priority.
            thread_ = std::thread([this] { readLoop(); });
        } catch (const std::system_error& e) {
            return ReadError{e.code(), {}};
        }
        filled_.acquire();
        int i = 0;
        while (!slots_[i].failure) {
            if (slots_[i].count > 0)
                hasher.update(bytesOf(buffers_[i].data(), slots_[i].count));
            const bool atEnd = slots_[i].atEnd;
            free_.release();
            if (atEnd) break;
            filled_.acquire();
            i ^= 1;
        }
        thread_.join();  // the reader has finished with the buffers
        return slots_[i].failure;
    }

private:
    void readLoop() {
        ::pthread_setname_np(::pthread_self(), kThreadName);
        free_.acquire();
        for (int i = 0;; i ^= 1) {
            slots_[i] = fill(read_, buffers_[i].data(), capacity_);
            const bool last = slots_[i].failure || slots_[i].atEnd;
            filled_.release();
            if (last) return;
            free_.acquire();
        }
    }

    const Reader& read_;
    const std::int64_t capacity_;
    AlignedBuffer buffers_[2];
    Slot slots_[2];
    std::counting_semaphore<> free_{0};
    std::counting_semaphore<> filled_{0};
    std::thread thread_;
};

std::optional<ReadError> readSingleBuffer(const Reader& read, StreamingHasher& hasher, std::int64_t bytes) {
    const AlignedBuffer buffer(bytes);
    if (!buffer.data()) return ReadError{errnoCode(ENOMEM), {}};
    for (;;) {
        Slot slot = fill(read, buffer.data(), bytes);
        if (slot.failure) return std::move(slot.failure);
        if (slot.count > 0) hasher.update(bytesOf(buffer.data(), slot.count));
        if (slot.atEnd) return std::nullopt;
    }
}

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
    const std::int64_t chunk = std::max<std::int64_t>(chunkBytes, 1);
    if (!sizeHint || *sizeHint > chunk) return {true, chunk};
    if (*sizeHint > 0) return {false, std::min(roundUp(*sizeHint, kAlignment), chunk)};
    return {false, std::min(chunk, kAlignment)};
}

DigestResult digest(const Reader& reading, StreamingHasher& into, std::int64_t chunkBytes,
                    std::optional<std::int64_t> sizeHint) {
    const ReadPlan plan = readPlan(chunkBytes, sizeHint);
    std::optional<ReadError> failure;
    if (plan.readAhead) {
        ReadAhead readAhead(reading, plan.bufferBytes);
        failure = readAhead.run(into);
    } else {
        failure = readSingleBuffer(reading, into, plan.bufferBytes);
    }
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
