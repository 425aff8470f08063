#include "destinations/LocalFS.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <sys/vfs.h>
#include <iostream>
#include <thread>
#include <linux/magic.h>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "LocalFSTestSupport.h"
#include "LoopDisk.h"
#include "TempDir.h"

namespace {

using marlox::test::digestOf;
namespace fs = std::filesystem;
using marlox::test::refusal;
using marlox::CopyCancelled;
using marlox::DestStat;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::LocalFSOptions;
using marlox::PosixError;
using marlox::SimpleDestError;
using marlox::test::FailingCalls;
using marlox::test::footage;
using marlox::test::inFlightLeftovers;
using marlox::test::TempDir;

const std::string isolateOpen = "\u2068", isolateClose = "\u2069";
std::string isolated(const std::string& s) { return isolateOpen + s + isolateClose; }

template <class F> int posixError(F&& operation) {
    try {
        operation();
    } catch (const PosixError& e) {
        return e.code().value();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a system error: " << e.what();
        return 0;
    }
    ADD_FAILURE() << "nothing failed";
    return 0;
}

void setTime(const fs::path& path, time_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct timespec modified(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mtim;
}

// ---------------------------------------------------------------------------------------------
// Construction and properties

TEST(LocalFS, ChunkSizesComeFromTheRootsVolumeUnlessGiven) {
    TempDir dir;
    const LocalFS local(dir.path());
    EXPECT_EQ(local.chunkBytes(), 8388608);
    // The temporary folder is on a local volume.
    EXPECT_EQ(local.readChunkBytes(), 8388608);

    LocalFSOptions given;
    given.chunkBytes = 1234567;
    given.readChunkBytes = 7;
    const LocalFS configured(dir.path(), given);
    EXPECT_EQ(configured.chunkBytes(), 1234567);
    EXPECT_EQ(configured.readChunkBytes(), 7);
}

TEST(LocalFS, PathsResolveBelowTheRoot) {
    const LocalFS local("/media/shuttle/DAY1", {.chunkBytes = 1 << 20, .readChunkBytes = 1 << 20});
    EXPECT_EQ(local.displayPath(""), "/media/shuttle/DAY1");
    EXPECT_EQ(local.displayPath("A001/CLIPS"), "/media/shuttle/DAY1/A001/CLIPS");
    EXPECT_EQ(local.resolve(""), "/media/shuttle/DAY1");
    // A leading slash never escapes the root.
    EXPECT_EQ(local.resolve("/etc").lexically_normal(), "/media/shuttle/DAY1/etc");
    EXPECT_EQ(LocalFS("/media/shuttle/", {.chunkBytes = 1, .readChunkBytes = 1}).resolve("a"), "/media/shuttle/a");
    EXPECT_EQ(LocalFS("/", {.chunkBytes = 1, .readChunkBytes = 1}).resolve("a"), "/a");
}

TEST(LocalFS, FixedAnswersAndTheUncachedCopy) {
    TempDir dir;
    auto warnings = std::make_shared<marlox::XattrWarnings>();
    auto reads = std::make_shared<marlox::SourceReadCounter>();
    LocalFS local(dir.path(), {.xattrWarnings = warnings, .sourceReads = reads});
    EXPECT_TRUE(local.reusesManifest());
    EXPECT_TRUE(local.mtimeReliable());
    EXPECT_TRUE(local.supportsMove());
    EXPECT_TRUE(local.supportsConcurrentVerify());
    EXPECT_EQ(local.readableSidecarRoots(), std::vector<fs::path>{dir.path()});
    EXPECT_FALSE(local.uncachedSourceReads());
    EXPECT_TRUE(local.uncachedWrites());
    EXPECT_TRUE(local.preserveExtendedAttributes());

    const auto uncached = std::dynamic_pointer_cast<LocalFS>(local.withUncachedSourceReads());
    ASSERT_TRUE(uncached);
    EXPECT_TRUE(uncached->uncachedSourceReads());
    EXPECT_FALSE(local.uncachedSourceReads());
    EXPECT_EQ(uncached->root(), dir.path());
    EXPECT_EQ(uncached->xattrWarnings(), warnings);
    EXPECT_EQ(uncached->sourceReads(), reads);
    EXPECT_EQ(uncached->calls(), local.calls());
    EXPECT_EQ(uncached->chunkBytes(), local.chunkBytes());
}

// ---------------------------------------------------------------------------------------------
// Folders and status

TEST(LocalFS, MkdirMakesTheChainAndStampsTheFolder) {
    TempDir dir;
    LocalFS local(dir.path());
    local.mkdir("DAY1/A001/CLIPS");
    EXPECT_TRUE(fs::is_directory(dir / "DAY1/A001/CLIPS"));
    EXPECT_NO_THROW(local.mkdir("DAY1/A001/CLIPS"));

    // Milliseconds before 1970 round toward the past like any time.
    for (const std::int64_t ms : {std::int64_t{1772368496789}, std::int64_t{-1500}, std::int64_t{0}}) {
        local.mkdir("DAY1", ms);
        const auto at = modified(dir / "DAY1");
        EXPECT_EQ(static_cast<std::int64_t>(at.tv_sec) * 1000 + at.tv_nsec / 1'000'000, ms);
        EXPECT_EQ(at.tv_nsec % 1'000'000, 0);
    }

    dir.write("DAY2", "a file in the way");
    EXPECT_EQ(posixError([&] { local.mkdir("DAY2/A001"); }), ENOTDIR);
    EXPECT_EQ(posixError([&] { local.mkdir("DAY2"); }), ENOTDIR);
    EXPECT_EQ(posixError([&] { local.mkdir(std::string("DAY3\0/x", 7)); }), EINVAL);
    EXPECT_FALSE(fs::exists(dir / "DAY3"));
}

TEST(LocalFS, StatDescribesTheEntryItselfAndExistsFollowsLinks) {
    TempDir dir;
    LocalFS local(dir.path());
    const auto clip = dir.write("A001.mov", "12345");
    setTime(clip, 1772368496, 789'999'999);
    EXPECT_EQ(local.stat("A001.mov"), (DestStat{5, 1772368496789, true}));
    setTime(clip, -2, 500'000'000);
    EXPECT_EQ(local.stat("A001.mov")->mtimeMs, -1500);
    setTime(clip, -1, 999'999'999);
    EXPECT_EQ(local.stat("A001.mov")->mtimeMs, 0);

    fs::create_symlink(clip, dir / "link.mov");
    fs::create_symlink(dir / "gone.mov", dir / "dangling.mov");
    fs::create_directory(dir / "CLIPS");
    EXPECT_FALSE(local.stat("link.mov")->isRegular);
    EXPECT_TRUE(local.exists("link.mov"));
    EXPECT_FALSE(local.stat("dangling.mov")->isRegular);
    EXPECT_FALSE(local.exists("dangling.mov"));
    EXPECT_FALSE(local.stat("CLIPS")->isRegular);
    EXPECT_TRUE(local.exists("CLIPS"));
    EXPECT_TRUE(local.exists(""));
    EXPECT_EQ(local.stat("gone.mov"), std::nullopt);
    EXPECT_FALSE(local.exists("gone.mov"));
    EXPECT_EQ(local.statChecked("gone.mov"), std::nullopt);
    EXPECT_FALSE(local.existsChecked("gone.mov"));
    EXPECT_EQ(local.stat("A001.mov/inside"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Small files

TEST(LocalFS, WriteDataReplacesWholeAndMakesTheFolderChainTopDown) {
    TempDir dir;
    FailingCalls calls;
    std::vector<std::string> flushedFolders;
    calls.table->open = [&](const char* path, int flags, mode_t mode) {
        if (flags & O_DIRECTORY) flushedFolders.push_back(fs::path(path).lexically_relative(dir.path()));
        return marlox::LocalSystemCalls::real()->open(path, flags, mode);
    };
    LocalFS local(dir.path(), {.calls = calls.table});

    ASSERT_TRUE(local.writeData("A/B/C/roll.md5", "first\n"));
    EXPECT_EQ(dir.read("A/B/C/roll.md5"), "first\n");
    // Each new folder's parent, from the top, then the list's own folder.
    EXPECT_EQ(flushedFolders, (std::vector<std::string>{".", "A", "A/B", "A/B/C"}));

    flushedFolders.clear();
    ASSERT_TRUE(local.writeData("A/B/C/roll.md5", "second\n"));
    EXPECT_EQ(dir.read("A/B/C/roll.md5"), "second\n");
    EXPECT_EQ(flushedFolders, std::vector<std::string>{"A/B/C"});

    ASSERT_TRUE(local.writeData("top.xxh", ""));
    EXPECT_EQ(dir.read("top.xxh"), "");
    EXPECT_TRUE(inFlightLeftovers(dir.path()).empty());
    EXPECT_EQ(fs::status(dir / "top.xxh").permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

TEST(LocalFS, WriteDataFailuresLeaveThePreviousFile) {
    TempDir dir;
    dir.write("DAY1/roll.md5", "earlier\n");
    fs::create_directories(dir / "DAY1/folder.md5");

    struct Case {
        const char* what;
        std::function<void(FailingCalls&)> arrange;
        std::string reason;  // the system's own words
    };
    const std::vector<Case> cases = {
        {"disk full mid-write", [](FailingCalls& c) { c.failWrite(1, ENOSPC); }, "No space left on device"},
        {"a write that writes nothing", [](FailingCalls& c) { c.failWrite(1, 0); }, "Input/output error"},
        {"flush refused", [](FailingCalls& c) { c.failFsync(EIO); }, "Input/output error"},
        {"rename refused",
         [](FailingCalls& c) {
             c.table->rename = [](const char*, const char*) {
                 errno = EACCES;
                 return -1;
             };
         },
         "Permission denied"},
        {"in-flight file cannot be made",
         [](FailingCalls& c) {
             c.table->open = [](const char* path, int flags, mode_t mode) {
                 if (flags & O_CREAT) {
                     errno = EROFS;
                     return -1;
                 }
                 return ::open(path, flags, mode);
             };
         },
         "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingCalls calls;
        c.arrange(calls);
        LocalFS local(dir.path(), {.calls = calls.table});
        const marlox::DataWrite written = local.writeData("DAY1/roll.md5", "newer\n");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.failure->english(), c.reason);
        EXPECT_EQ(dir.read("DAY1/roll.md5"), "earlier\n");
        EXPECT_TRUE(inFlightLeftovers(dir.path()).empty());
    }

    LocalFS local(dir.path());
    // A folder in the way stays.
    EXPECT_FALSE(local.writeData("DAY1/folder.md5", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "DAY1/folder.md5"));
    // A file in the way of the folder chain.
    EXPECT_EQ(local.storeSmallFile("DAY1/roll.md5/inner.md5", "x"), std::make_error_code(std::errc::not_a_directory));
    EXPECT_FALSE(local.writeData(std::string("DAY1/bad\0name", 13), "x"));
    EXPECT_EQ(marlox::test::entries(dir / "DAY1"), (std::set<std::string>{"folder.md5", "roll.md5"}));
}

TEST(LocalFS, WriteDataWithAFailedFinalFolderFlushKeepsTheNewFile) {
    TempDir dir;
    FailingCalls calls;
    calls.failFolderFlushes();
    LocalFS local(dir.path(), {.calls = calls.table});
    dir.write("roll.md5", "earlier\n");
    EXPECT_EQ(local.storeSmallFile("roll.md5", "newer\n"), std::make_error_code(std::errc::io_error));
    EXPECT_EQ(dir.read("roll.md5"), "newer\n");
}

// ---------------------------------------------------------------------------------------------
// Folder flushes

TEST(LocalFS, SyncDirectoryFlushesOrSaysWhyNot) {
    TempDir dir;
    fs::create_directories(dir / "DAY1/A001");
    EXPECT_NO_THROW(LocalFS(dir.path()).syncDirectory(""));
    EXPECT_NO_THROW(LocalFS(dir.path()).syncDirectory("DAY1/A001"));

    struct Case {
        const char* what;
        std::string rel;
        int full;
        std::optional<int> fallback;
        std::string refusal;  // empty: the flush counts as done
    };
    const std::vector<Case> cases = {
        {"a share refusing both flushes", "DAY1", ENOTSUP, ENOTSUP, ""},
        {"full flush refused, the fallback works", "DAY1", EINVAL, 0, ""},
        {"I/O error: no second try", "DAY1", EIO, std::nullopt,
         "the device reported a write error (Input/output error) when the folder DAY1 was flushed, so its entries "
         "may not be on the medium"},
        {"unsupported, then an I/O error", "", EINVAL, EIO,
         "the device reported a write error (Input/output error) when the folder . was flushed, so its entries may "
         "not be on the medium"},
        {"a refusal that loses nothing", "DAY1", EBADF, std::nullopt,
         "cannot flush the folder DAY1 to the device (fsync errno 9)"},
        {"unsupported, then a refusal that loses nothing", "DAY1", EINVAL, EBADF,
         "cannot flush the folder DAY1 to the device (fsync errno 22, fdatasync errno 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailingCalls calls;
        calls.failFsync(c.full, c.fallback);
        LocalFS local(dir.path(), {.calls = calls.table});
        if (c.refusal.empty()) EXPECT_NO_THROW(local.syncDirectory(c.rel));
        else EXPECT_EQ(refusal([&] { local.syncDirectory(c.rel); }), c.refusal);
    }
    // Once the device lost a folder's entries, no later flush of it through this destination or
    // its copies passes, though a fresh descriptor has no error left to report.
    FailingCalls lostOnce;
    std::atomic<int> flushes{0};
    lostOnce.table->fsync = [&](int fd) {
        if (flushes++ > 0) return ::fsync(fd);
        errno = EIO;
        return -1;
    };
    LocalFS lost(dir.path(), {.calls = lostOnce.table});
    EXPECT_THROW(lost.syncDirectory("DAY1"), marlox::FolderEntriesLost);
    EXPECT_THROW(lost.syncDirectory("DAY1/"), marlox::FolderEntriesLost);
    EXPECT_EQ(refusal([&] { LocalFS(lost).syncDirectory("DAY1"); }),
              "the device reported a write error when the folder DAY1 was flushed earlier, so its entries may not be "
              "on the medium");
    EXPECT_NO_THROW(lost.syncDirectory("DAY1/A001"));
    EXPECT_EQ(flushes.load(), 2);

    // The application rendering isolates the label.
    try {
        LocalFS(dir.path()).syncDirectory("NOPE");
        ADD_FAILURE();
    } catch (const SimpleDestError& e) {
        EXPECT_EQ(e.text().english(), "cannot open the folder NOPE to flush it to the device (errno 2)");
        EXPECT_EQ(e.text().key(), "cannot open the folder %@ to flush it to the device (errno %d)");
        EXPECT_EQ(e.text().app(), "cannot open the folder " + isolated("NOPE") + " to flush it to the device (errno 2)");
    }
}

// ---------------------------------------------------------------------------------------------
// Moves

TEST(LocalFS, MoveRenamesIntoPlace) {
    TempDir dir;
    const auto card = dir.write("card/A001.mov", "clip");
    setTime(card, 1700000000, 123'456'789);
    LocalFS local(dir / "dest");
    local.moveFile("DAY1/A001.mov", card, 0);
    EXPECT_FALSE(fs::exists(card));
    EXPECT_EQ(dir.read("dest/DAY1/A001.mov"), "clip");
    EXPECT_EQ(modified(dir / "dest/DAY1/A001.mov").tv_nsec, 123'456'789);

    // A regular file already there is replaced.
    const auto second = dir.write("card/A001 again.mov", "newer");
    local.moveFile("DAY1/A001.mov", second, 0);
    EXPECT_EQ(dir.read("dest/DAY1/A001.mov"), "newer");
}

TEST(LocalFS, MoveRefusals) {
    TempDir dir;
    const auto card = dir.write("card/A001.mov", "clip");
    fs::create_directories(dir / "dest/DAY1/folder.mov/inside");
    LocalFS local(dir / "dest");

    EXPECT_EQ(refusal([&] { local.moveFile("DAY1/folder.mov", card, 0); }),
              "refusing to move DAY1/folder.mov into place: something that is not a regular file already occupies "
              "that path, and removing it could destroy footage delivered there earlier");
    EXPECT_TRUE(fs::exists(card));
    EXPECT_TRUE(fs::exists(dir / "dest/DAY1/folder.mov/inside"));

    struct Case {
        int error;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {EEXIST, "a file appeared at that path while the move was being prepared; it was left in place"},
        {EXDEV, "the source and this destination folder are on different volumes, and a Move here may only rename: it "
                "never copies and deletes without verifying"},
        {EISDIR, "a directory now occupies that path; it was left in place"},
        {ENOTEMPTY, "a directory now occupies that path; it was left in place"},
        {EACCES, "Permission denied (errno 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FailingCalls calls;
        calls.withoutExclusiveRename(c.error);
        calls.table->rename = [error = c.error](const char*, const char*) {
            errno = error;
            return -1;
        };
        LocalFS failing(dir / "dest", {.calls = calls.table});
        EXPECT_EQ(refusal([&] { failing.moveFile("DAY1/new.mov", card, 0); }),
                  "cannot move DAY1/new.mov into place: " + c.reason + ". The source file was not moved");
        dir.write("dest/DAY1/old.mov", "old");
        EXPECT_EQ(refusal([&] { failing.moveFile("DAY1/old.mov", card, 0); }),
                  "cannot move DAY1/old.mov into place: " + c.reason +
                      ". The source file was not moved and the file already at the destination was left as it was");
        EXPECT_EQ(dir.read("dest/DAY1/old.mov"), "old");
        EXPECT_TRUE(fs::exists(card));
    }
}

TEST(LocalFS, MoveAcrossDevicesOnlyRenames) {
    std::string pattern = "/dev/shm/marlox-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "no /dev/shm folder: " << std::strerror(errno);
    const fs::path shm = pattern;
    TempDir dir;
    struct stat a {}, b {};
    ::stat(dir.path().c_str(), &a);
    ::stat(shm.c_str(), &b);
    if (a.st_dev == b.st_dev) {
        fs::remove_all(shm);
        GTEST_SKIP() << "the temporary folder and /dev/shm are one device here";
    }
    const auto card = dir.write("card/A001.mov", "clip");
    LocalFS local(shm);
    EXPECT_EQ(refusal([&] { local.moveFile("A001.mov", card, 0); }),
              "cannot move A001.mov into place: the source and this destination folder are on different volumes, and "
              "a Move here may only rename: it never copies and deletes without verifying. The source file was not "
              "moved");
    EXPECT_TRUE(fs::exists(card));
    EXPECT_FALSE(fs::exists(shm / "A001.mov"));
    fs::remove_all(shm);
}

// ---------------------------------------------------------------------------------------------
// Read-back

TEST(LocalFS, ReadBackHashesWhatIsStoredWithEveryAlgorithm) {
    TempDir dir;
    const std::string bytes = footage(3 * 1024 * 1024 + 17);
    dir.write("DAY1/A001.mov", bytes);
    LocalFS local(dir.path());
    for (HashAlgorithm algo : HashAlgorithm::allCases())
        EXPECT_EQ(local.readBackHash("DAY1/A001.mov", algo), digestOf(algo, bytes)) << algo.rawValue();
    dir.write("empty.mov", "");
    EXPECT_EQ(local.readBackHash("empty.mov", HashAlgorithm::md5), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(posixError([&] { local.readBackHash("gone.mov", HashAlgorithm::xxh64); }), ENOENT);
}

TEST(LocalFS, ReadBackChunkFollowsTheStoredSize) {
    TempDir dir;
    LocalFS local(dir.path());
    dir.write("small.mov", std::string(500'000, 'x'));
    fs::resize_file(dir.write("large.mov", ""), 20 << 20);
    dir.write("odd.mov", std::string((1 << 20) + 1, 'x'));
    EXPECT_EQ(local.readBackChunkBytes("small.mov"), 1 << 20);
    // Whole blocks, so the read can go past the page cache.
    EXPECT_EQ(local.readBackChunkBytes("odd.mov"), (1 << 20) + 4096);
    EXPECT_EQ(local.readBackChunkBytes("large.mov"), 8 << 20);
    EXPECT_EQ(local.readBackChunkBytes("gone.mov"), local.readChunkBytes());
    EXPECT_EQ(LocalFS(dir.path(), {.readChunkBytes = 3}).readBackChunkBytes("gone.mov"), 4096);
}

// Pages a buffered writer left in the cache are gone once the read-back has run: it read the
// medium, not the cache.
TEST(LocalFS, ReadBackComesFromTheMedium) {
    TempDir dir;
    const std::string bytes = footage((2 << 20) + 4097, 7);
    dir.write("A001.mov", bytes);
    if (marlox::test::isMemoryBacked(dir.path())) GTEST_SKIP() << dir.path() << " lives in memory";
    const auto before = marlox::test::residentPages(dir / "A001.mov");
    if (!before || *before == 0) GTEST_SKIP() << "the page cache of " << dir.path() << " cannot be observed";
    LocalFS local(dir.path());
    EXPECT_EQ(local.readBackHash("A001.mov", HashAlgorithm::xxh128), digestOf(HashAlgorithm::xxh128, bytes));
    const int probe = ::open((dir / "A001.mov").c_str(), O_RDONLY | O_DIRECT);
    if (probe < 0) GTEST_SKIP() << "the volume reads nothing past the page cache";
    ::close(probe);
    EXPECT_EQ(marlox::test::residentPages(dir / "A001.mov"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Batched commits

// The two ways a batch is made durable: the file system flushed once (where syncfs is trusted),
// or every file flushed, several at once.
struct FlushWay {
    const char* name;
    bool wholeFileSystem;
    bool nameless = true;  // false: a volume that gives every file a working name
};
const FlushWay flushWays[] = {{"one flush of the file system", true},
                              {"file by file", false},
                              {"one flush, files with working names", true, false},
                              {"file by file, files with working names", false, false}};

// Counts the flushes a destination makes and lets a test act inside the batch's flush.
struct CountingCalls {
    std::shared_ptr<marlox::LocalSystemCalls> table =
        std::make_shared<marlox::LocalSystemCalls>(*marlox::LocalSystemCalls::real());
    std::atomic<int> fileFlushes{0};
    std::atomic<int> batchFlushes{0};
    std::function<int()> duringFlush = [] { return 0; };  // nonzero: the flush fails with that errno
    std::mutex lock;                                     // duringFlush may run on several threads

    explicit CountingCalls(bool wholeFileSystem) {
        table->fsync = [this](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
                ++fileFlushes;
                if (const int error = act()) {
                    errno = error;
                    return -1;
                }
            }
            return ::fsync(fd);
        };
        if (!wholeFileSystem) {
            table->syncfs = nullptr;
            return;
        }
        table->syncfs = [this](int fd) {
            ++batchFlushes;
            if (const int error = act()) {
                errno = error;
                return -1;
            }
            return ::syncfs(fd);
        };
    }
    int act() {
        std::lock_guard guard(lock);
        return duringFlush();
    }
};

// Whether the temporary folder's file system is one the whole-file-system flush is used on.
bool syncsWholeFileSystem(const fs::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC || type == F2FS_SUPER_MAGIC;
}

struct StagedBatch {
    std::vector<std::string> rels;
    std::vector<std::string> contents;
    std::vector<std::shared_ptr<marlox::DestinationWriteSession>> sessions;
};

// Stages `count` files below DAY1 and DAY2 of `local` from sources in `card`.
StagedBatch stage(LocalFS& local, TempDir& card, int count) {
    StagedBatch batch;
    for (int i = 0; i < count; ++i) {
        const std::string rel = (i % 2 ? "DAY2/" : "DAY1/") + std::to_string(i) + ".jpg";
        const std::string bytes = footage(static_cast<std::size_t>(1000 + 4096 * i), static_cast<unsigned>(i));
        const fs::path src = card.write(rel, bytes);
        batch.sessions.push_back(local.writeStaged(rel, src, static_cast<std::int64_t>(bytes.size()), 0, nullptr,
                                                   nullptr, nullptr));
        batch.rels.push_back(rel);
        batch.contents.push_back(bytes);
    }
    return batch;
}

// A destination with `count` files staged, flushed the given way. `unsupported` when the
// temporary folder's file system is not flushed that way (the case is then passed over).
struct BatchDestination {
    TempDir card, dest;
    CountingCalls calls;
    LocalFS local;
    StagedBatch batch;
    bool unsupported;

    BatchDestination(const FlushWay& way, int count)
        : calls(way.wholeFileSystem),
          local(dest.path(), {.calls = calls.table}),
          unsupported(way.wholeFileSystem && !syncsWholeFileSystem(dest.path())) {
        if (!way.nameless)
            calls.table->open = [](const char* path, int flags, mode_t mode) {
                if ((flags & O_TMPFILE) == O_TMPFILE) {
                    errno = EOPNOTSUPP;
                    return -1;
                }
                return ::open(path, flags, mode);
            };
        if (unsupported) std::cout << dest.path() << " is not on a file system flushed as a whole\n";
        else batch = stage(local, card, count);
    }
};

std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SimpleDestError& e) {
        return e.text().english();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Nothing shows under a final name before the batch's flush; after it every file is in place,
// with its source's time, and no working file is left. One batch costs one flush where the file
// system allows, one per file elsewhere.
TEST(LocalFS, ABatchIsFlushedThenPutInPlace) {
    for (const FlushWay& way : flushWays) {
        SCOPED_TRACE(way.name);
        BatchDestination setup(way, 5);
        if (setup.unsupported) continue;
        // Plain references, not a structured binding: lambdas below capture them.
        TempDir &card = setup.card, &dest = setup.dest;
        CountingCalls& calls = setup.calls;
        LocalFS& local = setup.local;
        StagedBatch& batch = setup.batch;
        setTime(card / batch.rels[3], 1'600'000'000, 0);
        std::vector<std::string> shownDuringFlush;
        std::vector<std::string> leftoversDuringFlush;
        calls.duringFlush = [&] {
            for (const auto& rel : batch.rels)
                if (fs::exists(dest / rel)) shownDuringFlush.push_back(rel);
            if (leftoversDuringFlush.empty()) leftoversDuringFlush = inFlightLeftovers(dest.path());
            return 0;
        };

        const auto outcomes = local.commitBatch(batch.sessions);

        EXPECT_TRUE(shownDuringFlush.empty()) << testing::PrintToString(shownDuringFlush);
        ASSERT_EQ(outcomes.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_FALSE(outcomes[i]) << failureText(outcomes[i]);
            EXPECT_EQ(dest.read(batch.rels[i]), batch.contents[i]) << batch.rels[i];
        }
        EXPECT_EQ(modified(dest / batch.rels[3]).tv_sec, 1'600'000'000);
        EXPECT_TRUE(inFlightLeftovers(dest.path()).empty());
        // A file made without a name shows nowhere before its commit.
        EXPECT_EQ(leftoversDuringFlush.empty(), way.nameless) << testing::PrintToString(leftoversDuringFlush);
        EXPECT_EQ(calls.batchFlushes.load(), way.wholeFileSystem ? 1 : 0);
        EXPECT_EQ(calls.fileFlushes.load(), way.wholeFileSystem ? 0 : 5);
    }
}

// A flush of the whole file system that fails fails every file of the batch, and none of them
// is renamed into place; flushed file by file, only the file whose flush failed fails.
TEST(LocalFS, AFailedBatchFlushRenamesNothingItCovered) {
    for (const FlushWay& way : flushWays) {
        SCOPED_TRACE(way.name);
        BatchDestination setup(way, 4);
        if (setup.unsupported) continue;
        TempDir& dest = setup.dest;
        CountingCalls& calls = setup.calls;
        LocalFS& local = setup.local;
        StagedBatch& batch = setup.batch;
        int flushes = 0;
        calls.duringFlush = [&] { return ++flushes == 2 || way.wholeFileSystem ? EIO : 0; };

        const auto outcomes = local.commitBatch(batch.sessions);

        ASSERT_EQ(outcomes.size(), 4u);
        int failed = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (!outcomes[i]) {
                EXPECT_EQ(dest.read(batch.rels[i]), batch.contents[i]);
                continue;
            }
            ++failed;
            EXPECT_FALSE(fs::exists(dest / batch.rels[i])) << batch.rels[i];
            EXPECT_EQ(failureText(outcomes[i]),
                      "cannot flush " + batch.rels[i] + " to device (" +
                          (way.wholeFileSystem ? "syncfs" : "fsync") + " errno 5)");
        }
        EXPECT_EQ(failed, way.wholeFileSystem ? 4 : 1);
        EXPECT_TRUE(inFlightLeftovers(dest.path()).empty()) << "failed files leave no working file";
    }
}

// A file that turned up at a staged file's name while the batch was flushed is left alone: that
// file fails, the rest of the batch is put in place.
TEST(LocalFS, ABatchNeverReplacesANameThatTurnedUp) {
    for (const FlushWay& way : flushWays) {
        SCOPED_TRACE(way.name);
        BatchDestination setup(way, 3);
        if (setup.unsupported) continue;
        TempDir& dest = setup.dest;
        CountingCalls& calls = setup.calls;
        LocalFS& local = setup.local;
        StagedBatch& batch = setup.batch;
        calls.duringFlush = [&] {
            if (!fs::exists(dest / batch.rels[1])) dest.write(batch.rels[1], "someone else's");
            return 0;
        };

        const auto outcomes = local.commitBatch(batch.sessions);

        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_FALSE(outcomes[0]);
        EXPECT_FALSE(outcomes[2]);
        ASSERT_TRUE(outcomes[1]);
        EXPECT_NE(failureText(outcomes[1]).find("a file appeared at that path"), std::string::npos)
            << failureText(outcomes[1]);
        EXPECT_EQ(dest.read(batch.rels[1]), "someone else's");
        EXPECT_EQ(dest.read(batch.rels[2]), batch.contents[2]);
        EXPECT_TRUE(inFlightLeftovers(dest.path()).empty());
    }
}

// The read-back of a file a batch put in place comes from the medium: none of its pages is
// cached once it has run.
TEST(LocalFS, ReadBackAfterABatchLeavesNothingInThePageCache) {
    TempDir card, dest;
    if (marlox::test::isMemoryBacked(dest.path())) GTEST_SKIP() << dest.path() << " lives in memory";
    const int probe = ::open(dest.write("probe", "x").c_str(), O_RDONLY | O_DIRECT);
    if (probe < 0) GTEST_SKIP() << "the volume reads nothing past the page cache";
    ::close(probe);
    LocalFS local(dest.path());
    StagedBatch batch = stage(local, card, 3);
    const auto outcomes = local.commitBatch(batch.sessions);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(outcomes[i]) << failureText(outcomes[i]);
        dest.read(batch.rels[i]);  // cached again by an ordinary read
        ASSERT_GT(marlox::test::residentPages(dest / batch.rels[i]).value_or(0), 0u);
        EXPECT_EQ(local.readBackHash(batch.rels[i], HashAlgorithm::xxh64),
                  digestOf(HashAlgorithm::xxh64, batch.contents[i]));
        EXPECT_EQ(marlox::test::residentPages(dest / batch.rels[i]), 0u) << batch.rels[i];
    }
}

// A file of a batch whose source has attributes to carry gets a working name, so that they can
// be set on it by name, and arrives with them.
TEST(LocalFS, AFileOfABatchKeepsTheAttributesItsSourceCarries) {
    TempDir card, dest;
    const auto src = card.write("DAY1/A001.jpg", "still");
    if (::lsetxattr(src.c_str(), "user.xdg.comment", "take 3", 6, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    LocalFS local(dest.path());
    const auto session = local.writeStaged("DAY1/A001.jpg", src, 5, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(inFlightLeftovers(dest.path()).size(), 1u);

    const auto outcomes = local.commitBatch(std::vector{session});

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0]) << failureText(outcomes[0]);
    EXPECT_EQ(dest.read("DAY1/A001.jpg"), "still");
    EXPECT_EQ(marlox::Xattr::value((dest / "DAY1/A001.jpg").string(), "user.xdg.comment"), "take 3");
    EXPECT_TRUE(inFlightLeftovers(dest.path()).empty());
}

// ---------------------------------------------------------------------------------------------
// Fingerprints

TEST(LocalFS, FingerprintsGoOnTheDeliveredFile) {
    TempDir dir;
    const auto clip = dir.write("DAY1/A001.mov", "clip");
    if (::lsetxattr(clip.c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user extended attributes here";
    LocalFS local(dir.path());
    const std::string x = digestOf(HashAlgorithm::xxh64, "clip");
    EXPECT_TRUE(local.writeFingerprint("DAY1/A001.mov", marlox::ChecksumKind::xxh64, x, marlox::CopyMode::pro)
                    .isWritten());
    const auto stored = marlox::Fingerprint::read(clip);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].digest, x);
    EXPECT_EQ(stored[0].mode, "pro");

    // The table's attribute calls are the ones used.
    FailingCalls calls;
    calls.table->attributes.setAttribute = [](const char*, const char*, const void*, std::size_t) {
        errno = ENOSPC;
        return -1;
    };
    const auto failed = LocalFS(dir.path(), {.calls = calls.table})
                            .writeFingerprint("DAY1/A001.mov", marlox::ChecksumKind::xxh64, x, marlox::CopyMode::pro);
    EXPECT_EQ(failed, marlox::Fingerprint::WriteOutcome::failed(ENOSPC, marlox::EngineText::verbatim("No space left on device")));
}

}  // namespace
