#pragma once
// Failure domains: the physical device behind each of a set of paths, the paths grouped by
// device, and the redundancy verdict with its sentences. Two copies on two folders of one
// drive die together, so the verdict never claims separate devices it could not see.
//
// A device-mapper or RAID volume spread over several disks belongs to all of them: its reading
// lists every disk, and grouping merges every domain that shares a disk with another (also
// through a chain of such volumes). So a volume on sdb+sdc and a folder on sdb1 count as one
// device, and only volumes on disjoint disk sets count as separate. A stacked volume whose
// members cannot be read is not placed at all, which makes the verdict undetermined.
//
// A loop device (and a partition of one) is a disk image: it belongs to the device that holds
// its backing file, followed through loops on loops, so an image on one destination's drive
// never passes for a drive of its own. A loop whose backing file cannot be read or placed is
// not placed either.
//
// Facts (mount table, device numbers, the kernel's device tree, labels) come through `Facts`,
// so the decisions are tested with tables of facts. Stateless; any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "text/EngineText.h"
#include "volumes/MountFacts.h"

namespace marlox::FailureDomains {

// How a device was identified.
class DomainKind {
public:
    enum Value : std::uint8_t {
        physicalDisk,  // the volume is mounted from a block device and its whole disk is named
        opaqueMount,   // the hardware behind the mount cannot be seen; also the kind of a failed reading
    };

    constexpr DomainKind(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(DomainKind a, DomainKind b) { return a.value_ == b.value_; }

    std::string_view rawValue() const;
    static std::optional<DomainKind> fromRawValue(std::string_view stored);
    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<DomainKind> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

// What was read for one path; resolved exactly when it has a key.
struct Reading {
    // The whole disk ("sdb", "nvme0n1"; several joined with "+" for a volume spread over
    // disks), "dev:" and the decimal device number of an opaque mount, or "zfs:" and the pool.
    // A disk image on a loop device has the key of the device that holds its file.
    std::optional<std::string> key;
    DomainKind kind = DomainKind::opaqueMount;
    std::optional<std::string> mountPoint;
    std::optional<std::string> volumeName;
    std::optional<std::string> reason;  // why no key could be read, in the interface language
    // Every whole disk of a volume spread over several, sorted; empty when the key alone names
    // the device.
    std::vector<std::string> disks;

    static Reading resolved(std::string key, DomainKind kind, std::optional<std::string> mountPoint = std::nullopt,
                            std::optional<std::string> volumeName = std::nullopt);
    static Reading unresolved(std::string reason);

    bool isResolved() const { return key.has_value(); }
    friend bool operator==(const Reading&, const Reading&) = default;
};

// One physical device and the paths placed on it.
struct Domain {
    std::string key;
    DomainKind kind = DomainKind::opaqueMount;  // of the first reading placed here
    std::vector<std::string> paths;        // input order
    std::vector<std::string> mountPoints;  // without repeats
    std::vector<std::string> volumeNames;  // without repeats
    std::vector<std::string> disks;        // the disks this domain covers, sorted; {key} for one

    // Volume names, else mount-point names, else the key; in the interface language.
    std::string label() const;
    friend bool operator==(const Domain&, const Domain&) = default;
};

struct Unresolved {
    std::string path;
    std::string reason;
    friend bool operator==(const Unresolved&, const Unresolved&) = default;
};

struct Grouping {
    std::vector<Domain> domains;         // order of first appearance
    std::vector<Unresolved> unresolved;  // input order

    std::size_t distinctDeviceCount() const { return domains.size(); }
    std::size_t placedPathCount() const;
    bool hasUnresolved() const { return !unresolved.empty(); }
    friend bool operator==(const Grouping&, const Grouping&) = default;
};

class Redundancy {
public:
    // Every path placed, all on one device.
    struct OneDevice {
        std::string label;
        std::string key;
        DomainKind kind = DomainKind::opaqueMount;
        std::int64_t pathCount = 0;
        friend bool operator==(const OneDevice&, const OneDevice&) = default;
    };
    // Every path placed, on `count` devices.
    struct SeparateDevices {
        std::int64_t count = 0;
        std::vector<std::string> labels;
        friend bool operator==(const SeparateDevices&, const SeparateDevices&) = default;
    };
    // At least one path could not be placed.
    struct Undetermined {
        std::string text;
        friend bool operator==(const Undetermined&, const Undetermined&) = default;
    };
    struct NoLocations {
        friend bool operator==(const NoLocations&, const NoLocations&) = default;
    };
    using Value = std::variant<OneDevice, SeparateDevices, Undetermined, NoLocations>;

    template <typename Case>
        requires std::is_constructible_v<Value, Case>
    Redundancy(Case value) : value_(std::move(value)) {}
    const Value& value() const { return value_; }
    template <typename Case> const Case* as() const { return std::get_if<Case>(&value_); }

    bool provesSeparateDevices() const { return as<SeparateDevices>() != nullptr; }
    bool requiresAcknowledgement() const { return as<OneDevice>() || as<Undetermined>(); }
    // In the interface language.
    std::string headline() const;
    std::string detail() const;

    friend bool operator==(const Redundancy&, const Redundancy&) = default;

private:
    Value value_;
};

// What the system says about paths and devices. `system()` reads the live system; tests give
// tables of facts.
class Facts {
public:
    virtual ~Facts() = default;
    // The path itself when something exists there, else its nearest existing ancestor.
    virtual std::optional<std::filesystem::path> nearestExisting(const std::filesystem::path& path) const = 0;
    // statvfs and the mount table of an existing location; none when statvfs fails.
    virtual std::optional<MountFacts> mount(const std::filesystem::path& existing) const = 0;
    // st_dev of an existing location, links followed.
    virtual std::optional<dev_t> device(const std::filesystem::path& existing) const = 0;
    // The whole disks of a block device named as under /dev ("sdb1", "mapper/vg-home"), as the
    // kernel's device tree has them: none when the tree has no such device, empty when it has
    // one whose disks cannot be told.
    virtual std::optional<std::vector<std::string>> wholeDisksOfNode(std::string_view name) const = 0;
    // The same for a device number; none for numbers that are no block device.
    virtual std::optional<std::vector<std::string>> wholeDisksOfDevice(dev_t device) const = 0;
    // The file a loop device ("loop3") reads its blocks from, as the kernel's device tree
    // names it; none when it cannot be read.
    virtual std::optional<std::filesystem::path> loopBackingFile(std::string_view loop) const = 0;
    // The label of a mounted volume, as written on it; none when it cannot be read.
    virtual std::optional<std::string> volumeName(const MountFacts& mount) const = 0;

    static const Facts& system();
};

using ReadingOf = std::function<Reading(const std::string& path)>;

// The scheme of an object-store address ("s3" for s3://bucket/folder); none for a path.
std::optional<std::string> remoteScheme(std::string_view pathOrAddress);

Reading reading(std::string_view path);
Reading reading(std::string_view path, const Facts& facts);

Grouping group(const std::vector<std::string>& paths);
Grouping group(const std::vector<std::string>& paths, const ReadingOf& readingOf);

Redundancy verdict(const Grouping& grouping);
Redundancy redundancy(const std::vector<std::string>& paths);
Redundancy redundancy(const std::vector<std::string>& paths, const ReadingOf& readingOf);

// The warning the queue carries with transfers whose destinations share one device; only for
// one device holding two or more of the paths.
std::optional<EngineText> sharedDeviceWarning(const Redundancy& verdict);

// Bytes free to an unprivileged writer on the volume the path lives or would live on; none
// for an empty path, an object-store address, or anything that cannot be measured.
std::optional<std::int64_t> freeBytes(std::string_view path);
std::optional<std::int64_t> freeBytes(std::string_view path, const Facts& facts);

}  // namespace marlox::FailureDomains
