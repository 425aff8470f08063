#include "volumes/SafeErase.h"

namespace marlox::SafeErase {

std::optional<std::string> wholeDiskIdentifier(std::string_view bsdName) {
    return wholeDiskIdentifier(bsdName, DiskIdentity::DeviceTree());
}

std::optional<std::string> wholeDiskIdentifier(std::string_view bsdName, const DiskIdentity::DeviceTree& tree) {
    auto disks = DiskIdentity::wholeDisks(bsdName, tree);
    if (disks.size() != 1) return std::nullopt;
    return std::move(disks.front());
}

}  // namespace marlox::SafeErase
