#include "io/DurableFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "LocalFSTestSupport.h"
#include "TempDir.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;
namespace DurableFile = marlox::DurableFile;
using marlox::test::FailingCalls;
using marlox::test::inFlightLeftovers;
using marlox::test::TempDir;

namespace {

std::error_code errnoCode(int value) { return {value, std::generic_category()}; }

}  // namespace

TEST(DurableFile, WorkingNamesArePrefixAndUpperCaseUUID) {
    const std::regex shape(
        R"(\.marlox-zidodev_writing_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})");
    EXPECT_EQ(marlox::FileIO::workingNamePrefix.size(), 24u);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string name = DurableFile::workingName();
        EXPECT_EQ(name.size(), 60u);
        EXPECT_TRUE(std::regex_match(name, shape)) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(DurableFile, FlushUnsupportedOnlyWhenBothCallsSaySo) {
    for (int a : {ENODEV, EINVAL, ENOTTY, ENOTSUP, EOPNOTSUPP})
        for (int b : {ENODEV, EINVAL, ENOTTY, ENOTSUP, EOPNOTSUPP}) EXPECT_TRUE(DurableFile::flushUnsupported(a, b));
    for (auto [a, b] : std::vector<std::pair<int, int>>{
             {EIO, ENOTSUP}, {ENOTSUP, EIO}, {0, 0}, {EBADF, EINVAL}, {ENOSPC, ENOSPC}, {EROFS, EROFS}})
        EXPECT_FALSE(DurableFile::flushUnsupported(a, b)) << a << " " << b;
}

// What may stand at the target, by rule: a regular file is replaced only when the rule allows;
// a folder, a link or a FIFO is never replaced.
TEST(DurableFile, NeverReplacesWhatTheRuleKeeps) {
    TempDir dir;
    dir.write("list.md5", "earlier\n");
    dir.write("footage/A001.mov", "footage");
    fs::create_symlink(dir / "footage/A001.mov", dir / "link.md5");
    ASSERT_EQ(::mkfifo((dir / "fifo.md5").c_str(), 0600), 0);

    struct Case {
        const char* name;
        DurableFile::Occupant occupant;
        std::error_code expected;  // empty: written
    };
    const auto file = DurableFile::Occupant::file;
    const auto nothing = DurableFile::Occupant::nothing;
    const std::vector<Case> cases = {
        {"list.md5", file, {}},
        {"new.md5", file, {}},
        {"footage", file, errnoCode(EISDIR)},
        {"link.md5", file, errnoCode(EEXIST)},
        {"fifo.md5", file, errnoCode(EEXIST)},
        {"list.md5", nothing, errnoCode(EEXIST)},
        {"footage", nothing, errnoCode(EEXIST)},
        {"link.md5", nothing, errnoCode(EEXIST)},
        {"fresh.md5", nothing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.occupant == file ? " (replace a file)" : " (only a new name)"));
        struct stat before {};
        const bool existed = ::lstat((dir / c.name).c_str(), &before) == 0;
        const std::string earlier = existed && S_ISREG(before.st_mode) ? dir.read(c.name) : "";
        EXPECT_EQ(DurableFile::write(dir / c.name, "newer\n", {.occupant = c.occupant}), c.expected);
        if (!c.expected) {
            EXPECT_EQ(dir.read(c.name), "newer\n");
        } else {
            struct stat after {};
            ASSERT_EQ(::lstat((dir / c.name).c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            if (S_ISREG(before.st_mode)) { EXPECT_EQ(dir.read(c.name), earlier); }
        }
        EXPECT_TRUE(inFlightLeftovers(dir.path()).empty());
    }
    EXPECT_EQ(dir.read("footage/A001.mov"), "footage");
}

TEST(DurableFile, WriteNeedsItsFolderAndWriteBelowMakesIt) {
    TempDir dir;
    EXPECT_EQ(DurableFile::write(dir / "DAY1/list.md5", "x"), errnoCode(ENOENT));
    EXPECT_FALSE(fs::exists(dir / "DAY1"));
    EXPECT_EQ(DurableFile::write(dir / std::string("bad\0name", 8), "x"), errnoCode(EINVAL));

    EXPECT_FALSE(DurableFile::writeBelow(dir.path(), "DAY1/A/list.md5", "x"));
    EXPECT_EQ(dir.read("DAY1/A/list.md5"), "x");
    dir.write("DAY2", "a file in the way");
    EXPECT_EQ(DurableFile::writeBelow(dir.path(), "DAY2/list.md5", "x"), errnoCode(ENOTDIR));
    EXPECT_TRUE(inFlightLeftovers(dir.path()).empty());
}

TEST(DurableFile, ModeIsExactWhenGivenElseTheUmasks) {
    TempDir dir;
    ASSERT_FALSE(DurableFile::write(dir / "settings", "x", {.mode = 0600}));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "settings").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_FALSE(DurableFile::write(dir / "list.md5", "x"));
    ASSERT_EQ(::stat((dir / "list.md5").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// Every failing step leaves the earlier file and no working file; a failed folder flush after
// the rename is a failure though the new file stands.
TEST(DurableFile, EveryFailureIsReported) {
    struct Case {
        const char* what;
        std::function<void(FailingCalls&)> arrange;
        DurableFile::Occupant occupant;
        std::error_code expected;
        std::string left;  // what the target holds afterwards
    };
    const auto file = DurableFile::Occupant::file;
    const auto nothing = DurableFile::Occupant::nothing;
    const std::vector<Case> cases = {
        {"disk full mid-write", [](FailingCalls& c) { c.failWrite(1, ENOSPC); }, file, errnoCode(ENOSPC), "earlier"},
        {"file flush refused", [](FailingCalls& c) { c.failFsync(EIO); }, file, errnoCode(EIO), "earlier"},
        {"permissions refused",
         [](FailingCalls& c) {
             c.table->fchmod = [](int, mode_t) {
                 errno = EPERM;
                 return -1;
             };
         },
         file, errnoCode(EPERM), "earlier"},
        {"folder flush refused", [](FailingCalls& c) { c.failFolderFlushes(); }, file, errnoCode(EIO), "newer"},
        {"no exclusive rename, name taken", [](FailingCalls& c) { c.withoutExclusiveRename(); }, nothing,
         errnoCode(EEXIST), "earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("list.md5", "earlier");
        FailingCalls calls;
        c.arrange(calls);
        EXPECT_EQ(DurableFile::write(dir / "list.md5", "newer", {.occupant = c.occupant, .mode = 0644}, *calls.table),
                  c.expected);
        EXPECT_EQ(dir.read("list.md5"), c.left);
        EXPECT_TRUE(inFlightLeftovers(dir.path()).empty());
    }

    // A new folder whose entry cannot be flushed into its parent: nothing is written in it.
    TempDir dir;
    FailingCalls calls;
    calls.failFolderFlushes();
    EXPECT_EQ(DurableFile::writeBelow(dir.path(), "DAY1/list.md5", "x", {}, *calls.table), errnoCode(EIO));
    EXPECT_TRUE(fs::is_directory(dir / "DAY1"));
    EXPECT_FALSE(fs::exists(dir / "DAY1/list.md5"));

    // Without the exclusive rename a free name is still taken.
    FailingCalls plain;
    plain.withoutExclusiveRename(ENOSYS);
    EXPECT_FALSE(DurableFile::write(dir / "fresh.md5", "x", {.occupant = nothing}, *plain.table));
    EXPECT_EQ(dir.read("fresh.md5"), "x");
}
