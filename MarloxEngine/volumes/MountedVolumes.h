#pragma once
// The mounted volumes the disk list offers: the start-up volume and every volume mounted under
// the mount roots (/media/<user>, /run/media/<user>, /mnt), each with its kind, sizes, flags,
// camera and identity, sorted for display.
//
// Facts (the mount table, statvfs, device numbers, the device tree, labels and UUIDs through
// libblkid) are gathered behind `Facts`; the decisions (kind, read-only, sizes, order) take
// them as values, so they are tested with tables of facts.
//
// Listing reads files on every card (camera detection) and may block on slow or dead media: it
// never runs on the UI thread.
#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <sys/types.h>

#include "model/Volume.h"
#include "volumes/DeviceRegistry.h"
#include "volumes/MountFacts.h"

namespace marlox::Volumes {

inline constexpr std::string_view bootMountPath = "/";
// Never present on Linux; kept so the start-up rule reads as everywhere else.
inline constexpr std::string_view dataVolumePath = "/System/Volumes/Data";
// Seconds after a mount-table change at which the list is read again.
inline constexpr std::array<double, 5> rescanDelays{0.4, 1.0, 2.2, 4.5, 9.0};

// blocks × blockSize without overflow: negative operands count as 0, a product beyond the
// largest signed 64-bit value gives that value.
template <std::integral A, std::integral B>
constexpr std::int64_t statfsBytes(A blocks, B blockSize) {
    const auto clamp = [](auto v) -> unsigned __int128 {
        if constexpr (std::is_signed_v<decltype(v)>)
            if (v < 0) return 0;
        return static_cast<unsigned __int128>(v);
    };
    const unsigned __int128 product = clamp(blocks) * clamp(blockSize);
    constexpr auto largest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return product > largest ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(product);
}

// False when either is writable; an absent answer counts as not writable.
bool bootVolumeIsReadOnly(std::optional<bool> homeWritable, std::optional<bool> dataWritable);

// The network file-system type names of the decision table (lower case): smbfs, afpfs, nfs,
// webdav, ftp, ftpfs, cifs.
bool isNetworkTypeName(std::string_view typeName);

// Display order of kinds: system 0, sdcard 1, usb 2, ssd 3, external 4, network 5, cloud 6.
int kindRank(VolumeKind kind);

// /media/<user>, /run/media/<user> and /mnt.
std::vector<std::string> mountRoots(std::string_view userName);
// The same for the user running the process (none of the per-user roots when unknown).
std::vector<std::string> mountRoots();

// The label and UUID of the file system on a block device named as under /dev ("sdb1"), as
// libblkid reads them; udev's /dev/disk links when the device cannot be opened. The type
// ("exfat", "vfat", "ext4") only from libblkid: a FUSE mount's table entry does not name it.
struct FileSystemIdentity {
    std::optional<std::string> label = std::nullopt;
    std::optional<std::string> uuid = std::nullopt;
    std::optional<std::string> type = std::nullopt;
};
FileSystemIdentity fileSystemIdentity(const std::filesystem::path& devRoot, const std::string& name);

// Read from one statvfs call (and the mount table's type); all zero, empty and false when
// statvfs fails.
struct MountReading {
    std::int64_t totalBytes = 0;
    std::int64_t availableBytes = 0;  // free to an unprivileged user
    std::string typeName{};           // lower case
    bool readOnly = false;
    friend bool operator==(const MountReading&, const MountReading&) = default;
};

// What the system says about the block device behind a mount.
struct DiskDescription {
    std::optional<std::string> bsdName = std::nullopt;  // "sdb1"
    bool removable = false;
    bool ejectable = false;
    bool internal = false;
    std::string protocol{};  // the physical interconnect, "USB", "Secure Digital", …
    std::optional<std::string> mediaName = std::nullopt;  // as the device reports it, not trimmed
    std::optional<std::string> volumeUUID = std::nullopt;
    friend bool operator==(const DiskDescription&, const DiskDescription&) = default;
};

struct VolumeFacts {
    std::string path{};      // mount point
    std::int64_t mountID = 0;  // of the mount table; new for every mount
    std::optional<std::string> label = std::nullopt;  // the file system's own name
    MountReading reading{};
    bool network = false;  // a network-backed file system by its type
    std::optional<DiskDescription> description = std::nullopt;  // none: no block device or none readable
    std::optional<dev_t> device = std::nullopt;  // st_dev of the mount point
    friend bool operator==(const VolumeFacts&, const VolumeFacts&) = default;
};

// Facts shared by every volume of one listing.
struct ListingFacts {
    std::optional<dev_t> rootDevice = std::nullopt;  // st_dev of "/"
    std::optional<bool> homeWritable = std::nullopt;
    std::optional<bool> dataWritable = std::nullopt;
};

// "Solid State" or another medium type of a block device; none when unknown.
using MediumTypeOf = std::function<std::optional<std::string>(const std::string& bsdName)>;

// The kind decision; `fromTable` is set when no network or system rule decided (only then is a
// camera looked for). The medium type is asked only when no earlier row decides.
VolumeKind kind(const VolumeFacts& facts, const ListingFacts& listing, const MediumTypeOf& mediumType,
                bool* fromTable = nullptr);

using CameraOf = std::function<std::optional<CameraInfo>(const VolumeFacts& facts)>;

Volume volume(const VolumeFacts& facts, const ListingFacts& listing, const MediumTypeOf& mediumType,
              const CameraOf& camera);

// By kind rank, then by name case-insensitively in the current locale's collation.
void sortForDisplay(std::vector<Volume>& volumes);

// Where the facts come from. `system()` reads the live system.
class Facts {
public:
    virtual ~Facts() = default;
    // The listed mounts in mount-table order; none when the mount table cannot be read.
    virtual std::optional<std::vector<VolumeFacts>> volumes() const = 0;
    virtual ListingFacts listing() const = 0;
    virtual std::optional<std::string> mediumType(const std::string& bsdName) const = 0;

    static const Facts& system();
};

// The live system, its roots replaceable for tests. Immutable; any thread.
class SystemFacts final : public Facts {
public:
    struct Places {
        std::filesystem::path mountInfo = "/proc/self/mountinfo";
        std::filesystem::path sysRoot = "/sys";
        std::filesystem::path devRoot = "/dev";
        std::filesystem::path rootPath = "/";  // the start-up volume's mount point for the device test
        std::vector<std::string> mountRoots = Volumes::mountRoots();
    };
    SystemFacts() : SystemFacts(Places{}) {}
    explicit SystemFacts(Places places) : places_(std::move(places)), registry_(places_.sysRoot) {}

    std::optional<std::vector<VolumeFacts>> volumes() const override;
    ListingFacts listing() const override;
    std::optional<std::string> mediumType(const std::string& bsdName) const override;

    // The UUID of the file system on the block device with this number, read as the listing
    // reads it: libblkid on the device, udev's links only when it cannot be opened. None for a
    // number that is no block device, or when no UUID can be read.
    std::optional<std::string> volumeUUIDOf(dev_t device) const;
    // The same for the volume holding a path now; none when the path cannot be examined.
    std::optional<std::string> volumeUUIDAt(const std::filesystem::path& path) const;

    // Which mount-table entries are listed: "/" and the mounts strictly inside a mount root,
    // leaving out pseudo file systems and mounts covered by a later mount on the same point.
    static std::vector<MountEntry> listedEntries(const std::vector<MountEntry>& entries,
                                                 const std::vector<std::string>& roots);
    // The description of a block device from its device record and what libblkid reads.
    static DiskDescription describe(const DeviceRecord& record, std::optional<std::string> volumeUUID);

private:
    Places places_;
    DeviceRegistry registry_;
};

// Lists volumes and keeps each card's camera between listings, keyed by the mount (its id,
// device, mount point, label and UUID), so a rescan does not read every card again; mounts gone
// from a listing are forgotten. Guarded by its lock; any thread but the UI thread.
class VolumeLister {
public:
    using Detector = std::function<std::optional<CameraInfo>(const std::string& volumePath)>;
    // `facts` must outlive the lister; an empty detector asks the clip-metadata recognisers.
    explicit VolumeLister(const Facts& facts = Facts::system(), Detector detector = {});

    std::vector<Volume> list();

private:
    using Key = std::tuple<std::int64_t, std::optional<dev_t>, std::string, std::optional<std::string>,
                           std::optional<std::string>>;
    const Facts& facts_;
    Detector detector_;
    std::mutex lock_;
    std::map<Key, std::optional<CameraInfo>> cameras_;
};

// Every listed volume, sorted for display; empty when the mount table cannot be read. Keeps
// nothing between calls.
std::vector<Volume> mountedVolumes();
std::vector<Volume> mountedVolumes(const Facts& facts, const VolumeLister::Detector& detector);

}  // namespace marlox::Volumes
