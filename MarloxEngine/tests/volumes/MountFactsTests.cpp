#include "volumes/MountFacts.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "TempDir.h"

using namespace marlox;
namespace fs = std::filesystem;

namespace {

// Shapes the kernel writes: optional tagged fields (none, one, several), escaped blanks and
// backslashes, an empty source, options that make a mount read-only, a mount point mounted
// twice, and lines a reader must pass over.
constexpr std::string_view kSample =
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "40 28 0:35 / /mnt/nas rw,relatime shared:20 - nfs4 server:/export rw,vers=4.2\n"
    "41 28 8:17 / /media/ops/A001\\040CARD ro,nosuid,nodev,relatime shared:21 - exfat /dev/sdb1 rw,fmask=0022\n"
    "42 28 0:36 / /mnt/ssh rw,nosuid,nodev,relatime shared:22 - fuse.sshfs ops@host:/footage rw,user_id=0\n"
    "43 28 8:1 /export/sub /mnt/bind rw,relatime - ext4 /dev/sda1 ro,errors=remount-ro\n"
    "44 28 0:38 / /mnt/odd\\011tab\\012nl\\134back\\9zz rw - tmpfs  rw\n"
    "not a mount line\n"
    "45 28 0:39 / relative rw - tmpfs tmpfs rw\n"
    "46 28 0:40 / /mnt/short rw - tmpfs\n"
    "x 28 0:41 / /mnt/badid rw - tmpfs tmpfs rw\n"
    "48 28 0:42 / /mnt/nodash rw shared:1 tmpfs tmpfs rw\n"
    "49 40 0:43 / /mnt/nas rw - NFS4 other:/x rw\n"
    "50 28 8:18 / /mnt rw,relatime master:3 propagate_from:2 unbindable - XFS /dev/sdc1 rw\n"
    "\n";

const MountEntry& byID(const std::vector<MountEntry>& entries, std::int64_t id) {
    for (const auto& e : entries)
        if (e.mountID == id) return e;
    throw std::runtime_error("no such entry");
}

std::string resolved(const fs::path& p) {
    char buffer[PATH_MAX];
    return ::realpath(p.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Restores the current folder when it goes.
struct ScopedCurrentPath {
    explicit ScopedCurrentPath(const fs::path& p) : saved(fs::current_path()) { fs::current_path(p); }
    ~ScopedCurrentPath() { fs::current_path(saved); }
    fs::path saved;
};

}  // namespace

TEST(MountFacts, ParsesMountInfoFieldsAndEscapes) {
    const auto entries = MountFacts::parseMountInfo(kSample);
    std::vector<std::int64_t> ids;
    for (const auto& e : entries) ids.push_back(e.mountID);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{22, 28, 40, 41, 42, 43, 44, 49, 50}));

    const MountEntry root{.mountID = 28, .parentID = 1, .major = 8, .minor = 1, .root = "/", .mountPoint = "/",
                          .options = "rw,relatime", .fsType = "ext4", .source = "/dev/sda1",
                          .superOptions = "rw,errors=remount-ro"};
    EXPECT_EQ(byID(entries, 28), root);
    EXPECT_FALSE(root.readOnly());

    EXPECT_EQ(byID(entries, 41).mountPoint, "/media/ops/A001 CARD");
    EXPECT_TRUE(byID(entries, 41).readOnly());
    EXPECT_EQ(byID(entries, 43).root, "/export/sub");
    EXPECT_TRUE(byID(entries, 43).readOnly()) << "read-only file system under a read-write mount";
    EXPECT_EQ(byID(entries, 44).mountPoint, "/mnt/odd\ttab\nnl\\back\\9zz");
    EXPECT_EQ(byID(entries, 44).source, "");
    EXPECT_EQ(byID(entries, 49).fsType, "nfs4");
    EXPECT_EQ(byID(entries, 50).fsType, "xfs");
    EXPECT_EQ(byID(entries, 50).source, "/dev/sdc1");
    EXPECT_EQ(byID(entries, 42).fsType, "fuse.sshfs");

    EXPECT_TRUE(MountFacts::parseMountInfo("").empty());
    EXPECT_EQ(MountFacts::parseMountInfo("28 1 8:1 / / rw - ext4 /dev/sda1 rw").size(), 1u) << "no final line break";
}

TEST(MountFacts, FindsTheMountHoldingAPath) {
    const auto entries = MountFacts::parseMountInfo(kSample);
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"/", 28},
        {"/home/ops/footage", 28},
        {"/mnt", 50},
        {"/mnt/nasty/clip.mov", 50},  // a mount point matches whole components only
        {"/mnt/nas", 49},             // mounted twice: the later one is on top
        {"/mnt/nas/day 1/A001.mov", 49},
        {"/media/ops/A001 CARD/DCIM", 41},
        {"/media/ops/A001", 28},
        {"/mnt/ssh/reel", 42},
        {"/sys/kernel", 22},
    };
    for (const auto& [path, id] : cases) {
        const auto entry = MountFacts::entryContaining(entries, path);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(entry->mountID, id) << path;
    }
    EXPECT_FALSE(MountFacts::entryContaining({}, "/home"));
    EXPECT_FALSE(MountFacts::entryContaining({byID(entries, 40)}, "/home"));
}

TEST(MountFacts, TellsNetworkFileSystemsByType) {
    for (std::string_view type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "fuse.sshfs", "davfs",
                                  "fuse.davfs", "fuse.ceph-fuse", "NFS4", "Fuse.SSHFS"})
        EXPECT_TRUE(MountFacts::isNetworkType(type)) << type;
    for (std::string_view type : {"ext4", "xfs", "btrfs", "apfs", "exfat", "vfat", "ntfs3", "fuseblk", "fuse",
                                  "fuse.exfat", "tmpfs", "overlay", "", "nfsd", "fuse.", "fusectl"})
        EXPECT_FALSE(MountFacts::isNetworkType(type)) << type;
}

TEST(MountFacts, NearestExistingAncestor) {
    test::TempDir dir;
    dir.write("file", "x");
    fs::create_symlink(dir / "missing", dir / "dangling");
    const std::vector<std::pair<fs::path, fs::path>> cases{
        {dir.path(), dir.path()},
        {dir / "not" / "made" / "yet", dir.path()},
        {dir / "file", dir / "file"},
        {dir / "file" / "child", dir / "file"},
        {dir / "a" / ".." / "file", dir / "file"},
        {dir / "dangling" / "x", dir.path()},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(MountFacts::nearestExisting(path), expected) << path;
    EXPECT_EQ(MountFacts::nearestExisting("/"), fs::path("/"));
    EXPECT_FALSE(MountFacts::nearestExisting(""));

    const ScopedCurrentPath here(dir.path());
    EXPECT_EQ(MountFacts::nearestExisting("file"), dir / "file");
    EXPECT_EQ(MountFacts::nearestExisting("a/b://c"), dir.path());
}

TEST(MountFacts, GathersTheVolumeOfAFolderAndOfOneNotMadeYet) {
    test::TempDir dir;
    const auto facts = MountFacts::of(dir.path());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->path, resolved(dir.path()));
    ASSERT_FALSE(facts->mountPoint.empty());
    EXPECT_TRUE(facts->mountPoint == "/" || facts->path.starts_with(facts->mountPoint + "/") ||
                facts->path == facts->mountPoint);
    EXPECT_FALSE(facts->fsType.empty());
    EXPECT_EQ(facts->isNetwork, MountFacts::isNetworkType(facts->fsType));
    EXPECT_GT(facts->totalBytes, 0);
    EXPECT_LE(facts->availableBytes, facts->totalBytes);

    const auto later = MountFacts::of(dir / "Day 1" / "A001");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->path, facts->path);
    EXPECT_EQ(later->mountPoint, facts->mountPoint);
    EXPECT_EQ(later->fsType, facts->fsType);
    EXPECT_EQ(later->source, facts->source);
    EXPECT_EQ(later->readOnly, facts->readOnly);

    EXPECT_TRUE(MountFacts::of("/"));
    EXPECT_FALSE(MountFacts::of(""));
}

TEST(MountFacts, ReadOnlyMountWithBlanksInItsNames) {
    test::TempDir dir;
    const fs::path point = dir / "A001 CARD";
    fs::create_directory(point);
    if (::mount("card\tsource one", point.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "mounting a file system needs root here: " << std::strerror(errno);
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{point};

    const auto facts = MountFacts::of(point / "DCIM" / "100");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->path, resolved(point));
    EXPECT_EQ(facts->mountPoint, resolved(point));
    EXPECT_EQ(facts->fsType, "tmpfs");
    EXPECT_EQ(facts->source, "card\tsource one");
    EXPECT_TRUE(facts->readOnly);
    EXPECT_FALSE(facts->isNetwork);
}
