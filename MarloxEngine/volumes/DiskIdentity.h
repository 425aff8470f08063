#pragma once
// Which whole disk a block device belongs to. Two layers: name rules (text in, disk name out,
// pure) and a reader of the kernel's device tree (sysfs, and the /dev nodes it points at),
// which alone can see through partitions whose names follow no rule and through device-mapper
// and RAID volumes. Values and pure functions; the reader only reads files. Any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace marlox::DiskIdentity {

// The whole disk of a kernel block-device name (as under /dev, without "/dev/"): sdb1 → sdb,
// nvme0n1p2 → nvme0n1, mmcblk0p1 → mmcblk0, loop0p1 → loop0; a whole disk gives itself.
// Families: sd, hd, vd, xvd + letters [+ partition number]; nvme<N>n<M> [p<P>]; loop, nbd,
// mmcblk, zram, rbd, pmem + <N> [p<P>]. Numbers have one to four digits and no leading zero
// unless they are the single digit 0. Stacked volumes (dm-N, mdN) and any other name give
// nothing: only the device tree knows their disks.
std::optional<std::string> wholeDiskByName(std::string_view name);

// Names of volumes assembled from other block devices: dm-N, mdN (and its partitions),
// mapper/…, md/…. Such a volume can sit on several disks.
bool isStackedName(std::string_view name);

// A loop device's whole-disk name ("loop3"): a disk whose blocks live in a file on some other
// volume.
bool isLoopName(std::string_view wholeDisk);

// Reads the kernel's view of block devices under two roots ("/sys" and "/dev" on the live
// system; copies of their layout in tests). Immutable; any thread.
class DeviceTree {
public:
    DeviceTree() = default;
    DeviceTree(std::filesystem::path sysRoot, std::filesystem::path devRoot)
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

    // The whole disks under a block device named as under /dev ("sdb1", "dm-0",
    // "mapper/vg-home"), sorted and without repeats: the device itself for a whole disk, the
    // parent disk for a partition, the disks of every member (slaves/, followed down) for a
    // device-mapper or RAID volume. None when the system has no such block device; an empty
    // list when it has one whose disks cannot be told (a volume without members).
    std::optional<std::vector<std::string>> wholeDisks(std::string_view name) const;
    // The same for a device number (st_dev of a file, st_rdev of a node). None for numbers
    // that are no block device, such as the anonymous ones of tmpfs, network and FUSE mounts.
    std::optional<std::vector<std::string>> wholeDisks(dev_t device) const;
    // The file an attached loop device ("loop3") reads its blocks from, as the kernel names it
    // for this process (" (deleted)" appended when the file is gone). None when the device is
    // no attached loop device or the name cannot be read.
    std::optional<std::filesystem::path> backingFile(std::string_view loop) const;

private:
    std::optional<std::vector<std::string>> wholeDisksOfEntry(const std::filesystem::path& entry) const;

    std::filesystem::path sysRoot_ = "/sys";
    std::filesystem::path devRoot_ = "/dev";
};

// The device tree's answer where it knows the device, else the name rule: sorted, without
// repeats, empty when the disks cannot be told.
std::vector<std::string> wholeDisks(std::string_view name, const DeviceTree& tree);

}  // namespace marlox::DiskIdentity
