#include "volumes/DiskIdentity.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "FakeDeviceTree.h"
#include "LoopDisk.h"
#include "TempDir.h"

using namespace marlox;
using namespace marlox::DiskIdentity;
namespace fs = std::filesystem;
using Disks = std::vector<std::string>;

namespace {

struct NameCase {
    std::string name;
    std::optional<std::string> disk;
};

const std::vector<NameCase> kNameCases{
    // Lettered families, whole disks and partitions.
    {"sdb1", "sdb"}, {"sdb", "sdb"}, {"sdaa12", "sdaa"}, {"hda3", "hda"}, {"vda", "vda"}, {"vda15", "vda"},
    {"xvdf2", "xvdf"}, {"sdzzzz1", "sdzzzz"}, {"sdb9999", "sdb"},
    // NVMe namespaces.
    {"nvme0n1p2", "nvme0n1"}, {"nvme0n1", "nvme0n1"}, {"nvme10n2p15", "nvme10n2"},
    // Numbered families with a "p" before the partition.
    {"mmcblk0p1", "mmcblk0"}, {"mmcblk0", "mmcblk0"}, {"loop0p1", "loop0"}, {"loop0", "loop0"},
    {"loop12", "loop12"}, {"nbd3p1", "nbd3"}, {"zram0", "zram0"}, {"rbd2p4", "rbd2"}, {"pmem0", "pmem0"},
    // Nothing: malformed numbers, missing parts, other shapes.
    {"", std::nullopt}, {"sd", std::nullopt}, {"sdb01", std::nullopt}, {"sdB1", std::nullopt},
    {"sdb1x", std::nullopt}, {"sdabcde1", std::nullopt}, {"sdb12345", std::nullopt}, {"nvme0", std::nullopt},
    {"nvme0n", std::nullopt}, {"nvme0n1p", std::nullopt}, {"nvme01n1", std::nullopt}, {"nvme0n1p01", std::nullopt},
    {"mmcblk0p", std::nullopt}, {"mmcblk", std::nullopt}, {"loop", std::nullopt}, {"loopx", std::nullopt},
    {"loop00", std::nullopt}, {"loop0p1p2", std::nullopt},
    // Stacked volumes and foreign names are for the device tree alone.
    {"dm-0", std::nullopt}, {"md0", std::nullopt}, {"md127p1", std::nullopt}, {"mapper/vg-home", std::nullopt},
    {"disk4s1", std::nullopt}, {"root", std::nullopt}, {"sr0", std::nullopt},
};

}  // namespace

TEST(DiskIdentity, NameRulesGiveTheWholeDisk) {
    for (const auto& c : kNameCases) EXPECT_EQ(wholeDiskByName(c.name), c.disk) << c.name;
}

TEST(DiskIdentity, StackedNames) {
    for (const std::string name : {"dm-0", "dm-12", "md0", "md127", "md127p1", "mapper/vg-home", "md/array"})
        EXPECT_TRUE(isStackedName(name)) << name;
    for (const std::string name : {"", "sdb1", "dm-", "dm-01", "dmx", "md", "mdadm", "loop0", "nvme0n1"})
        EXPECT_FALSE(isStackedName(name)) << name;
}

TEST(DiskIdentity, LoopNames) {
    for (const std::string name : {"loop0", "loop7", "loop12", "loop1023"}) EXPECT_TRUE(isLoopName(name)) << name;
    for (const std::string name : {"", "loop", "loop0p1", "loop01", "loopx", "loop12345", "sdb", "nbd0"})
        EXPECT_FALSE(isLoopName(name)) << name;
}

TEST(DiskIdentity, DeviceTreeFollowsPartitionsAndMembers) {
    const test::FakeDeviceTree fake;
    const auto tree = fake.tree();
    const std::vector<std::pair<std::string, std::optional<Disks>>> cases{
        {"sdb1", Disks{"sdb"}},
        {"sdb", Disks{"sdb"}},
        {"nvme0n1p2", Disks{"nvme0n1"}},
        {"dm-0", Disks{"sdb", "sdc"}},
        {"dm-1", Disks{"sdb", "sdc"}},  // followed down through dm-0
        {"md0", Disks{"nvme0n1", "sdc"}},
        {"md0p1", Disks{"nvme0n1", "sdc"}},  // a partition of a RAID sits on the RAID's disks
        {"dm-4", Disks{"sdb"}},              // two members, one disk
        {"dm-2", Disks{}},                   // no members: cannot be told
        {"dm-3", Disks{}},                   // a loop in the tree ends as unknown
        {"loop0", Disks{"loop0"}},
        {"loop0p1", Disks{"loop0"}},
        {"cciss/c0d0p1", Disks{"cciss/c0d0"}},
        {"sdz1", std::nullopt},
        {"../sdb1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, disks] : cases) EXPECT_EQ(tree.wholeDisks(name), disks) << name;

    EXPECT_EQ(tree.wholeDisks(makedev(8, 17)), Disks{"sdb"});
    EXPECT_EQ(tree.wholeDisks(makedev(253, 1)), (Disks{"sdb", "sdc"}));
    EXPECT_EQ(tree.wholeDisks(makedev(0, 23)), std::nullopt);
}

TEST(DiskIdentity, BackingFilesOfLoopDevices) {
    const test::FakeDeviceTree fake;
    const auto tree = fake.tree();
    const std::vector<std::pair<std::string, std::optional<fs::path>>> cases{
        {"loop0", fs::path("/srv/images/card 1.img")},
        {"loop0p1", std::nullopt},  // a partition: its whole disk has the file
        {"loop1", std::nullopt},    // nothing attached
        {"loop9", std::nullopt},    // no such device
        {"sdb", std::nullopt},
        {"../loop0", std::nullopt},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(tree.backingFile(name), file) << name;
}

TEST(DiskIdentity, NameRulesStandInWhereTheTreeHasNoDevice) {
    const test::FakeDeviceTree fake;
    const auto tree = fake.tree();
    EXPECT_EQ(wholeDisks("dm-0", tree), (Disks{"sdb", "sdc"}));
    EXPECT_EQ(wholeDisks("nvme1n1p3", tree), Disks{"nvme1n1"});
    EXPECT_EQ(wholeDisks("dm-9", tree), Disks{});
    EXPECT_EQ(wholeDisks("root", tree), Disks{});
    // The tree wins over the name: dm-2 exists and has no disks.
    EXPECT_EQ(wholeDisks("dm-2", tree), Disks{});
}

TEST(DiskIdentity, NodesOutsideSysfsAreFoundByTheirDeviceNumber) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a block device node needs root";
    const test::FakeDeviceTree fake;
    test::TempDir dev;
    fs::create_directories(dev / "mapper");
    if (::mknod((dev / "mapper" / "vg-home").c_str(), S_IFBLK | 0600, makedev(253, 1)) != 0)
        GTEST_SKIP() << "no block device node could be made here: " << std::strerror(errno);
    const DeviceTree tree(fake.sys(), dev.path());
    EXPECT_EQ(tree.wholeDisks("mapper/vg-home"), (Disks{"sdb", "sdc"}));
    EXPECT_EQ(tree.wholeDisks("mapper/absent"), std::nullopt);
}

// Every block device of this machine: the live tree answers, and where the name rules know a
// name they agree with it.
TEST(DiskIdentity, LiveTreeAgreesWithNameRules) {
    std::error_code ec;
    fs::directory_iterator it("/sys/class/block", ec);
    if (ec) GTEST_SKIP() << "this system has no /sys/class/block";
    const DeviceTree tree;
    int seen = 0;
    for (; it != fs::directory_iterator(); ++it) {
        std::string name = it->path().filename().string();
        std::replace(name.begin(), name.end(), '!', '/');
        const auto disks = tree.wholeDisks(name);
        // Other tests attach and detach loop devices meanwhile; their partitions come and go.
        if (!disks && !fs::exists(it->path())) continue;
        ASSERT_TRUE(disks.has_value()) << name;
        if (isStackedName(name)) continue;
        ASSERT_EQ(disks->size(), 1u) << name;
        if (const auto byName = wholeDiskByName(name)) {
            EXPECT_EQ(*byName, disks->front()) << name;
        }
        std::error_code noMembers;
        if (!fs::exists(it->path() / "partition") && fs::is_empty(it->path() / "slaves", noMembers)) {
            EXPECT_EQ(disks->front(), name);
        }
        ++seen;
    }
    if (seen == 0) GTEST_SKIP() << "this system lists no block devices";
}

TEST(DiskIdentity, LiveLoopDeviceIsItsOwnDisk) {
    auto made = test::LoopDisk::make();
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& loop = *std::get<std::unique_ptr<test::LoopDisk>>(made);
    const DeviceTree tree;
    EXPECT_EQ(tree.wholeDisks(loop.name()), Disks{loop.name()});
    struct stat st {};
    ASSERT_EQ(::stat(loop.device().c_str(), &st), 0);
    EXPECT_EQ(tree.wholeDisks(st.st_rdev), Disks{loop.name()});
    EXPECT_EQ(tree.backingFile(loop.name()), fs::canonical(loop.image()));
}

TEST(DiskIdentity, LivePartitionOfALoopDeviceBelongsToIt) {
    auto made = test::LoopDisk::make(test::LoopDisk::Volume::partitioned);
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& loop = *std::get<std::unique_ptr<test::LoopDisk>>(made);
    const std::string partition = loop.name() + "p1";
    if (!fs::exists("/sys/class/block/" + partition))
        GTEST_SKIP() << "this kernel shows no partitions of " << loop.name();
    EXPECT_EQ(DeviceTree().wholeDisks(partition), Disks{loop.name()});
}
