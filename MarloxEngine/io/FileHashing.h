#pragma once
// Whole-file hashing: the digest text of a file on disk, or of any byte source, through a
// streaming hasher. The bytes come through the copy pipeline's ring: inputs larger than one chunk
// are read by a separate reader thread ("Hashing.readAhd") into one of two buffers while the
// calling thread hashes the other; smaller ones are read into a single buffer without a thread.
// A file the page cache holds reaches a hasher that outruns such reads in small pieces on the
// calling thread instead, up to the first byte that must come from the medium.
// Only the calling thread feeds the hasher.
// Every function may be called from any thread; several digests may run at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "hashing/Hashing.h"
#include "model/HashAlgorithm.h"
#include "text/EngineText.h"

namespace marlox::Hashing {

// Why a file could not be opened or read: the errno, in the generic category, and the file's
// path (empty for a byte source without one).
struct ReadError {
    std::error_code code;
    std::string path;

    // "<path>: <system text> (errno <n>)", without the path when there is none.
    std::string description() const;
    // The description as verbatim wording: it reads the same in every language.
    EngineText text() const;
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// One call of a byte source: how many bytes it placed at the start of the span (0 at the end
// of the input), or why it failed.
struct ReadResult {
    std::int64_t count = 0;
    std::optional<ReadError> failure;

    static ReadResult failed(ReadError error) { return {0, std::move(error)}; }
};

// A byte source. It is called by one thread at a time, possibly the read-ahead thread.
using Reader = std::function<ReadResult(std::span<std::byte>)>;

// The hasher's text, or the failure that stopped the digest (then `digest` is empty and the
// hasher has been fed the bytes before the failure: it is of no further use).
struct DigestResult {
    std::string digest;
    std::optional<ReadError> failure;

    bool ok() const { return !failure; }
};

// The digest of a file with the hasher of a copy algorithm. `noCache` makes the reads come
// from the medium rather than the page cache. `chunkBytes` is the size of reads from the medium
// (and caps the pieces read from the cache); without it the file's volume and size choose it.
DigestResult hashFile(const std::filesystem::path& file, HashAlgorithm algo, bool noCache,
                      std::optional<std::int64_t> chunkBytes = std::nullopt);
// The same with a digest kind, so C4 IDs can be computed too.
DigestResult digestFile(const std::filesystem::path& file, ChecksumKind kind, bool noCache,
                        std::optional<std::int64_t> chunkBytes = std::nullopt);
// The same, opening nothing but a regular file: a link is not followed and a pipe, device or
// folder found at the path is refused unread (EINVAL), so a tool that proves files never waits on
// a writer or reads through a link.
DigestResult digestRegularFile(const std::filesystem::path& file, ChecksumKind kind, bool noCache,
                               std::optional<std::int64_t> chunkBytes = std::nullopt);
DigestResult sha256File(const std::filesystem::path& file, bool noCache,
                        std::optional<std::int64_t> chunkBytes = std::nullopt);
// The shared body of the three above, with the caller's hasher.
DigestResult digestFile(const std::filesystem::path& file, StreamingHasher& hasher, bool noCache,
                        std::optional<std::int64_t> chunkBytes = std::nullopt);

// A byte source over an open descriptor: read(2) retried on EINTR; other failures carry the
// errno and `path`. The descriptor stays the caller's to close.
Reader descriptorReader(int fd, std::string path);

// Feeds every byte of `reading` to `into` and answers its text. A chunk below 1 counts as 1;
// `sizeHint` is the expected input size in bytes, when known.
DigestResult digest(const Reader& reading, StreamingHasher& into, std::int64_t chunkBytes,
                    std::optional<std::int64_t> sizeHint);

// How `digest` reads an input: with the read-ahead thread and two buffers of `bufferBytes`, or
// with one buffer of `bufferBytes` on the calling thread.
struct ReadPlan {
    bool readAhead = false;
    std::int64_t bufferBytes = 0;
    friend bool operator==(const ReadPlan&, const ReadPlan&) = default;
};
ReadPlan readPlan(std::int64_t chunkBytes, std::optional<std::int64_t> sizeHint);

// Read-ahead threads running in this process right now (diagnostics and tests).
int liveReadAheads();

}  // namespace marlox::Hashing
