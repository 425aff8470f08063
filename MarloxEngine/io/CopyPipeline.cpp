#include "io/CopyPipeline.h"

#include "base/ConcurrentPerform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace marlox {

PosixError::PosixError(int code, std::string path)
    : std::system_error(path.empty() ? std::system_error(code, std::generic_category())
                                     : std::system_error(code, std::generic_category(), path)),
      path_(std::move(path)) {}

namespace CopyPipeline {
namespace {

struct Accounting {
    std::atomic<std::int64_t> readers{0};
    std::atomic<std::int64_t> bufferBytes{0};
};

Accounting& accounting() {
    static Accounting shared;
    return shared;
}

std::int64_t roundUp(std::int64_t n, std::int64_t granule) { return (n + granule - 1) / granule * granule; }

// Released buffers kept for the next read, up to retainedBytes in all. New memory costs a page
// fault per page on first touch, which for 16 MiB of buffers can take longer than hashing a
// large cached file; reading file after file reuses the same few blocks instead.
// Guarded by its lock, which is never held across anything but the list operations.
class BufferPool {
public:
    static constexpr std::int64_t retainedBytes = 32 * 1'048'576;

    // A block of at least `bytes`, on the buffer boundary; null when memory is exhausted.
    std::pair<std::byte*, std::int64_t> acquire(std::int64_t bytes) {
        const std::int64_t size = roundUp(bytes, static_cast<std::int64_t>(bufferAlignment));
        if (ownBlock.data && ownBlock.size >= size && ownBlock.size <= 2 * size)
            return {std::exchange(ownBlock.data, nullptr), ownBlock.size};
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
        return {static_cast<std::byte*>(std::aligned_alloc(bufferAlignment, static_cast<std::size_t>(size))), size};
    }

    void release(std::byte* data, std::int64_t size) {
        if (size <= ownBlockBytes && !ownBlock.data) {
            ownBlock.data = data;
            ownBlock.size = size;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            if (keptBytes_ + size <= retainedBytes) {
                kept_.emplace_back(data, size);
                keptBytes_ += size;
                return;
            }
        }
        std::free(data);
    }

private:
    // Each thread keeps its last small block outside the list: small files are read by several
    // threads at once, a file after another, and would otherwise meet at the lock for each.
    static constexpr std::int64_t ownBlockBytes = 1 << 20;
    struct OwnBlock {
        std::byte* data = nullptr;
        std::int64_t size = 0;
        ~OwnBlock() { std::free(data); }
    };
    static thread_local OwnBlock ownBlock;

    std::mutex mutex_;
    std::vector<std::pair<std::byte*, std::int64_t>> kept_;
    std::int64_t keptBytes_ = 0;
};

thread_local BufferPool::OwnBlock BufferPool::ownBlock;

BufferPool& bufferPool() {
    static BufferPool* pool = new BufferPool;  // lives to the end of the process, like the memory it keeps
    return *pool;
}

struct Filled {
    std::int64_t count = 0;
    bool atEnd = false;  // the reader reported end of file before the buffer was full
};

// Reads until the buffer is full or the reader reports end of file.
Filled fill(const Reader& read, std::byte* buffer, std::int64_t size) {
    std::int64_t total = 0;
    while (total < size) {
        const std::int64_t r = read(std::span(buffer + total, static_cast<std::size_t>(size - total)));
        if (r == 0) break;
        if (r < 0 || r > size - total) throw PosixError(EIO, {});
        total += r;
    }
    return {total, total < size};
}

std::span<const std::byte> bytes(const Buffer& buffer, std::int64_t count) {
    return {buffer.data(), static_cast<std::size_t>(count)};
}

void singleBuffer(const Reader& reading, std::int64_t size, const Consumer& consume) {
    const Buffer buffer(static_cast<std::size_t>(size));
    // A file that grew past its hint is still read to its end, one buffer at a time.
    for (;;) {
        const Filled f = fill(reading, buffer.data(), size);
        if (f.count > 0) consume(bytes(buffer, f.count));
        if (f.atEnd) return;
    }
}

// Shared by the calling thread and its reader thread. Slots and buffers change hands through
// the two semaphores alone: slot i is written before `filled` is signalled and read after it is
// acquired; buffer i goes back to the reader through `free` only after it was consumed.
struct Ring {
    struct Slot {
        std::int64_t count = 0;
        bool atEnd = false;
        std::exception_ptr failure;
    };

    Ring(const Reader& read, std::int64_t capacity, const RingShape& shape)
        : read(read), capacity(capacity), shape(shape), slots(static_cast<std::size_t>(std::max(shape.buffers, 1))) {}

    const Reader& read;
    std::int64_t capacity;
    const RingShape shape;
    std::vector<Buffer> buffers;
    std::vector<Slot> slots;
    std::counting_semaphore<> free{0};
    std::counting_semaphore<> filled{0};
    std::mutex stopLock;
    bool stopping = false;  // guarded by stopLock

    bool shouldStop() {
        std::lock_guard lock(stopLock);
        return stopping;
    }
};

void readerLoop(Ring& ring) {
    // Scheduling policy and nice value come from the thread that started this one.
    ::pthread_setname_np(::pthread_self(), ring.shape.threadName);
    for (std::size_t index = 0;; index = (index + 1) % ring.slots.size()) {
        ring.free.acquire();
        if (ring.shouldStop()) break;
        Ring::Slot slot;
        try {
            const Filled f = fill(ring.read, ring.buffers[index].data(), ring.capacity);
            slot.count = f.count;
            slot.atEnd = f.atEnd;
        } catch (...) {
            slot.failure = std::current_exception();
        }
        const bool last = slot.failure || slot.atEnd;
        ring.slots[index] = std::move(slot);
        ring.filled.release();
        if (last) break;
    }
    --accounting().readers;
}

void ringOfBuffers(const Reader& reading, std::int64_t capacity, const Consumer& consume, const RingShape& shape) {
    Ring ring(reading, capacity, shape);
    ring.buffers.reserve(ring.slots.size());
    for (std::size_t i = 0; i < ring.slots.size(); ++i) ring.buffers.emplace_back(static_cast<std::size_t>(capacity));
    ring.free.release(static_cast<std::ptrdiff_t>(ring.slots.size()));

    ++accounting().readers;
    std::thread reader;
    try {
        reader = std::thread(readerLoop, std::ref(ring));
    } catch (...) {
        --accounting().readers;
        throw;
    }

    std::exception_ptr error;
    try {
        for (std::size_t index = 0;; index = (index + 1) % ring.slots.size()) {
            ring.filled.acquire();
            const Ring::Slot& slot = ring.slots[index];
            if (slot.failure) {
                error = slot.failure;
                break;
            }
            if (slot.count > 0) consume(bytes(ring.buffers[index], slot.count));
            if (slot.atEnd) break;
            ring.free.release();
        }
    } catch (...) {
        error = std::current_exception();
    }

    // Wakes a reader waiting for a buffer; one still inside a read finishes it first, so the
    // buffers are freed only after the thread is gone.
    {
        std::lock_guard lock(ring.stopLock);
        ring.stopping = true;
    }
    ring.free.release();
    reader.join();
    ring.buffers.clear();
    if (error) std::rethrow_exception(error);
}

}  // namespace

Buffer::Buffer(std::size_t size) : size_(size) {
    std::tie(data_, blockBytes_) = bufferPool().acquire(static_cast<std::int64_t>(size));
    if (!data_) throw std::bad_alloc();
    accounting().bufferBytes += static_cast<std::int64_t>(size_);
}

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      blockBytes_(std::exchange(other.blockBytes_, 0)) {}

Buffer::~Buffer() {
    if (!data_) return;
    bufferPool().release(data_, blockBytes_);
    accounting().bufferBytes -= static_cast<std::int64_t>(size_);
}

Reader standardReader(int fd, std::string path) {
    return [fd, path = std::move(path)](std::span<std::byte> range) -> std::int64_t {
        if (range.empty() || !range.data()) return 0;
        for (;;) {
            const ssize_t n = ::read(fd, range.data(), range.size());
            if (n >= 0) return n;
            if (errno != EINTR) throw PosixError(errno, path);
        }
    };
}

std::int64_t liveReaders() { return accounting().readers.load(); }

std::int64_t liveBufferBytes() { return accounting().bufferBytes.load(); }

Plan plan(std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint) {
    const std::int64_t chunk = std::max<std::int64_t>(chunkBytes, 1);
    constexpr auto alignment = static_cast<std::int64_t>(bufferAlignment);
    if (!sizeHint || *sizeHint > chunk) return {true, chunk};
    if (*sizeHint <= 0) return {false, std::min(chunk, alignment)};
    // A hint this close to the limit is never rounded (and is larger than any chunk anyway).
    const std::int64_t rounded = *sizeHint > INT64_MAX - (alignment - 1) ? *sizeHint : roundUp(*sizeHint, alignment);
    return {false, std::min(rounded, chunk)};
}

void stream(const Reader& reading, std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint,
            const Consumer& consume, const RingShape& shape) {
    const Plan how = plan(chunkBytes, sizeHint);
    if (how.ring)
        ringOfBuffers(reading, how.bufferBytes, consume, shape);
    else
        singleBuffer(reading, how.bufferBytes, consume);
}

void hashAndWrite(std::span<const std::byte> chunk, std::span<const HasherPtr> hashers, const Writer& write) {
    auto hashAll = [&] {
        for (const auto& h : hashers)
            if (h) h->update(chunk);
    };
    if (std::none_of(hashers.begin(), hashers.end(), [](const HasherPtr& h) { return h != nullptr; })) {
        write(chunk);
        return;
    }
    // Below the threshold a hand-over to another thread costs more than it saves.
    if (!chunk.data() || chunk.size() < parallelThreshold) {
        hashAll();
        write(chunk);
        return;
    }
    // The write on this thread, the hash on a worker; a write failure is the one reported first.
    ConcurrentPerform::perform(2, [&](std::size_t job) { job == 0 ? write(chunk) : hashAll(); });
}

}  // namespace CopyPipeline
}  // namespace marlox
