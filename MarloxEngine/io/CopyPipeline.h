#pragma once
// The streaming core under every local read, copy or digest: one open file read chunk by chunk
// and handed in file order to a consumer on the calling thread, and the step that hashes one
// chunk while writing it. A file larger than one chunk (or of unknown size) is read ahead by a
// reader thread into a ring of aligned buffers (three for a copy); a file known to fit one chunk
// is read on the calling thread into one buffer. Released buffers (up to 32 MiB in all) are kept
// for the next read, so that file after file does not fault in fresh memory each time.
// Every function may be called from any thread, by several at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "hashing/Hashing.h"

namespace marlox {

// A failed system call: the errno (generic category) and the file it concerned, if known.
class PosixError : public std::system_error {
public:
    PosixError(int code, std::string path);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

namespace CopyPipeline {

// Places bytes at the start of the range and returns their count, 0 at end of file; throws on a
// read failure. Runs on a reader thread, not on the thread that made it.
using Reader = std::function<std::int64_t(std::span<std::byte>)>;
// Takes one chunk, valid only during the call; may throw.
using Consumer = std::function<void(std::span<const std::byte>)>;
using Writer = std::function<void(std::span<const std::byte>)>;

// Buffers (and slots) of a ring.
inline constexpr int ringSize = 3;
// Every pipeline buffer starts on this boundary, which suits uncached reads and writes.
inline constexpr std::size_t bufferAlignment = 16 * 1024;
// Chunks of at least this many bytes are hashed and written at the same time.
inline constexpr std::size_t parallelThreshold = 256 * 1024;
// Name of every reader thread (the system allows 15 characters).
inline constexpr char readerThreadName[] = "CopyPipeline.rd";

// read(2) on `fd` into the whole range, continuing from the descriptor's offset; EINTR is
// retried, any other failure throws PosixError with errno and `path`. An empty range reads
// nothing. The descriptor stays the caller's.
Reader standardReader(int fd, std::string path);

// Reader threads alive now, in the whole process.
std::int64_t liveReaders();
// Bytes of pipeline buffers in use now, in the whole process.
std::int64_t liveBufferBytes();

// One pipeline buffer of `size` bytes on the buffer boundary, taken from the kept buffers where
// one fits and counted in liveBufferBytes while it lives. Throws std::bad_alloc. Owned by one
// thread at a time.
class Buffer {
public:
    explicit Buffer(std::size_t size);
    Buffer(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer& operator=(Buffer&&) = delete;
    ~Buffer();

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::byte* data_ = nullptr;
    std::size_t size_;
    std::int64_t blockBytes_ = 0;  // of the kept block, which may be larger
};

// How stream reads an input: through the ring, or with one buffer on the calling thread; and
// the bytes of each buffer.
struct Plan {
    bool ring = false;
    std::int64_t bufferBytes = 0;
};
Plan plan(std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint);

// The ring of a stream: its buffers (at least two) and the name of its reader thread.
struct RingShape {
    int buffers = ringSize;
    const char* threadName = readerThreadName;
};

// Calls `consume` on this thread with the whole file in order, as consecutive non-empty chunks
// of at most max(chunkBytes, 1) bytes, and returns after the reader reported end of file.
// Throws the first error of the reader or of `consume` unchanged (a bad byte count from the
// reader is PosixError EIO; no memory for the buffers, std::bad_alloc). When it returns or
// throws, its reader thread has ended and its buffers are given back.
void stream(const Reader& reading, std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint,
            const Consumer& consume, const RingShape& shape = {});

// Feeds the chunk to every hasher in list order and writes it once; from parallelThreshold
// bytes up both happen at the same time. Throws the write's error, after the hashers have seen
// the chunk.
void hashAndWrite(std::span<const std::byte> chunk, std::span<const HasherPtr> hashers, const Writer& write);

}  // namespace CopyPipeline
}  // namespace marlox
