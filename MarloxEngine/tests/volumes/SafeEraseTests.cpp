#include "volumes/SafeErase.h"

#include <gtest/gtest.h>

#include "FakeDeviceTree.h"
#include "TempDir.h"

using namespace marlox;

TEST(SafeErase, WholeDiskIdentifierByNameWhereTheTreeHasNoDevice) {
    const test::TempDir empty;
    const DiskIdentity::DeviceTree tree(empty / "sys", empty / "dev");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"sdb1", "sdb"},       {"sdb", "sdb"},         {"nvme0n1p2", "nvme0n1"}, {"nvme0n1", "nvme0n1"},
        {"mmcblk0p1", "mmcblk0"}, {"loop0p1", "loop0"}, {"loop0", "loop0"},
        {"disk4s1", std::nullopt}, {"dm-0", std::nullopt}, {"md0", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, disk] : cases) EXPECT_EQ(SafeErase::wholeDiskIdentifier(name, tree), disk) << name;
}

TEST(SafeErase, WholeDiskIdentifierOfStackedVolumes) {
    const test::FakeDeviceTree fake;
    const auto tree = fake.tree();
    // On one disk: that disk. Over several, or unknown: nothing, never one of them.
    EXPECT_EQ(SafeErase::wholeDiskIdentifier("dm-4", tree), "sdb");
    EXPECT_EQ(SafeErase::wholeDiskIdentifier("dm-0", tree), std::nullopt);
    EXPECT_EQ(SafeErase::wholeDiskIdentifier("md0p1", tree), std::nullopt);
    EXPECT_EQ(SafeErase::wholeDiskIdentifier("dm-2", tree), std::nullopt);
    EXPECT_EQ(SafeErase::wholeDiskIdentifier("cciss/c0d0p1", tree), "cciss/c0d0");
}
