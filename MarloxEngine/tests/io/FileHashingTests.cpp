#include "io/FileHashing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "DigestOf.h"
#include "Footage.h"
#include "LocalFSTestSupport.h"
#include "RunTool.h"
#include "TempDir.h"
#include "volumes/ChunkSizing.h"

using namespace marlox;
using namespace marlox::Hashing;

namespace {

using marlox::test::footage;
using marlox::test::digestOf;

constexpr std::int64_t KiB = 1024, MiB = 1024 * 1024;

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Records how it is fed: piece sizes, the feeding thread, and whether a read-ahead was running.
// `fast` makes it claim to outrun reads from the page cache, as XXH3-128 does.
class RecordingHasher final : public StreamingHasher {
public:
    explicit RecordingHasher(bool fast = false) : fast(fast) {}
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override {
        pieces.push_back(static_cast<std::int64_t>(bytes.size()));
        if (std::this_thread::get_id() != owner) fedByAnotherThread = true;
        const bool ahead = liveReadAheads() > 0;
        if (ahead) sawReadAhead = true;
        piecesAhead.push_back(ahead);
        inner.update(bytes);
    }
    std::string finalizeHex() override { return inner.finalizeHex(); }
    bool outrunsCachedReads() const override { return fast; }

    const bool fast;
    std::vector<std::int64_t> pieces;
    std::vector<bool> piecesAhead;  // per piece: a read-ahead thread was running
    bool fedByAnotherThread = false;
    bool sawReadAhead = false;
    std::thread::id owner = std::this_thread::get_id();
    SHA1Hasher inner;
};

// A byte source over a string, handing out at most `step` bytes per call, noting the thread
// names it is called on.
struct StringReader {
    StringReader(std::string bytes, std::size_t most) : data(std::move(bytes)), step(most) {}
    std::string data;
    std::size_t step;
    std::size_t at = 0;
    std::vector<std::string> threads;

    Reader reader() {
        return [this](std::span<std::byte> span) -> ReadResult {
            threads.push_back(threadName());
            const std::size_t n = std::min({span.size(), data.size() - at, step});
            std::memcpy(span.data(), data.data() + at, n);
            at += n;
            return {static_cast<std::int64_t>(n), std::nullopt};
        };
    }
};

// How many leading bytes of the file sit in the page cache, when no page after them does.
std::optional<std::int64_t> cachedPrefixBytes(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && info.st_size > 0;
    const auto length = static_cast<std::size_t>(info.st_size);
    void* map = sized ? ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED) return std::nullopt;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((length + page - 1) / page);
    const bool told = ::mincore(map, length, flags.data()) == 0;
    ::munmap(map, length);
    if (!told) return std::nullopt;
    const auto end = std::find_if(flags.begin(), flags.end(), [](unsigned char f) { return !(f & 1); });
    if (std::any_of(end, flags.end(), [](unsigned char f) { return f & 1; })) return std::nullopt;
    return std::min(static_cast<std::int64_t>((end - flags.begin()) * page), static_cast<std::int64_t>(length));
}

}  // namespace

TEST(FileHashing, ReadPlanBySizeAndChunk) {
    struct Case {
        std::int64_t chunk;
        std::optional<std::int64_t> hint;
        ReadPlan plan;
    };
    const Case cases[] = {
        {MiB, 500'000, {false, 507'904}},            // 31 x 16 KiB
        {4 * MiB, 4 * MiB, {false, 4 * MiB}},        // exactly one chunk: no thread
        {4 * MiB, 4 * MiB + 1, {true, 4 * MiB}},     // one byte more: read-ahead
        {8 * MiB, 20 * MiB, {true, 8 * MiB}},
        {16 * MiB, 20 * MiB, {true, 16 * MiB}},
        {8 * MiB, std::nullopt, {true, 8 * MiB}},    // unknown size
        {8 * MiB, 0, {false, 16 * KiB}},             // empty (or endless FIFO): one small buffer
        {8 * MiB, -1, {false, 16 * KiB}},
        {1000, 0, {false, 1000}},
        {1000, 1000, {false, 1000}},                 // rounded up to 16 KiB but capped by the chunk
        {100'000, 1, {false, 16 * KiB}},
        {0, 0, {false, 1}},                          // a chunk below 1 counts as 1
        {-7, std::nullopt, {true, 1}},
        {-7, 1, {false, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPlan(c.chunk, c.hint), c.plan) << "chunk " << c.chunk << " hint " << c.hint.value_or(-999);
}

TEST(FileHashing, FilesOfEverySizeAgreeWithTheStreamingHasher) {
    marlox::test::TempDir dir;
    const std::int64_t chunk = 64 * KiB;
    const std::int64_t sizes[] = {0, 1, 1000, 16 * KiB, chunk - 1, chunk, chunk + 1, 3 * chunk, 3 * chunk + 5, 700'001};
    for (std::int64_t size : sizes) {
        const std::string bytes = footage(static_cast<std::size_t>(size), static_cast<unsigned>(size + 3));
        const auto file = dir.write(fmt::format("f{}", size), bytes);
        for (ChecksumKind kind : ChecksumKind::allCases()) {
            for (bool noCache : {false, true}) {
                const DigestResult r = digestFile(file, kind, noCache, chunk);
                ASSERT_TRUE(r.ok()) << r.failure->description();
                EXPECT_EQ(r.digest, digestOf(kind, bytes)) << kind.rawValue() << " of " << size << " bytes";
            }
        }
        for (HashAlgorithm algo : HashAlgorithm::allCases()) {
            EXPECT_EQ(hashFile(file, algo, false).digest, digestOf(ChecksumKind(algo), bytes)) << algo.rawValue();
        }
        EXPECT_EQ(sha256File(file, false, 4096).digest, [&] {
            SHA256Hasher h;
            h.update(bytes);
            return h.finalizeHex();
        }());
    }
    // Chunks of a single byte still cross every boundary correctly.
    const auto small = dir.write("small", footage(300));
    EXPECT_EQ(hashFile(small, HashAlgorithm::xxh128, false, 1).digest,
              digestOf(ChecksumKind::xxh128, footage(300)));
    EXPECT_EQ(hashFile(small, HashAlgorithm::xxh64, false, -3).digest, digestOf(ChecksumKind::xxh64, footage(300)));
}

TEST(FileHashing, SmallFilesUseOneBufferAndLargeOnesTheReadAheadOnTheCallingThread) {
    marlox::test::TempDir dir;
    const std::int64_t chunk = 64 * KiB;
    struct Case {
        std::int64_t size;
        bool readAhead;
        std::vector<std::int64_t> pieces;
    };
    const Case cases[] = {
        {0, false, {}},  // the empty file feeds nothing
        {1000, false, {1000}},
        {chunk, false, {chunk}},
        {chunk + 1, true, {chunk, 1}},
        {3 * chunk, true, {chunk, chunk, chunk}},  // the closing empty fill feeds nothing
        {3 * chunk + 7, true, {chunk, chunk, chunk, 7}},
    };
    for (const auto& c : cases) {
        const auto file = dir.write(fmt::format("s{}", c.size), footage(static_cast<std::size_t>(c.size)));
        RecordingHasher h;
        const DigestResult r = digestFile(file, h, false, chunk);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(h.pieces, c.pieces) << c.size;
        EXPECT_EQ(h.sawReadAhead, c.readAhead) << c.size;
        EXPECT_FALSE(h.fedByAnotherThread);
        EXPECT_EQ(liveReadAheads(), 0) << "the reader thread has ended before the digest returns";
    }
}

// A hasher that outruns reads from the page cache gets a cached file in pieces of at most the
// cached read size (or the chunk asked for, when smaller) on the calling thread; a slower one, or
// a read that must come from the medium, gets the chunk through the read-ahead thread.
TEST(FileHashing, CachedFilesReachAFastHasherInSmallPiecesOnTheCallingThread) {
    marlox::test::TempDir dir;
    constexpr std::int64_t piece = ChunkSizing::cachedBytes;
    const std::int64_t chunk = 64 * KiB;
    struct Case {
        bool fast;
        bool noCache;
        std::optional<std::int64_t> chunk;
        std::int64_t size;
        std::vector<std::int64_t> pieces;
        bool readAhead;
    };
    const Case cases[] = {
        {true, false, std::nullopt, 0, {}, false},
        {true, false, std::nullopt, 1000, {1000}, false},
        {true, false, std::nullopt, 3 * piece + 5, {piece, piece, piece, 5}, false},
        {true, false, 8 * MiB, 2 * piece + 9, {piece, piece, 9}, false},  // the medium's chunk does not widen it
        {true, false, chunk, 3 * chunk + 7, {chunk, chunk, chunk, 7}, false},  // a smaller chunk narrows it
        {false, false, chunk, 3 * chunk + 7, {chunk, chunk, chunk, 7}, true},  // a slower hasher reads ahead
        {true, true, chunk, 3 * chunk + 7, {chunk, chunk, chunk, 7}, true},   // so does a read from the medium
    };
    for (const auto& c : cases) {
        const std::string data = footage(static_cast<std::size_t>(c.size), static_cast<unsigned>(c.size));
        const auto file = dir.write(fmt::format("p{}", c.size), data);
        RecordingHasher h(c.fast);
        const DigestResult r = digestFile(file, h, c.noCache, c.chunk);
        const auto label = fmt::format("fast {} noCache {} size {}", c.fast, c.noCache, c.size);
        ASSERT_TRUE(r.ok()) << label;
        EXPECT_EQ(r.digest, digestOf(ChecksumKind::sha1, data)) << label;
        EXPECT_EQ(h.pieces, c.pieces) << label;
        EXPECT_EQ(h.sawReadAhead, c.readAhead) << label;
        EXPECT_FALSE(h.fedByAnotherThread) << label;
    }
    EXPECT_EQ(liveReadAheads(), 0);
}

// Where the page cache stops holding the file, the rest is read in the medium's chunks through
// the read-ahead thread, and the digest is that of the whole file.
TEST(FileHashing, ReadsTurnToTheMediumChunkWhereTheCachedPagesEnd) {
    marlox::test::TempDir dir;
    if (marlox::test::isMemoryBacked(dir.path())) GTEST_SKIP() << "the temporary folder keeps every page in memory";
    constexpr std::int64_t piece = ChunkSizing::cachedBytes;
    // The cached part ends on a 2 MiB boundary, which no large folio of the cache straddles.
    const std::int64_t kept = 2 * MiB, chunk = MiB, size = kept + 3 * chunk + 3;
    const std::string data = footage(static_cast<std::size_t>(size), 11);
    const auto file = dir.write("A001C002.mov", data);
    {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::fsync(fd);
        ::posix_fadvise(fd, kept, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    const std::optional<std::int64_t> cached = cachedPrefixBytes(file);
    if (cached != kept) GTEST_SKIP() << "the file system kept other pages than the first " << kept << " bytes";

    RecordingHasher h(true);
    const DigestResult r = digestFile(file, h, false, chunk);
    ASSERT_TRUE(r.ok()) << r.failure->description();
    EXPECT_EQ(r.digest, digestOf(ChecksumKind::sha1, data));
    std::vector<std::int64_t> pieces(kept / piece, piece);
    std::vector<bool> ahead(pieces.size(), false);
    for (std::int64_t n : {chunk, chunk, chunk, std::int64_t{3}}) pieces.push_back(n), ahead.push_back(true);
    EXPECT_EQ(h.pieces, pieces);
    EXPECT_EQ(h.piecesAhead, ahead);
    EXPECT_FALSE(h.fedByAnotherThread);
    EXPECT_EQ(liveReadAheads(), 0);
}

TEST(FileHashing, WithoutAChunkTheVolumeAndSizeChooseIt) {
    marlox::test::TempDir dir;
    const std::int64_t ceiling = ChunkSizing::readBytes(ChunkSizing::mount(dir.path().string()), std::nullopt);
    struct Case {
        std::int64_t size;
        bool readAhead;
        std::vector<std::int64_t> pieces;
    };
    const Case cases[] = {
        {500'000, false, {500'000}},       // a 1 MiB chunk: one buffer, no thread
        {4 * MiB, false, {4 * MiB}},       // its own size as the chunk
        {ceiling + 5, true, {ceiling, 5}}, // above the volume's ceiling: the read-ahead
    };
    for (const auto& c : cases) {
        const std::string data = footage(static_cast<std::size_t>(c.size));
        const auto file = dir.write(fmt::format("c{}", c.size), data);
        RecordingHasher h;
        const DigestResult r = digestFile(file, h, false);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(h.pieces, c.pieces) << c.size;
        EXPECT_EQ(h.sawReadAhead, c.readAhead) << c.size;
        EXPECT_EQ(r.digest, digestOf(ChecksumKind::sha1, data));
    }
}

TEST(FileHashing, ReaderThreadIsNamedAndSmallInputsStayOnTheCaller) {
    StringReader big{footage(100'000), 3000};
    SHA1Hasher h1;
    ASSERT_TRUE(digest(big.reader(), h1, 16 * KiB, std::nullopt).ok());
    ASSERT_FALSE(big.threads.empty());
    for (const auto& name : big.threads) EXPECT_EQ(name, "Hashing.readAhd");

    StringReader small{footage(1000), 100};
    SHA1Hasher h2;
    ASSERT_TRUE(digest(small.reader(), h2, 16 * KiB, 1000).ok());
    for (const auto& name : small.threads) EXPECT_EQ(name, threadName());

    // Short reads are gathered until each buffer is full.
    SHA1Hasher whole;
    whole.update(big.data);
    EXPECT_EQ(h1.finalizeHex(), whole.finalizeHex());
}

TEST(FileHashing, SizeHintsThatAreWrongStillHashEverything) {
    const std::string data = footage(50'000);
    for (std::optional<std::int64_t> hint : {std::optional<std::int64_t>(0), std::optional<std::int64_t>(10),
                                             std::optional<std::int64_t>(1'000'000), std::optional<std::int64_t>()}) {
        StringReader source{data, 777};
        SHA1Hasher h;
        const DigestResult r = digest(source.reader(), h, 20'000, hint);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.digest, digestOf(ChecksumKind::sha1, data)) << hint.value_or(-1);
    }
}

TEST(FileHashing, OpenAndReadFailuresNameTheFile) {
    marlox::test::TempDir dir;
    const auto missing = dir / "missing.mov";
    const DigestResult r = hashFile(missing, HashAlgorithm::xxh128, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure->code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(r.failure->path, missing.string());
    EXPECT_TRUE(r.digest.empty());
    EXPECT_EQ(r.failure->description(), missing.string() + ": No such file or directory (errno 2)");
    EXPECT_TRUE(r.failure->text().isVerbatim());
    EXPECT_EQ(r.failure->text().english(), r.failure->description());
    EXPECT_NE(r.failure->text().app().find("\u2068" + missing.string() + "\u2069"), std::string::npos);

    // A folder opens but cannot be read.
    const DigestResult folder = digestFile(dir.path(), ChecksumKind::md5, false);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.failure->code, std::errc::is_a_directory);
    EXPECT_EQ(folder.failure->path, dir.path().string());

    const int fd = ::open(dir.write("closed", "x").c_str(), O_RDONLY);
    ::close(fd);
    std::byte buffer[8];
    const ReadResult closed = descriptorReader(fd, "closed")(buffer);
    ASSERT_TRUE(closed.failure);
    EXPECT_EQ(closed.failure->code, std::errc::bad_file_descriptor);
    EXPECT_EQ(closed.failure->path, "closed");
    EXPECT_EQ(descriptorReader(fd, "closed")(std::span<std::byte>()).count, 0) << "an empty span reads nothing";
}

TEST(FileHashing, ReadFailureHalfwayStopsAtThatBufferAndEndsTheThread) {
    marlox::test::TempDir dir;
    const std::int64_t chunk = 64 * KiB;
    const auto file = dir.write("big.mxf", footage(static_cast<std::size_t>(10 * chunk)));
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor is closed under the reader after four buffers: the fifth read fails for real.
    const Reader inner = descriptorReader(fd, file.string());
    std::int64_t served = 0;
    const Reader failing = [&](std::span<std::byte> span) {
        if (served >= 4 * chunk) ::close(fd);
        const ReadResult r = inner(span);
        served += r.count;
        return r;
    };
    RecordingHasher h;
    const DigestResult r = digest(failing, h, chunk, 10 * chunk);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure->code, std::errc::bad_file_descriptor);
    EXPECT_EQ(r.failure->path, file.string());
    EXPECT_EQ(h.pieces, (std::vector<std::int64_t>{chunk, chunk, chunk, chunk}));
    EXPECT_EQ(liveReadAheads(), 0);
}

TEST(FileHashing, SourcesThatClaimTooMuchOrANegativeCountFailWithEIO) {
    for (std::int64_t claim : {-1, 1 << 30}) {
        for (std::optional<std::int64_t> hint : {std::optional<std::int64_t>(100), std::optional<std::int64_t>()}) {
            int calls = 0;
            const Reader liar = [&](std::span<std::byte> span) -> ReadResult {
                if (++calls < 3) return {static_cast<std::int64_t>(std::min<std::size_t>(span.size(), 10)), std::nullopt};
                return {claim, std::nullopt};
            };
            MD5Hasher h;
            const DigestResult r = digest(liar, h, 1000, hint);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.failure->code, std::errc::io_error) << claim;
        }
    }
    const Reader throwing = [](std::span<std::byte>) -> ReadResult { throw std::runtime_error("boom"); };
    MD5Hasher h;
    EXPECT_EQ(digest(throwing, h, 1000, std::nullopt).failure->code, std::errc::io_error);
    EXPECT_EQ(liveReadAheads(), 0);
}

namespace {
std::atomic<int> gSignals{0};
void countSignal(int) { ++gSignals; }
}  // namespace

// A FIFO has no size: it takes the single small buffer and is read until the writer closes.
// Signals without SA_RESTART interrupt the blocked reads, which are retried.
TEST(FileHashing, FifoReadsAreRetriedAfterInterruptions) {
    marlox::test::TempDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction action {}, previous {}, previousPipe {}, ignore {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked reads answer EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe);  // a reader that gave up must not end the process
    gSignals = 0;

    const std::string data = footage(200'000);
    const pthread_t hashingThread = pthread_self();
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (std::size_t at = 0; fd >= 0 && at < data.size(); at += 40'000) {
            for (int i = 0; i < 5; ++i) {
                pthread_kill(hashingThread, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (::write(fd, data.data() + at, 40'000) != 40'000) break;
        }
        ::close(fd);
    });
    const DigestResult r = digestFile(fifo, ChecksumKind::xxh128, false, 8 * MiB);
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ASSERT_TRUE(r.ok()) << r.failure->description();
    EXPECT_EQ(r.digest, digestOf(ChecksumKind::xxh128, data));
    EXPECT_GT(gSignals.load(), 0);
}

// After an uncached digest the file's pages are not in the page cache: the bytes came from the
// medium. File systems that cannot read past the cache are skipped.
TEST(FileHashing, UncachedDigestLeavesNothingInThePageCache) {
    marlox::test::TempDir dir;
    const std::int64_t size = 6 * MiB + 3 * 4096;
    const std::string data = footage(static_cast<std::size_t>(size));
    const auto file = dir.write("clip.mov", data);
    {
        const int probe = ::open(file.c_str(), O_RDONLY | O_DIRECT);
        if (probe < 0) GTEST_SKIP() << "the temporary folder's file system cannot read past the page cache";
        ::close(probe);
    }
    const DigestResult r = hashFile(file, HashAlgorithm::xxh64, true, 2 * MiB);
    ASSERT_TRUE(r.ok()) << r.failure->description();
    EXPECT_EQ(r.digest, digestOf(ChecksumKind::xxh64, data));

    EXPECT_EQ(marlox::test::residentPages(file), 0u) << "pages read through the cache";

    // A chunk the device cannot read directly still gives the right digest.
    EXPECT_EQ(hashFile(file, HashAlgorithm::xxh64, true, MiB + 1).digest, r.digest);
}

TEST(FileHashing, SeveralDigestsAtOnce) {
    marlox::test::TempDir dir;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> expected;
    for (unsigned i = 0; i < 6; ++i) {
        const std::string data = footage(300'000 + i * 12'345, i + 1);
        files.push_back(dir.write(fmt::format("m{}", i), data));
        expected.push_back(digestOf(ChecksumKind::xxh128, data));
    }
    std::vector<std::string> got(files.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < files.size(); ++i)
        threads.emplace_back([&, i] { got[i] = hashFile(files[i], HashAlgorithm::xxh128, false, 32 * KiB).digest; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(liveReadAheads(), 0);
}

TEST(FileHashing, Sha256OfAFileMatchesTheTool) {
    if (!marlox::test::toolExists("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    marlox::test::TempDir dir;
    const auto file = dir.write("update.pkg", footage(3 * MiB + 17));
    const auto expected = marlox::test::toolDigest({"sha256sum", file.string()});
    ASSERT_TRUE(expected);
    EXPECT_EQ(sha256File(file, false).digest, *expected);
    EXPECT_EQ(sha256File(file, true, 256 * KiB).digest, *expected);
}
