#pragma once
// Safe erase: the whole-disk identity of a block device, which tells a card's disk apart from
// the disks its backups sit on. Pure functions over the device tree; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "volumes/DiskIdentity.h"

namespace marlox::SafeErase {

// The whole disk of a block device named as under /dev, without "/dev/": sdb1 → sdb,
// nvme0n1p2 → nvme0n1, mmcblk0p1 → mmcblk0, loop0p1 → loop0; a whole disk gives itself. The
// device tree decides where it has the device, the name rules otherwise. A device-mapper or
// RAID volume gives its disk only when every member sits on that one disk: a volume spread
// over several disks, or one whose disks cannot be told, gives nothing, so it is never taken
// for any one of them.
std::optional<std::string> wholeDiskIdentifier(std::string_view bsdName);
std::optional<std::string> wholeDiskIdentifier(std::string_view bsdName, const DiskIdentity::DeviceTree& tree);

}  // namespace marlox::SafeErase
