#include "destinations/LocalWriteSession.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

#include <gtest/gtest.h>

#include "LocalFSTestSupport.h"
#include "LoopDisk.h"
#include "TempDir.h"
#include "base/FileIO.h"
#include "destinations/LocalFS.h"
#include "hashing/SourceStreamHasher.h"

namespace {

namespace fs = std::filesystem;
using marlox::test::refusal;
using marlox::CopyCancelled;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::LocalFSOptions;
using marlox::LocalWriteSession;
using marlox::PosixError;
using marlox::SimpleDestError;
using marlox::test::FailingCalls;
using marlox::test::footage;
using marlox::test::inFlightLeftovers;
using marlox::test::TempDir;

const std::string tags = "user.com.apple.metadata:_kMDItemUserTags";

struct timespec modified(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mtim;
}

void setTime(const fs::path& path, time_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

bool takesUserAttributes(const fs::path& file) {
    if (::lsetxattr(file.c_str(), "user.probe", "1", 1, 0) != 0) return false;
    ::lremovexattr(file.c_str(), "user.probe");
    return true;
}

// What one file write reported.
struct Written {
    std::string digest;
    std::int64_t bytes = 0;
    int chunks = 0;
};

Written writeFile(LocalFS& local, std::string_view rel, const fs::path& src,
                  const marlox::CancelCheck& cancel = {}) {
    Written out;
    std::error_code ec;
    const auto size = fs::file_size(src, ec);
    auto hasher = std::make_shared<marlox::XXH3_128>();
    local.writeFile(rel, src, ec ? 0 : static_cast<std::int64_t>(size), 0, hasher, cancel, [&](std::int64_t n) {
        out.bytes += n;
        ++out.chunks;
    });
    out.digest = hasher->finalizeHex();
    return out;
}

std::shared_ptr<LocalWriteSession> open(LocalFS& local, std::string_view rel, const fs::path& src) {
    auto session = std::dynamic_pointer_cast<LocalWriteSession>(local.openWrite(rel, src, 0, 0));
    EXPECT_TRUE(session);
    return session;
}

// ---------------------------------------------------------------------------------------------
// Whole-file writes

class LocalWriteFile : public testing::Test {
protected:
    fs::path source(std::string_view name, std::string_view bytes) { return dir_.write("card/" + std::string(name), bytes); }
    fs::path dest(std::string_view rel) const { return dir_ / "dest" / rel; }

    TempDir dir_;
};

TEST_F(LocalWriteFile, CopiesHashesAndStampsFilesOfEverySize) {
    struct Case {
        std::size_t size;
        std::int64_t chunkBytes;
        int chunks;
    };
    // Empty; under one block; one block; an odd size in one chunk; a ring of chunks with an odd tail.
    const std::vector<Case> cases = {{0, 8 << 20, 0},        {1, 8 << 20, 1},
                                     {4096, 8 << 20, 1},     {(1 << 20) + 4097, 8 << 20, 1},
                                     {(3 << 20) + 11, 1 << 20, 4}};
    auto reads = std::make_shared<marlox::SourceReadCounter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = footage(c.size, static_cast<std::uint32_t>(c.size));
        const auto src = source("A001.mov", bytes);
        setTime(src, 1700000000, 123'456'789);
        fs::permissions(src, fs::perms::owner_read | fs::perms::group_read);
        LocalFS local(dir_ / "dest", {.sourceReads = reads, .chunkBytes = c.chunkBytes});

        const Written written = writeFile(local, "DAY1/A001.mov", src);
        EXPECT_EQ(written.digest, marlox::XXH3_128::hashHex(bytes));
        EXPECT_EQ(written.bytes, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(written.chunks, c.chunks);
        EXPECT_TRUE(marlox::test::readFile(dest("DAY1/A001.mov")) == bytes);
        EXPECT_EQ(modified(dest("DAY1/A001.mov")).tv_sec, 1700000000);
        EXPECT_EQ(modified(dest("DAY1/A001.mov")).tv_nsec, 123'456'789);
        EXPECT_EQ(fs::status(dest("DAY1/A001.mov")).permissions(), fs::perms::owner_read | fs::perms::group_read);
        EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());
        fs::remove(src);
        fs::remove(dest("DAY1/A001.mov"));
    }
    EXPECT_EQ(reads->total(), static_cast<std::int64_t>(cases.size()));
    EXPECT_EQ(reads->maxOpensOfAnyFile(), static_cast<std::int64_t>(cases.size()));
    EXPECT_EQ(reads->distinctFiles(), 1);
}

// The data is in the in-flight file and nothing shows at the target until the caller commits;
// abandoning instead leaves nothing.
TEST_F(LocalWriteFile, UncommittedWriteWaitsForTheCaller) {
    const std::string bytes = footage((1 << 20) + 17, 5);
    const auto src = source("A001.mov", bytes);
    LocalFS local(dir_ / "dest");
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        auto hasher = std::make_shared<marlox::XXH3_128>();
        const std::string rel = commit ? "A001.mov" : "A002.mov";
        const auto session = local.writeSession(rel, src, static_cast<std::int64_t>(bytes.size()), hasher, {}, {});
        EXPECT_EQ(hasher->finalizeHex(), marlox::XXH3_128::hashHex(bytes));
        EXPECT_FALSE(fs::exists(dest(rel)));
        EXPECT_EQ(marlox::test::readFile(session->temp()), bytes);
        if (commit) session->commit();
        else session->abandon();
        EXPECT_EQ(fs::exists(dest(rel)), commit);
        EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());
    }
    EXPECT_EQ(dir_.read("dest/A001.mov"), bytes);
}

TEST_F(LocalWriteFile, ReplacesARegularFileButNeverAFolder) {
    const auto src = source("A001.mov", "new clip");
    LocalFS local(dir_ / "dest");
    dir_.write("dest/A001.mov", "old clip, longer");
    writeFile(local, "A001.mov", src);
    EXPECT_EQ(dir_.read("dest/A001.mov"), "new clip");

    fs::create_directories(dest("CLIPS/inside"));
    EXPECT_EQ(refusal([&] { writeFile(local, "CLIPS", src); }),
              "cannot put CLIPS into place: a directory already occupies that path, refusing to replace it, because "
              "removing it could destroy footage delivered there earlier");
    EXPECT_TRUE(fs::is_directory(dest("CLIPS/inside")));
    EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());
}

TEST_F(LocalWriteFile, ACancelAtAnyCheckLeavesNothing) {
    // Checks of a one-chunk file: before streaming, before the chunk, after it, after the pass.
    const auto src = source("A001.mov", footage(100'000));
    for (int cancelAt = 1; cancelAt <= 5; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        LocalFS local(dir_ / "dest");
        int asked = 0;
        const auto cancel = [&] { return ++asked == cancelAt; };
        if (cancelAt == 5) {
            writeFile(local, "A001.mov", src, cancel);
            EXPECT_EQ(asked, 4);
            EXPECT_TRUE(fs::exists(dest("A001.mov")));
            continue;
        }
        EXPECT_THROW(writeFile(local, "A001.mov", src, cancel), CopyCancelled);
        EXPECT_FALSE(fs::exists(dest("A001.mov")));
        EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());
    }
}

TEST_F(LocalWriteFile, SourceFailuresRemoveThePartialFile) {
    LocalFS local(dir_ / "dest");
    const int missing = [&] {
        try {
            writeFile(local, "A001.mov", dir_ / "card/gone.mov");
        } catch (const PosixError& e) {
            EXPECT_EQ(e.path(), (dir_ / "card/gone.mov").string());
            return e.code().value();
        }
        return 0;
    }();
    EXPECT_EQ(missing, ENOENT);
    EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());

    // The card fails on the third read.
    const auto src = source("A002.mov", footage(5 << 20));
    LocalFS flaky(dir_ / "dest", {.chunkBytes = 1 << 20, .sourceReader = [](int fd, const std::string& path) {
                                      auto reads = std::make_shared<int>(0);
                                      auto inner = marlox::CopyPipeline::standardReader(fd, path);
                                      return marlox::CopyPipeline::Reader([=](std::span<std::byte> into) {
                                          if (++*reads == 3) throw PosixError(EIO, path);
                                          return inner(into);
                                      });
                                  }});
    EXPECT_THROW(writeFile(flaky, "A002.mov", src), PosixError);
    EXPECT_FALSE(fs::exists(dest("A002.mov")));
    EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());
}

// One destination's writes fail the way a full, failing or lying disk fails them.
TEST_F(LocalWriteFile, InjectedWriteAndFlushFailures) {
    const std::string bytes = footage(3 << 20);
    const auto src = source("A001.mov", bytes);
    struct Case {
        const char* what;
        std::function<void(FailingCalls&)> arrange;
        int posixError;        // 0 when a refusal is expected
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"disk full on the second chunk", [](FailingCalls& c) { c.failWrite(2, ENOSPC); }, ENOSPC, ""},
        {"I/O error mid-write", [](FailingCalls& c) { c.failWrite(3, EIO); }, EIO, ""},
        {"a write that writes nothing", [](FailingCalls& c) { c.failWrite(1, 0); }, EIO, ""},
        {"write-back of an earlier chunk fails",
         [](FailingCalls& c) {
             c.table->syncFileRange = [](int, off_t, off_t, unsigned flags) {
                 if (!(flags & SYNC_FILE_RANGE_WAIT_AFTER)) return 0;
                 errno = EIO;
                 return -1;
             };
         },
         EIO, ""},
        {"the flush fails", [](FailingCalls& c) { c.failFsync(EIO); }, 0,
         "cannot flush DAY1/A001.mov to device (fsync errno 5)"},
        {"the flush is unsupported and so is the fallback", [](FailingCalls& c) { c.failFsync(EINVAL, ENOTSUP); }, 0,
         "cannot flush DAY1/A001.mov to device (fsync errno 22, fdatasync errno 95)"},
        {"disk full at the rename",
         [](FailingCalls& c) {
             c.table->renameat2 = [](const char*, const char*, unsigned) {
                 errno = ENOSPC;
                 return -1;
             };
         },
         0, "cannot put DAY1/A001.mov into place: the destination ran out of space"},
        {"the folder changed volume",
         [](FailingCalls& c) {
             c.table->renameat2 = [](const char*, const char*, unsigned) {
                 errno = EXDEV;
                 return -1;
             };
         },
         0, "cannot put DAY1/A001.mov into place: the destination directory changed volume mid-copy"},
        {"any other rename error",
         [](FailingCalls& c) {
             c.table->renameat2 = [](const char*, const char*, unsigned) {
                 errno = EACCES;
                 return -1;
             };
         },
         0, "cannot put DAY1/A001.mov into place: errno 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingCalls calls;
        c.arrange(calls);
        LocalFS local(dir_ / "dest", {.chunkBytes = 1 << 20, .calls = calls.table});
        if (c.posixError) {
            try {
                writeFile(local, "DAY1/A001.mov", src);
                ADD_FAILURE() << "the write succeeded";
            } catch (const PosixError& e) {
                EXPECT_EQ(e.code().value(), c.posixError);
                // Names the in-flight file.
                EXPECT_TRUE(fs::path(e.path()).filename().string().starts_with(marlox::FileIO::workingNamePrefix))
                    << e.path();
            }
        } else {
            EXPECT_EQ(refusal([&] { writeFile(local, "DAY1/A001.mov", src); }), c.refusal);
        }
        EXPECT_FALSE(fs::exists(dest("DAY1/A001.mov")));
        EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());
    }

    // The fallback flush stands in when the full one is unsupported.
    FailingCalls fallback;
    fallback.failFsync(EINVAL, 0);
    LocalFS local(dir_ / "dest", {.calls = fallback.table});
    writeFile(local, "DAY1/A001.mov", src);
    EXPECT_TRUE(marlox::test::readFile(dest("DAY1/A001.mov")) == bytes);
}

TEST_F(LocalWriteFile, InterruptedWritesContinueWhereTheyStopped) {
    const std::string bytes = footage(1 << 20);
    const auto src = source("A001.mov", bytes);
    FailingCalls calls;
    int call = 0;
    calls.table->write = [&](int fd, const void* data, std::size_t count) -> ssize_t {
        // Interrupted, then short, then whole.
        if (++call % 3 == 1) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, call % 3 == 2 ? std::min<std::size_t>(count, 5000) : count);
    };
    LocalFS local(dir_ / "dest", {.uncachedWrites = false, .calls = calls.table});
    writeFile(local, "A001.mov", src);
    EXPECT_TRUE(marlox::test::readFile(dest("A001.mov")) == bytes);
    EXPECT_EQ(call, 3);
}

TEST_F(LocalWriteFile, TheSourceStreamHasherSeesEveryByteOnce) {
    const std::string bytes = footage((2 << 20) + 3);
    const auto src = source("A001.mov", bytes);
    auto companion = std::make_shared<marlox::MD5Hasher>();
    auto hasher = std::make_shared<marlox::SourceStreamHasher>(HashAlgorithm::xxh64, std::make_shared<marlox::XXH64>(),
                                                               companion);
    LocalFS local(dir_ / "dest", {.chunkBytes = 1 << 20});
    local.writeFile("A001.mov", src, static_cast<std::int64_t>(bytes.size()), 0, hasher, {}, {});
    marlox::XXH64 expected;
    expected.update(bytes);
    marlox::MD5Hasher md5;
    md5.update(bytes);
    EXPECT_EQ(hasher->primaryDigest(), expected.finalizeHex());
    EXPECT_EQ(companion->finalizeHex(), md5.finalizeHex());
    EXPECT_EQ(local.readBackHash("A001.mov", HashAlgorithm::xxh64), hasher->primaryDigest());
}

TEST_F(LocalWriteFile, SeveralWritesAtOnceOnOneDestination) {
    LocalFS local(dir_ / "dest", {.xattrWarnings = std::make_shared<marlox::XattrWarnings>()});
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i) {
        contents.push_back(footage(300'000 + i, static_cast<std::uint32_t>(i)));
        source("C" + std::to_string(i) + ".mov", contents.back());
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            const std::string name = "C" + std::to_string(i) + ".mov";
            writeFile(local, "DAY1/" + name, dir_ / "card" / name);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(dir_.read("dest/DAY1/C" + std::to_string(i) + ".mov") == contents[static_cast<std::size_t>(i)]);
}

// Delivered pages are not in the page cache, so the read-back that follows reads the medium.
TEST_F(LocalWriteFile, DeliveredFilesLeaveNoPagesInTheCache) {
    const std::string bytes = footage((5 << 20) + 777, 3);
    const auto src = source("A001.mov", bytes);
    if (marlox::test::isMemoryBacked(dir_.path())) GTEST_SKIP() << dir_.path() << " lives in memory";
    LocalFS local(dir_ / "dest");
    writeFile(local, "A001.mov", src);
    const auto resident = marlox::test::residentPages(dest("A001.mov"));
    if (!resident) GTEST_SKIP() << "the page cache cannot be observed here";
    EXPECT_EQ(*resident, 0u);

    // A cached writer leaves them (the check above would catch a cached write).
    LocalFS cached(dir_ / "dest", {.uncachedWrites = false});
    writeFile(cached, "A002.mov", src);
    EXPECT_GT(marlox::test::residentPages(dest("A002.mov")).value_or(0), 0u);
}

TEST_F(LocalWriteFile, UncachedSourceReadsComeFromTheCard) {
    for (const std::size_t size : {std::size_t{(1 << 20) + 4097}, std::size_t{(9 << 20) + 1}}) {
        SCOPED_TRACE(size);
        const std::string bytes = footage(size, 4);
        const auto src = source("A001.mov", bytes);
        if (marlox::test::isMemoryBacked(dir_.path())) GTEST_SKIP() << dir_.path() << " lives in memory";
        if (marlox::test::residentPages(src).value_or(0) == 0) GTEST_SKIP() << "the page cache cannot be observed here";
        auto reads = std::make_shared<marlox::SourceReadCounter>();
        LocalFS local(dir_ / "dest", {.sourceReads = reads});
        auto uncached = local.withUncachedSourceReads();
        auto hasher = std::make_shared<marlox::XXH3_128>();
        uncached->writeFile("A001.mov", src, static_cast<std::int64_t>(size), 0, hasher, {}, {});
        EXPECT_EQ(hasher->finalizeHex(), marlox::XXH3_128::hashHex(bytes));
        EXPECT_EQ(reads->opens(src.string()), 1);
        EXPECT_EQ(marlox::test::residentPages(src), 0u);
        // An ordinary copy leaves the card's pages cached.
        writeFile(local, "A002.mov", src);
        EXPECT_GT(marlox::test::residentPages(src).value_or(0), 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// Sessions

TEST_F(LocalWriteFile, SessionWritesBehindAndKeepsLittleCached) {
    const auto src = source("A001.mov", "x");
    if (marlox::test::isMemoryBacked(dir_.path())) GTEST_SKIP() << dir_.path() << " lives in memory";
    LocalFS local(dir_ / "dest");
    auto session = open(local, "A001.mov", src);
    constexpr std::size_t piece = 1 << 20;
    const std::string bytes = footage(4 * piece + 100, 3);
    // Odd lengths too: writing behind needs no alignment.
    session->write(std::string_view(bytes).substr(0, piece));
    session->write(std::string_view(bytes).substr(piece, 2 * piece - 7));
    session->write(std::string_view(bytes).substr(3 * piece - 7));
    if (!session->writingBehind()) {
        session->abandon();
        GTEST_SKIP() << "the temporary folder's volume starts no write-back early";
    }
    const auto cached = marlox::test::residentPages(session->temp());
    if (!cached) GTEST_SKIP() << "the page cache cannot be observed here";
    // Only the last write may still be cached; the first two are on the medium and dropped.
    EXPECT_LE(*cached, (piece + 100 + 7) / 4096 + 2);
    session->commit();
    EXPECT_EQ(marlox::test::residentPages(dest("A001.mov")), 0u);
    EXPECT_EQ(dir_.read("dest/A001.mov"), bytes);
}

TEST_F(LocalWriteFile, SessionLifecycle) {
    const auto src = source("A001.mov", "clip");
    LocalFS local(dir_ / "dest");
    auto session = open(local, "DAY1/A001.mov", src);
    EXPECT_FALSE(session->replacesOccupant());
    EXPECT_TRUE(fs::exists(session->temp()));
    EXPECT_EQ(session->temp().parent_path(), dest("DAY1"));
    EXPECT_TRUE(session->temp().filename().string().starts_with(marlox::FileIO::workingNamePrefix));
    session->write(std::string_view("cl"));
    session->write(std::span<const std::byte>());
    session->write(std::as_bytes(std::span<const char>("ip", 2)));
    EXPECT_FALSE(fs::exists(dest("DAY1/A001.mov")));
    session->commit();
    EXPECT_TRUE(session->published());
    EXPECT_EQ(dir_.read("dest/DAY1/A001.mov"), "clip");
    EXPECT_FALSE(fs::exists(session->temp()));
    // After a commit, abandon does nothing, however often.
    session->abandon();
    session->abandon();
    EXPECT_EQ(dir_.read("dest/DAY1/A001.mov"), "clip");

    // Abandoned twice: removed once, nothing thrown.
    auto dropped = open(local, "DAY1/A002.mov", src);
    dropped->write(std::string_view("part"));
    dropped->abandon();
    EXPECT_FALSE(fs::exists(dropped->temp()));
    dropped->abandon();
    EXPECT_FALSE(fs::exists(dest("DAY1/A002.mov")));

    // Letting go of a session neither publishes nor removes its file.
    fs::path temp;
    {
        auto forgotten = open(local, "DAY1/A003.mov", src);
        temp = forgotten->temp();
    }
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(dest("DAY1/A003.mov")));
}

TEST_F(LocalWriteFile, AFileThatTurnsUpDuringTheWriteIsLeftAlone) {
    const auto src = source("A001.mov", "clip");
    for (bool exclusiveRename : {true, false}) {
        SCOPED_TRACE(exclusiveRename);
        FailingCalls calls;
        if (!exclusiveRename) calls.withoutExclusiveRename(ENOTSUP);
        LocalFS local(dir_ / "dest", {.calls = calls.table});
        fs::remove_all(dir_ / "dest");
        auto session = open(local, "A001.mov", src);
        session->write(std::string_view("clip"));
        dir_.write("dest/A001.mov", "someone else's");
        EXPECT_EQ(refusal([&] { session->commit(); }),
                  "cannot put A001.mov into place: a file appeared at that path while this one was being written; it "
                  "was left in place");
        EXPECT_EQ(dir_.read("dest/A001.mov"), "someone else's");
        EXPECT_FALSE(session->published());
        // The in-flight file waits for abandon.
        EXPECT_TRUE(fs::exists(session->temp()));
        session->abandon();
        EXPECT_TRUE(inFlightLeftovers(dir_ / "dest").empty());

        // Without a newcomer the commit goes through, exclusive rename or not.
        auto second = open(local, "A002.mov", src);
        second->write(std::string_view("clip"));
        second->commit();
        EXPECT_EQ(dir_.read("dest/A002.mov"), "clip");
    }
}

TEST_F(LocalWriteFile, AnOccupantReplacedByAFolderIsNotReplaced) {
    const auto src = source("A001.mov", "clip");
    dir_.write("dest/A001.mov", "old");
    LocalFS local(dir_ / "dest");
    auto session = open(local, "A001.mov", src);
    EXPECT_TRUE(session->replacesOccupant());
    session->write(std::string_view("clip"));
    fs::remove(dest("A001.mov"));
    fs::create_directories(dest("A001.mov/inside"));
    EXPECT_EQ(refusal([&] { session->commit(); }),
              "cannot put A001.mov into place: a directory already occupies that path, refusing to replace it, because "
              "removing it could destroy footage delivered there earlier");
    session->abandon();
    EXPECT_TRUE(fs::exists(dest("A001.mov/inside")));
}

TEST_F(LocalWriteFile, ASourceWithoutReadableAttributesStillCommits) {
    const auto src = source("A001.mov", "clip");
    LocalFS local(dir_ / "dest");
    auto session = open(local, "A001.mov", src);
    session->write(std::string_view("clip"));
    fs::remove(src);
    session->commit();
    EXPECT_EQ(dir_.read("dest/A001.mov"), "clip");

    // lstat of the source fails but stat answers: its time is set on the in-flight file by path.
    const auto again = source("A002.mov", "clip");
    setTime(again, 1600000000, 5);
    FailingCalls calls;
    calls.table->lstat = [&](const char* path, struct stat* info) {
        if (fs::path(path) == again) {
            errno = EACCES;
            return -1;
        }
        return ::lstat(path, info);
    };
    LocalFS failing(dir_ / "dest", {.calls = calls.table});
    writeFile(failing, "A002.mov", again);
    EXPECT_EQ(modified(dest("A002.mov")).tv_sec, 1600000000);
    EXPECT_EQ(modified(dest("A002.mov")).tv_nsec, 5);
}

TEST_F(LocalWriteFile, CreatingTheInFlightFileCanBeRefused) {
    const auto src = source("A001.mov", "clip");
    FailingCalls calls;
    calls.table->open = [](const char* path, int flags, mode_t mode) {
        if (flags & O_CREAT) {
            errno = EROFS;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    LocalFS local(dir_ / "dest", {.calls = calls.table});
    EXPECT_EQ(refusal([&] { local.openWrite("DAY1/A001.mov", src, 4, 0); }),
              "cannot create the in-flight file for DAY1/A001.mov: Read-only file system");
    EXPECT_EQ(refusal([&] { writeFile(local, "DAY1/A001.mov", src); }),
              "cannot create the in-flight file for DAY1/A001.mov: Read-only file system");
    // Folders are made only when the create says one is missing, so a refused create leaves nothing.
    EXPECT_FALSE(fs::exists(dest("DAY1")));
}

// Each destination has its own call table: one of several fed the same chunks fails alone.
TEST_F(LocalWriteFile, OneDestinationFailsWhileTheOthersFinish) {
    const std::string bytes = footage(3 << 20, 9);
    const auto src = source("A001.mov", bytes);
    std::vector<FailingCalls> calls(3);
    calls[0].failWrite(2, ENOSPC);
    calls[2].failFsync(EIO);
    std::vector<std::shared_ptr<marlox::DestinationWriteSession>> sessions;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        LocalFS member(dir_ / ("dest" + std::to_string(i)), {.calls = calls[i].table});
        sessions.push_back(member.openWrite("DAY1/A001.mov", src, static_cast<std::int64_t>(bytes.size()), 0));
    }
    std::vector<std::string> failures(calls.size());
    const auto chunk = std::as_bytes(std::span(bytes.data(), bytes.size()));
    for (std::size_t offset = 0; offset < bytes.size(); offset += 1 << 20)
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (!failures[i].empty()) continue;
            try {
                sessions[i]->write(chunk.subspan(offset, 1 << 20));
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (failures[i].empty()) {
            try {
                sessions[i]->commit();
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        }
        sessions[i]->abandon();
    }
    EXPECT_NE(failures[0].find("No space left on device"), std::string::npos) << failures[0];
    EXPECT_EQ(failures[1], "");
    EXPECT_EQ(failures[2], "cannot flush \u2068DAY1/A001.mov\u2069 to device (fsync errno 5)");
    EXPECT_TRUE(dir_.read("dest1/DAY1/A001.mov") == bytes);
    for (const char* failed : {"dest0", "dest2"}) {
        EXPECT_FALSE(fs::exists(dir_ / failed / "DAY1/A001.mov")) << failed;
        EXPECT_TRUE(inFlightLeftovers(dir_ / failed).empty()) << failed;
    }
}

// ---------------------------------------------------------------------------------------------
// Carried attributes

TEST_F(LocalWriteFile, TagsTravelQuarantineStays) {
    const auto src = source("A001.mov", "clip");
    if (!takesUserAttributes(src)) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(::lsetxattr(src.c_str(), tags.c_str(), "red", 3, 0), 0);
    ASSERT_EQ(::lsetxattr(src.c_str(), "user.com.apple.quarantine", "q", 1, 0), 0);
    auto warnings = std::make_shared<marlox::XattrWarnings>();
    LocalFS local(dir_ / "dest", {.xattrWarnings = warnings});
    writeFile(local, "A001.mov", src);
    EXPECT_EQ(marlox::Xattr::names(dest("A001.mov").string()), std::vector<std::string>{tags});
    EXPECT_TRUE(warnings->isEmpty());

    LocalFS bare(dir_ / "dest", {.preserveExtendedAttributes = false});
    writeFile(bare, "A002.mov", src);
    EXPECT_TRUE(marlox::Xattr::names(dest("A002.mov").string()).empty());

    // A destination refusing the attribute costs one warning; the copy stands.
    FailingCalls calls;
    calls.table->attributes.setAttribute = [](const char*, const char*, const void*, std::size_t) {
        errno = ENOTSUP;
        return -1;
    };
    LocalFS refusing(dir_ / "dest", {.xattrWarnings = warnings, .calls = calls.table});
    writeFile(refusing, "DAY1/A003.mov", src);
    EXPECT_EQ(dir_.read("dest/DAY1/A003.mov"), "clip");
    const auto lines = warnings->warningLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].english(), "DAY1/A003.mov: could not carry " + tags + " (errno 95)");
}

// A FUSE exFAT volume holds no extended attributes and cannot rename exclusively.
TEST(LocalFSOnExfat, DeliversWithoutAttributesOrExclusiveRename) {
    auto made = marlox::test::LoopDisk::make(marlox::test::LoopDisk::Volume::exfatFuse);
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& disk = *std::get<std::unique_ptr<marlox::test::LoopDisk>>(made);
    TempDir dir;
    const std::string bytes = footage((1 << 20) + 99, 5);
    const auto src = dir.write("card/A001.mov", bytes);
    setTime(src, 1700000000, 0);
    const bool tagged = takesUserAttributes(src) && ::lsetxattr(src.c_str(), tags.c_str(), "red", 3, 0) == 0;

    auto warnings = std::make_shared<marlox::XattrWarnings>();
    LocalFS local(disk.mountPoint(), {.xattrWarnings = warnings});
    const auto root = disk.mountPoint();
    writeFile(local, "DAY1/A001.mov", src);
    EXPECT_TRUE(marlox::test::readFile(root / "DAY1/A001.mov") == bytes);
    EXPECT_EQ(modified(root / "DAY1/A001.mov").tv_sec, 1700000000);
    EXPECT_EQ(local.readBackHash("DAY1/A001.mov", HashAlgorithm::xxh128), marlox::XXH3_128::hashHex(bytes));
    if (tagged) {
        const auto lines = warnings->warningLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].english(), "DAY1/A001.mov: could not carry " + tags + " (errno " + std::to_string(EOPNOTSUPP) + ")");
    }

    // Replacing works, and a newcomer is still refused through the fallback.
    writeFile(local, "DAY1/A001.mov", src);
    auto session = open(local, "DAY1/A002.mov", src);
    session->write(std::string_view("mine"));
    std::ofstream(root / "DAY1/A002.mov") << "theirs";
    EXPECT_EQ(refusal([&] { session->commit(); }),
              "cannot put DAY1/A002.mov into place: a file appeared at that path while this one was being written; it "
              "was left in place");
    session->abandon();
    EXPECT_EQ(marlox::test::readFile(root / "DAY1/A002.mov"), "theirs");
    EXPECT_TRUE(inFlightLeftovers(root).empty());

    local.mkdir("DAY2/A001", 1700000000120);
    EXPECT_EQ(modified(root / "DAY2/A001").tv_sec, 1700000000);
    EXPECT_TRUE(local.writeData("DAY1/roll.xxh", "list\n"));
    EXPECT_NO_THROW(local.syncDirectory("DAY1"));
    const auto fingerprint = local.writeFingerprint("DAY1/A001.mov", marlox::ChecksumKind::xxh128,
                                                    marlox::XXH3_128::hashHex(bytes), marlox::CopyMode::pro);
    EXPECT_TRUE(std::holds_alternative<marlox::Fingerprint::WriteOutcome::VolumeCannotCarry>(fingerprint.value()));
    local.moveFile("DAY1/moved.mov", root / "DAY1/A002.mov", 0);
    EXPECT_EQ(marlox::test::readFile(root / "DAY1/moved.mov"), "theirs");
}

}  // namespace
