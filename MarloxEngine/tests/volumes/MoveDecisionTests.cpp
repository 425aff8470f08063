#include "volumes/MoveDecision.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "RunTool.h"
#include "TempDir.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

dev_t deviceOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) throw std::runtime_error("stat failed: " + p.string());
    return st.st_dev;
}

// A read-only tmpfs on a private folder, unmounted when it goes.
class ReadOnlyMount {
public:
    // Empty when mounted; otherwise why not.
    std::string mount() {
        if (::geteuid() != 0) return "mounting a read-only volume needs root";
        fs::create_directory(point_);
        ::chmod(point_.c_str(), 0777);
        const auto tool = test::findTool("mount");
        if (!tool) return "no mount tool";
        // The folder's own permissions allow anyone to write; only the mount forbids it.
        if (test::runTool({tool->string(), "-t", "tmpfs", "-o", "ro,mode=0777", "tmpfs", point_.string()}, "/").exitCode != 0)
            return "tmpfs could not be mounted read-only";
        mounted_ = true;
        return {};
    }
    ~ReadOnlyMount() {
        if (const auto tool = test::findTool("umount"); mounted_ && tool) test::runTool({tool->string(), point_.string()}, "/");
    }
    const fs::path& point() const { return point_; }

private:
    test::TempDir dir_;
    fs::path point_ = dir_ / "ro";
    bool mounted_ = false;
};

// Makes a file unwritable even for root: the immutable flag, or plain permissions otherwise.
class UnwritableFile {
public:
    explicit UnwritableFile(const fs::path& file) : file_(file) {}
    std::string make() {
        if (::geteuid() != 0) {
            ::chmod(file_.c_str(), 0444);
            return {};
        }
        const int fd = ::open(file_.c_str(), O_RDONLY);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            if (fd >= 0) ::close(fd);
            return "this file system keeps no inode flags";
        }
        flags |= FS_IMMUTABLE_FL;
        const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        if (!set) return "the immutable flag could not be set here";
        immutable_ = true;
        return {};
    }
    ~UnwritableFile() {
        if (!immutable_) return;
        const int fd = ::open(file_.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }

private:
    fs::path file_;
    bool immutable_ = false;
};

}  // namespace

TEST(MoveDecision, NearestExistingWalksUpToWhatExists) {
    const test::TempDir dir;
    fs::create_directories(dir / "volume" / "Footage");
    EXPECT_EQ(MoveDecision::nearestExisting(dir / "volume" / "Footage"), dir / "volume" / "Footage");
    EXPECT_EQ(MoveDecision::nearestExisting(dir / "volume" / "Day 1" / "A001"), dir / "volume");
    // "." and ".." are folded before the walk.
    EXPECT_EQ(MoveDecision::nearestExisting(dir / "volume" / "." / "Footage" / ".." / "missing"), dir / "volume");
    // A dangling link counts as missing; the walk goes on to the link's parent.
    fs::create_symlink(dir / "gone", dir / "volume" / "link");
    EXPECT_EQ(MoveDecision::nearestExisting(dir / "volume" / "link"), dir / "volume");
    EXPECT_EQ(MoveDecision::nearestExisting(""), std::nullopt);
}

TEST(MoveDecision, DeviceNumbers) {
    const test::TempDir dir;
    const auto missing = dir / "not yet" / "A001";
    EXPECT_EQ(MoveDecision::deviceIDOfExistingPath(missing), std::nullopt);
    EXPECT_EQ(MoveDecision::deviceIDOfNearestExisting(missing), deviceOf(dir.path()));
    EXPECT_EQ(MoveDecision::deviceIDOfExistingPath(dir.path()), deviceOf(dir.path()));
    EXPECT_EQ(MoveDecision::deviceIDOfExistingPath(""), std::nullopt);
    if (fs::is_directory("/dev/shm") && deviceOf("/dev/shm") != deviceOf(dir.path())) {
        EXPECT_NE(MoveDecision::deviceIDOfNearestExisting("/dev/shm/not here"),
                  MoveDecision::deviceIDOfNearestExisting(missing));
    }
}

TEST(MoveDecision, ShouldMoveOnlyOnOneKnownDeviceWithAChangeableSource) {
    struct Case {
        bool enabled;
        std::optional<dev_t> source, dest;
        bool readOnly;
        bool expected;
    };
    const std::vector<Case> cases{
        {true, 7, 7, false, true},
        {true, 7, 7, true, false},
        {false, 7, 7, false, false},
        {true, 7, 8, false, false},
        {true, std::nullopt, 7, false, false},
        {true, 7, std::nullopt, false, false},
        {true, std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoveDecision::shouldMove(c.enabled, c.source, c.dest, c.readOnly), c.expected)
            << c.enabled << " " << c.source.value_or(0) << " " << c.dest.value_or(0) << " " << c.readOnly;
}

TEST(MoveDecision, WritableLocationsAreNotReadOnly) {
    const test::TempDir dir;
    const auto file = dir.write("A001.mov", "frames");
    EXPECT_FALSE(MoveDecision::isReadOnly(dir.path()));
    EXPECT_FALSE(MoveDecision::isReadOnly(file));
    EXPECT_FALSE(MoveDecision::isReadOnly(dir / "missing"));
}

TEST(MoveDecision, AFolderOnAReadOnlyVolumeIsReadOnlyWhateverItsPermissions) {
    ReadOnlyMount volume;
    if (const auto why = volume.mount(); !why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(MoveDecision::isReadOnly(volume.point()));
}

TEST(MoveDecision, AnUnwritableFileOnAWritableVolumeIsReadOnly) {
    const test::TempDir dir;
    const auto file = dir.write("A001.mov", "frames");
    UnwritableFile unwritable(file);
    if (const auto why = unwritable.make(); !why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(MoveDecision::isReadOnly(file));
    EXPECT_FALSE(MoveDecision::isReadOnly(dir.path()));
}
