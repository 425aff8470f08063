#include "io/CopyPipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Footage.h"
#include "TempDir.h"
#include "base/FileIO.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

using marlox::test::footage;

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

std::string_view text(std::span<const std::byte> chunk) {
    return {reinterpret_cast<const char*>(chunk.data()), chunk.size()};
}

// Threads of this process with the given name.
int threadsNamed(std::string_view name) {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        // A thread that ends meanwhile (the test's pipe writer) leaves a name that can no longer
        // be read; it is not counted.
        const int fd = ::open((task.path() / "comm").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[32];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (got <= 0) continue;
        std::string_view comm(buffer, static_cast<std::size_t>(got));
        if (comm.back() == '\n') comm.remove_suffix(1);
        count += comm == name;
    }
    return count;
}

// A file opened for reading, closed when it goes.
struct OpenFile {
    explicit OpenFile(const fs::path& p) : path(p), fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    fs::path path;
    int fd;
};

// Bytes from memory, at most `step` per call; optionally throws once `failAt` bytes were given.
struct MemoryReader {
    std::string data;
    std::size_t step = SIZE_MAX;
    std::optional<std::size_t> failAt;
    std::size_t offset = 0;
    int calls = 0;

    CopyPipeline::Reader reader() {
        return [this](std::span<std::byte> range) -> std::int64_t {
            ++calls;
            if (failAt && offset >= *failAt) throw std::runtime_error("card pulled");
            std::size_t n = std::min({range.size(), data.size() - offset, step});
            if (failAt) n = std::min(n, *failAt - offset);
            std::memcpy(range.data(), data.data() + offset, n);
            offset += n;
            return static_cast<std::int64_t>(n);
        };
    }
};

// What a stream delivered, and how the process looked during each consume call.
struct Delivery {
    std::string bytes;
    std::vector<std::int64_t> chunks;
    std::vector<std::int64_t> buffersDuring;
    std::vector<std::int64_t> readersDuring;
    bool alwaysOnCaller = true;
    bool readerThreadSeen = false;

    CopyPipeline::Consumer consumer(std::int64_t bufferBase, std::int64_t readerBase) {
        const auto caller = std::this_thread::get_id();
        return [=, this](std::span<const std::byte> chunk) {
            alwaysOnCaller = alwaysOnCaller && std::this_thread::get_id() == caller;
            bytes.append(text(chunk));
            chunks.push_back(static_cast<std::int64_t>(chunk.size()));
            buffersDuring.push_back(CopyPipeline::liveBufferBytes() - bufferBase);
            readersDuring.push_back(CopyPipeline::liveReaders() - readerBase);
            readerThreadSeen = readerThreadSeen || threadsNamed(CopyPipeline::readerThreadName) > 0;
        };
    }
};

// Everything a stream had is given back.
void expectNothingLeft(std::int64_t bufferBase, std::int64_t readerBase) {
    EXPECT_EQ(CopyPipeline::liveBufferBytes(), bufferBase);
    EXPECT_EQ(CopyPipeline::liveReaders(), readerBase);
    // The kernel lets a join return a moment before it drops the ended thread from /proc.
    for (int i = 0; i < 10000 && threadsNamed(CopyPipeline::readerThreadName) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(threadsNamed(CopyPipeline::readerThreadName), 0);
}

std::vector<std::int64_t> repeat(std::int64_t value, std::size_t count, std::vector<std::int64_t> tail = {}) {
    std::vector<std::int64_t> v(count, value);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

}  // namespace

TEST(CopyPipeline, StreamsRealFilesWhole) {
    struct Case {
        const char* name;
        std::size_t size;
        std::int64_t chunk;
        std::optional<std::int64_t> hint;
        std::vector<std::int64_t> chunks;
        std::int64_t buffer;  // live buffer bytes while consuming
        bool ring;
        // The reader has at least two slots still to post while the first chunk is consumed,
        // so it is known to be alive then.
        bool readerAliveAtFirst;
    };
    const std::vector<Case> cases{
        {"fits one chunk", 100000, 8 * MiB, 100000, {100000}, 7 * 16 * KiB, false, false},
        {"hint equal to the chunk", 8 * MiB, 8 * MiB, 8 * MiB, {8 * MiB}, 8 * MiB, false, false},
        {"grew past its hint", 100000, 8 * MiB, 20000, {32768, 32768, 32768, 1696}, 32 * KiB, false, false},
        {"bigger than a chunk", 3 * MiB + MiB / 2, MiB, 3 * MiB + MiB / 2, {MiB, MiB, MiB, MiB / 2}, 3 * MiB, true,
         true},
        {"exact multiple of the chunk", 4 * MiB, MiB, 4 * MiB, repeat(MiB, 4), 3 * MiB, true, true},
        {"tiny file without a hint", 10, 8 * MiB, std::nullopt, {10}, 24 * MiB, true, false},
        {"chunk of 0", 5, 0, std::nullopt, repeat(1, 5), 3, true, true},
        {"negative chunk", 5, -7, 5, repeat(1, 5), 3, true, true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = footage(c.size);
        const OpenFile file(dir.write(c.name, content));
        ASSERT_GE(file.fd, 0);
        const auto bufferBase = CopyPipeline::liveBufferBytes();
        const auto readerBase = CopyPipeline::liveReaders();
        const auto caller = std::this_thread::get_id();
        bool readOnCaller = true;
        const auto standard = CopyPipeline::standardReader(file.fd, file.path);
        const CopyPipeline::Reader reader = [&](std::span<std::byte> range) {
            readOnCaller = readOnCaller && std::this_thread::get_id() == caller;
            return standard(range);
        };

        Delivery d;
        CopyPipeline::stream(reader, c.chunk, c.hint, d.consumer(bufferBase, readerBase));

        EXPECT_TRUE(d.bytes == content);
        EXPECT_EQ(d.chunks, c.chunks);
        EXPECT_TRUE(d.alwaysOnCaller);
        EXPECT_EQ(readOnCaller, !c.ring);
        EXPECT_EQ(d.buffersDuring, std::vector<std::int64_t>(c.chunks.size(), c.buffer));
        EXPECT_LE(*std::max_element(d.readersDuring.begin(), d.readersDuring.end()), c.ring ? 1 : 0);
        if (c.readerAliveAtFirst) {
            EXPECT_EQ(d.readersDuring.front(), 1);
            EXPECT_TRUE(d.readerThreadSeen);
        }
        if (!c.ring) {
            EXPECT_FALSE(d.readerThreadSeen);
        }
        expectNothingLeft(bufferBase, readerBase);
    }
}

TEST(CopyPipeline, EmptyFileReadsOnceAndConsumesNothing) {
    test::TempDir dir;
    const OpenFile file(dir.write("empty", ""));
    const auto bufferBase = CopyPipeline::liveBufferBytes();
    std::vector<std::int64_t> asked, buffers;
    const auto standard = CopyPipeline::standardReader(file.fd, file.path);
    const CopyPipeline::Reader reader = [&](std::span<std::byte> range) {
        asked.push_back(static_cast<std::int64_t>(range.size()));
        buffers.push_back(CopyPipeline::liveBufferBytes() - bufferBase);
        return standard(range);
    };
    int consumed = 0;
    CopyPipeline::stream(reader, 8 * MiB, 0, [&](auto) { ++consumed; });
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(asked, std::vector<std::int64_t>{16 * KiB});
    EXPECT_EQ(buffers, std::vector<std::int64_t>{16 * KiB});
    expectNothingLeft(bufferBase, 0);
}

TEST(CopyPipeline, ReadsPipesIntoFullChunks) {
    // A pipe hands out what was written so far; chunks still come out full but for the last.
    const std::string content = footage(5 * MiB + 123);
    struct Case {
        std::optional<std::int64_t> hint;  // none, or the 0 fstat reports for a pipe
        std::int64_t piece;
    };
    for (const auto& c : {Case{std::nullopt, MiB}, Case{0, 16 * KiB}}) {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < content.size(); at += 7000)
                FileIO::writeAll(fds[1], std::string_view(content).substr(at, 7000));
            ::close(fds[1]);
        });
        Delivery d;
        CopyPipeline::stream(CopyPipeline::standardReader(fds[0], "pipe"), MiB, c.hint, d.consumer(0, 0));
        writer.join();
        ::close(fds[0]);
        EXPECT_TRUE(d.bytes == content);
        const auto full = static_cast<std::size_t>(static_cast<std::int64_t>(content.size()) / c.piece);
        EXPECT_EQ(d.chunks, repeat(c.piece, full, {static_cast<std::int64_t>(content.size()) % c.piece}));
    }
}

TEST(CopyPipeline, ReadFailureEndsTheStreamAfterTheChunksBeforeIt) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> hint;
        std::size_t failAt;
        std::size_t step;
        std::vector<std::int64_t> consumed;
    };
    const std::vector<Case> cases{
        {"ring, in the third chunk", std::nullopt, 2 * MiB + 5, 100 * KiB, {MiB, MiB}},
        {"ring, on the first read", 4 * MiB, 0, SIZE_MAX, {}},
        {"ring, at a chunk boundary", std::nullopt, 3 * MiB, SIZE_MAX, {MiB, MiB, MiB}},
        {"one buffer, after the first fill", 16 * KiB, 16 * KiB + 1, 4096, {16 * KiB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryReader source{.data = footage(6 * MiB), .step = c.step, .failAt = c.failAt};
        Delivery d;
        try {
            CopyPipeline::stream(source.reader(), MiB, c.hint, d.consumer(0, 0));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "card pulled");
        }
        EXPECT_EQ(d.chunks, c.consumed);
        EXPECT_TRUE(d.bytes == source.data.substr(0, d.bytes.size()));
        expectNothingLeft(0, 0);
    }
}

TEST(CopyPipeline, SystemReadErrorsCarryErrnoAndPath) {
    test::TempDir dir;
    const OpenFile folder(dir.path());  // read(2) on a folder fails with EISDIR
    ASSERT_GE(folder.fd, 0);
    for (const auto hint : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{100}}) {
        try {
            CopyPipeline::stream(CopyPipeline::standardReader(folder.fd, dir.path()), MiB, hint, [](auto) {});
            ADD_FAILURE() << "no error";
        } catch (const PosixError& e) {
            EXPECT_EQ(e.code(), std::error_code(EISDIR, std::generic_category()));
            EXPECT_EQ(e.path(), dir.path().string());
            EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos);
        }
        expectNothingLeft(0, 0);
    }
    // An empty range never reaches the system.
    EXPECT_EQ(CopyPipeline::standardReader(-1, "none")(std::span<std::byte>()), 0);
}

TEST(CopyPipeline, ImpossibleByteCountsFailWithEIO) {
    const std::vector<std::pair<const char*, std::function<std::int64_t(std::int64_t)>>> readers{
        {"more than asked", [](std::int64_t asked) { return asked + 1; }},
        {"negative", [](std::int64_t) { return std::int64_t{-1}; }},
    };
    for (const auto& [name, answer] : readers) {
        for (const auto hint : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{100}}) {
            SCOPED_TRACE(name);
            int consumed = 0;
            const auto f = answer;
            try {
                CopyPipeline::stream([f](std::span<std::byte> r) { return f(static_cast<std::int64_t>(r.size())); },
                                     MiB, hint, [&](auto) { ++consumed; });
                ADD_FAILURE() << "no error";
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), std::error_code(EIO, std::generic_category()));
            }
            EXPECT_EQ(consumed, 0);
            expectNothingLeft(0, 0);
        }
    }
}

TEST(CopyPipeline, ConsumerErrorStopsAnEndlessReader) {
    // The source never ends: only stopping the reader lets the stream return.
    const CopyPipeline::Reader endless = [](std::span<std::byte> r) {
        std::memset(r.data(), 'x', r.size());
        return static_cast<std::int64_t>(r.size());
    };
    for (const int failOn : {1, 2, 7}) {
        int consumed = 0;
        try {
            CopyPipeline::stream(endless, 64 * KiB, std::nullopt, [&](auto) {
                if (++consumed == failOn) throw std::out_of_range("canceled");
            });
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "canceled");
        }
        EXPECT_EQ(consumed, failOn);
        expectNothingLeft(0, 0);
    }

    // Single buffer: the error comes out after the buffer is given back.
    try {
        CopyPipeline::stream(endless, MiB, 100, [](auto) { throw std::out_of_range("canceled"); });
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range&) {
    }
    expectNothingLeft(0, 0);
}

TEST(CopyPipeline, StopsAReaderWaitingForABufferOrInsideARead) {
    std::mutex m;
    std::condition_variable changed;
    int calls = 0;
    bool release = false;
    // Waits (deadlock guard only) for a condition another thread makes true.
    auto await = [&](std::unique_lock<std::mutex>& lock, auto condition) {
        if (!changed.wait_for(lock, std::chrono::minutes(2), condition)) throw std::logic_error("pipeline stuck");
    };

    for (const bool insideRead : {false, true}) {
        SCOPED_TRACE(insideRead ? "inside a read" : "waiting for a buffer");
        calls = 0;
        release = false;
        const CopyPipeline::Reader reader = [&](std::span<std::byte> r) {
            std::unique_lock lock(m);
            ++calls;
            changed.notify_all();
            // The fourth read (buffer 0 again) blocks until the consumer has failed.
            if (insideRead && calls == 4) await(lock, [&] { return release; });
            std::memset(r.data(), 'y', r.size());
            return static_cast<std::int64_t>(r.size());
        };
        int consumed = 0;
        const CopyPipeline::Consumer consume = [&](auto) {
            std::unique_lock lock(m);
            if (++consumed == 1) {
                // Buffers 1 and 2 filled: the reader now waits for buffer 0.
                await(lock, [&] { return calls >= 3; });
                if (!insideRead) throw std::range_error("stop");
                return;
            }
            await(lock, [&] { return calls >= 4; });
            release = true;
            changed.notify_all();
            throw std::range_error("stop");
        };
        EXPECT_THROW(CopyPipeline::stream(reader, 64 * KiB, std::nullopt, consume), std::range_error);
        EXPECT_EQ(consumed, insideRead ? 2 : 1);
        expectNothingLeft(0, 0);
    }
}

TEST(CopyPipeline, HashesAndWritesEveryChunkOnce) {
    const std::string data = footage(3 * MiB);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{262143}, std::size_t{262144},
                                   std::size_t{3 * MiB}}) {
        SCOPED_TRACE(size);
        const auto chunk = std::as_bytes(std::span(data.data(), size));
        const std::vector<HasherPtr> hashers{std::make_shared<XXH64>(), std::make_shared<MD5Hasher>()};
        std::vector<std::span<const std::byte>> written;
        CopyPipeline::hashAndWrite(chunk, hashers, [&](std::span<const std::byte> c) { written.push_back(c); });
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].data(), chunk.data());
        EXPECT_EQ(written[0].size(), size);
        XXH64 xxh;
        MD5Hasher md5;
        xxh.update(chunk);
        md5.update(chunk);
        EXPECT_EQ(hashers[0]->finalizeHex(), xxh.finalizeHex());
        EXPECT_EQ(hashers[1]->finalizeHex(), md5.finalizeHex());
    }
    // Without hashers (or with only empty places) the chunk is only written.
    for (const std::vector<HasherPtr>& none : {std::vector<HasherPtr>{}, std::vector<HasherPtr>{nullptr}}) {
        for (const std::size_t size : {std::size_t{10}, std::size_t{MiB}}) {
            int writes = 0;
            CopyPipeline::hashAndWrite(std::as_bytes(std::span(data.data(), size)), none, [&](auto) { ++writes; });
            EXPECT_EQ(writes, 1);
        }
    }
}

namespace {

// Notes where and when it was fed; can hold the feeding until the test lets it go on.
class WatchedHasher final : public StreamingHasher {
public:
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override {
        std::lock_guard lock(m);
        thread = std::this_thread::get_id();
        fed += bytes.size();
        order.push_back("hash");
        changed.notify_all();
    }
    std::string finalizeHex() override { return {}; }

    std::mutex m;
    std::condition_variable changed;
    std::thread::id thread;
    std::size_t fed = 0;
    std::vector<std::string> order;
};

}  // namespace

TEST(CopyPipeline, HashesWhileWritingFromTheThreshold) {
    const std::string data = footage(MiB);
    for (const std::size_t size : {std::size_t{262143}, std::size_t{262144}, std::size_t{MiB}}) {
        SCOPED_TRACE(size);
        const bool parallel = size >= CopyPipeline::parallelThreshold;
        auto hasher = std::make_shared<WatchedHasher>();
        const std::vector<HasherPtr> hashers{hasher};
        std::thread::id writer;
        CopyPipeline::hashAndWrite(std::as_bytes(std::span(data.data(), size)), hashers, [&](auto) {
            std::unique_lock lock(hasher->m);
            writer = std::this_thread::get_id();
            // In parallel the hasher is fed while this write is still going on; a sequential
            // hand-over would never get here with the hash done, nor leave this wait.
            if (parallel && !hasher->changed.wait_for(lock, std::chrono::minutes(2), [&] { return hasher->fed > 0; }))
                throw std::logic_error("hasher never ran during the write");
            hasher->order.push_back("write");
        });
        EXPECT_EQ(hasher->fed, size);
        EXPECT_EQ(hasher->order, (std::vector<std::string>{"hash", "write"}));
        if (parallel)
            EXPECT_NE(hasher->thread, writer);
        else
            EXPECT_EQ(hasher->thread, writer);
    }
}

TEST(CopyPipeline, WriteErrorComesOutAfterTheHashersSawTheChunk) {
    const std::string data = footage(MiB);
    for (const std::size_t size : {std::size_t{1000}, std::size_t{MiB}}) {
        const auto chunk = std::as_bytes(std::span(data.data(), size));
        const std::vector<HasherPtr> hashers{std::make_shared<XXH3_128>()};
        try {
            CopyPipeline::hashAndWrite(chunk, hashers,
                                       [](auto) { throw PosixError(ENOSPC, "/media/ops/SSD/A001/clip.mov"); });
            ADD_FAILURE() << "no error";
        } catch (const PosixError& e) {
            EXPECT_EQ(e.code(), std::error_code(ENOSPC, std::generic_category()));
            EXPECT_EQ(e.path(), "/media/ops/SSD/A001/clip.mov");
        }
        EXPECT_EQ(hashers[0]->finalizeHex(), XXH3_128::hashHex(std::string_view(data).substr(0, size)));
    }
}

TEST(CopyPipeline, CopiesAFileWhileHashingIt) {
    test::TempDir dir;
    const std::string content = footage(5 * MiB + 77);
    const OpenFile source(dir.write("A001C003.mov", content));
    const int out = ::open((dir / "copy.mov").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0);
    const std::vector<HasherPtr> hashers{std::make_shared<XXH3_128>()};
    CopyPipeline::stream(CopyPipeline::standardReader(source.fd, source.path), 2 * MiB,
                         static_cast<std::int64_t>(content.size()), [&](std::span<const std::byte> chunk) {
                             CopyPipeline::hashAndWrite(chunk, hashers, [&](std::span<const std::byte> c) {
                                 if (auto ec = FileIO::writeAll(out, text(c))) throw std::system_error(ec);
                             });
                         });
    ::close(out);
    EXPECT_TRUE(dir.read("copy.mov") == content);
    EXPECT_EQ(hashers[0]->finalizeHex(), XXH3_128::hashHex(content));
    expectNothingLeft(0, 0);
}
