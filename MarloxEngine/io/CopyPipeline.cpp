#include "io/CopyPipeline.h"

#include "base/ConcurrentPerform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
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

// One pipeline buffer, counted in the process-wide account for as long as it exists.
class Buffer {
public:
    explicit Buffer(std::size_t size)
        : data_(static_cast<std::byte*>(::operator new(size, std::align_val_t{bufferAlignment}))), size_(size) {
        accounting().bufferBytes += static_cast<std::int64_t>(size_);
    }
    Buffer(Buffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer& operator=(Buffer&&) = delete;
    ~Buffer() {
        if (!data_) return;
        ::operator delete(data_, std::align_val_t{bufferAlignment});
        accounting().bufferBytes -= static_cast<std::int64_t>(size_);
    }

    std::byte* data() const { return data_; }

private:
    std::byte* data_;
    std::size_t size_;
};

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

void singleBuffer(const Reader& reading, std::int64_t chunk, std::int64_t sizeHint, const Consumer& consume) {
    constexpr auto alignment = static_cast<std::int64_t>(bufferAlignment);
    std::int64_t size = std::min(chunk, alignment);
    if (sizeHint > 0) {
        const std::int64_t rounded =
            sizeHint > INT64_MAX - (alignment - 1) ? sizeHint : (sizeHint + alignment - 1) / alignment * alignment;
        size = std::min(rounded, chunk);
    }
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

    Ring(const Reader& read, std::int64_t capacity) : read(read), capacity(capacity) {}

    const Reader& read;
    std::int64_t capacity;
    std::vector<Buffer> buffers;
    std::array<Slot, ringSize> slots;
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
    ::pthread_setname_np(::pthread_self(), readerThreadName);
    for (std::size_t index = 0;; index = (index + 1) % ringSize) {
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

void ringOfBuffers(const Reader& reading, std::int64_t capacity, const Consumer& consume) {
    Ring ring(reading, capacity);
    ring.buffers.reserve(ringSize);
    for (int i = 0; i < ringSize; ++i) ring.buffers.emplace_back(static_cast<std::size_t>(capacity));
    ring.free.release(ringSize);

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
        for (std::size_t index = 0;; index = (index + 1) % ringSize) {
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

void stream(const Reader& reading, std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint,
            const Consumer& consume) {
    const std::int64_t chunk = std::max<std::int64_t>(chunkBytes, 1);
    if (sizeHint && chunk >= *sizeHint)
        singleBuffer(reading, chunk, *sizeHint, consume);
    else
        ringOfBuffers(reading, chunk, consume);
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
