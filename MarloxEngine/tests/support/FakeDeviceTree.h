#pragma once
// A stand-in for /sys with block devices laid out and linked as the kernel does it.
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "volumes/DiskIdentity.h"

namespace marlox::test {

namespace fs = std::filesystem;

// A copy of the sysfs layout of a machine with two SATA disks, an NVMe disk, a device-mapper
// volume over sdb1 and sdc, LUKS on top of it, a RAID over sdc1 and nvme0n1p2 with a partition,
// a device-mapper volume on sdb alone, one without members, one that lists itself, an attached
// loop device with a partition, a loop device with nothing attached and a controller whose
// names hold a "/".
class FakeDeviceTree {
public:
    FakeDeviceTree() {
        device("devices/pci0/block/sdb");
        partition("devices/pci0/block/sdb/sdb1");
        partition("devices/pci0/block/sdb/sdb2");
        device("devices/pci0/block/sdc");
        partition("devices/pci0/block/sdc/sdc1");
        device("devices/pci0/nvme/block/nvme0n1");
        partition("devices/pci0/nvme/block/nvme0n1/nvme0n1p2");
        stacked("dm-0", {"../../../../pci0/block/sdb/sdb1", "../../../../pci0/block/sdc"});
        stacked("dm-1", {"../../dm-0"});
        stacked("md0", {"../../../../pci0/block/sdc/sdc1", "../../../../pci0/nvme/block/nvme0n1/nvme0n1p2"});
        partition("devices/virtual/block/md0/md0p1");
        stacked("dm-4", {"../../../../pci0/block/sdb/sdb1", "../../../../pci0/block/sdb/sdb2"});
        stacked("dm-2", {});
        stacked("dm-3", {"../../dm-3"});
        device("devices/virtual/block/loop0");
        dir_.write("sys/devices/virtual/block/loop0/loop/backing_file", "/srv/images/card 1.img\n");
        partition("devices/virtual/block/loop0/loop0p1");
        device("devices/virtual/block/loop1");
        device("devices/platform/cciss/block/cciss!c0d0");
        partition("devices/platform/cciss/block/cciss!c0d0/cciss!c0d0p1");
        number("8:17", "sdb1");
        number("253:1", "dm-1");
    }

    DiskIdentity::DeviceTree tree() const { return DiskIdentity::DeviceTree(sys(), dir_ / "dev"); }
    fs::path sys() const { return dir_ / "sys"; }

private:
    void device(const std::string& rel) {
        fs::create_directories(sys() / rel / "slaves");
        link(rel);
    }
    void partition(const std::string& rel) {
        fs::create_directories(sys() / rel);
        dir_.write("sys/" + rel + "/partition", "1\n");
        link(rel);
    }
    void stacked(const std::string& name, const std::vector<std::string>& members) {
        const std::string rel = "devices/virtual/block/" + name;
        device(rel);
        for (const auto& target : members) fs::create_directory_symlink(target, sys() / rel / "slaves" / fs::path(target).filename());
    }
    // class/block/<name> → ../../devices/…, as the kernel links it.
    void link(const std::string& rel) {
        fs::create_directories(sys() / "class" / "block");
        fs::create_directory_symlink("../../" + rel, sys() / "class" / "block" / fs::path(rel).filename());
    }
    void number(const std::string& majorMinor, const std::string& name) {
        fs::create_directories(sys() / "dev" / "block");
        fs::create_directory_symlink("../../class/block/" + name, sys() / "dev" / "block" / majorMinor);
    }

    TempDir dir_;
};

}  // namespace marlox::test
