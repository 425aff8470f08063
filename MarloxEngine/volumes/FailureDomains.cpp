#include "volumes/FailureDomains.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "text/Bidi.h"
#include "text/UnicodeText.h"
#include "volumes/DiskIdentity.h"
#include "volumes/MoveDecision.h"

namespace marlox::FailureDomains {
namespace {

namespace fs = std::filesystem;

// A screen-only sentence, looked up in the application language by its English wording.
std::string localized(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::vector<std::string> isolatedEach(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(Bidi::isolated(t));
    return out;
}

void appendUnique(std::vector<std::string>& list, const std::optional<std::string>& value) {
    if (value && std::find(list.begin(), list.end(), *value) == list.end()) list.push_back(*value);
}

// A loop device whose image sits on a loop device's volume, and so on, is already contrived;
// deeper is a cycle.
constexpr int kMaxLoopDepth = 8;

std::string disksUnreadable() { return localized("the disks behind this volume could not be read"); }
std::string imageUnplaced() { return localized("the disk image behind this volume could not be placed"); }

Reading readingOfExisting(const fs::path& existing, const Facts& facts, int loopDepth);

// The device that holds a loop device's backing file. `loopDepth` counts the loops followed
// to get here.
Reading backingReading(const std::string& loop, const Facts& facts, int loopDepth) {
    if (loopDepth >= kMaxLoopDepth) return Reading::unresolved(imageUnplaced());
    const auto file = facts.loopBackingFile(loop);
    // A deleted backing file is named with " (deleted)" appended, and no longer exists by it.
    if (!file || facts.nearestExisting(*file) != file) return Reading::unresolved(imageUnplaced());
    const Reading r = readingOfExisting(*file, facts, loopDepth + 1);
    if (!r.isResolved()) return Reading::unresolved(imageUnplaced());
    return r;
}

// A volume on `disks`, each loop device among them replaced by the device behind its image.
Reading diskReading(const std::vector<std::string>& disks, std::optional<std::string> mountPoint,
                    std::optional<std::string> volumeName, const Facts& facts, int loopDepth) {
    std::vector<std::string> keys;
    bool opaque = false;
    for (const auto& disk : disks) {
        if (!DiskIdentity::isLoopName(disk)) {
            keys.push_back(disk);
            continue;
        }
        const Reading backing = backingReading(disk, facts, loopDepth);
        if (!backing.isResolved()) return backing;
        // An image on a network share is as opaque as the share.
        opaque = opaque || backing.kind == DomainKind::opaqueMount;
        if (backing.disks.empty())
            keys.push_back(*backing.key);
        else
            keys.insert(keys.end(), backing.disks.begin(), backing.disks.end());
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Reading r = Reading::resolved(joined(keys, "+"), opaque ? DomainKind::opaqueMount : DomainKind::physicalDisk,
                                  std::move(mountPoint), std::move(volumeName));
    if (keys.size() > 1) r.disks = std::move(keys);
    return r;
}

// The device number's disks when it belongs to a block device; "dev:N" when it is anonymous
// (tmpfs, network and FUSE mounts, overlays).
Reading deviceReading(dev_t device, std::optional<std::string> mountPoint, std::optional<std::string> volumeName,
                      const Facts& facts, int loopDepth) {
    if (auto disks = facts.wholeDisksOfDevice(device)) {
        if (disks->empty()) return Reading::unresolved(disksUnreadable());
        return diskReading(*disks, std::move(mountPoint), std::move(volumeName), facts, loopDepth);
    }
    return Reading::resolved(fmt::format("dev:{}", device), DomainKind::opaqueMount, std::move(mountPoint),
                             std::move(volumeName));
}

// The device names of a mount source made of /dev nodes: one ("/dev/sdb1"), or several
// joined with ":" (a multi-device bcachefs). Empty for any other source.
std::vector<std::string> deviceNodes(std::string_view source) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = source.find(':', start);
        const auto part = source.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (!part.starts_with("/dev/") || part.size() == 5) return {};
        names.emplace_back(part.substr(5));
        if (colon == std::string_view::npos) return names;
        start = colon + 1;
    }
}

// Every dataset of a ZFS pool has a device number of its own; the pool is the device.
std::optional<std::string> zfsPool(const MountFacts& mount) {
    if (mount.fsType != "zfs") return std::nullopt;
    const auto pool = std::string_view(mount.source).substr(0, mount.source.find_first_of("/@"));
    if (pool.empty()) return std::nullopt;
    return std::string(pool);
}

// udev writes unusual bytes of a label as \xHH.
std::string udevUnescaped(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
            continue;
        }
        out.push_back(name[i]);
    }
    return out;
}

class SystemFacts final : public Facts {
public:
    std::optional<fs::path> nearestExisting(const fs::path& path) const override {
        return MoveDecision::nearestExisting(path);
    }
    std::optional<MountFacts> mount(const fs::path& existing) const override { return MountFacts::of(existing); }
    std::optional<dev_t> device(const fs::path& existing) const override {
        return MoveDecision::deviceIDOfExistingPath(existing);
    }
    std::optional<std::vector<std::string>> wholeDisksOfNode(std::string_view name) const override {
        return tree_.wholeDisks(name);
    }
    std::optional<std::vector<std::string>> wholeDisksOfDevice(dev_t device) const override {
        return tree_.wholeDisks(device);
    }
    std::optional<fs::path> loopBackingFile(std::string_view loop) const override { return tree_.backingFile(loop); }
    // udev's /dev/disk/by-label links; volumes without udev (containers, network shares) have
    // no label here.
    std::optional<std::string> volumeName(const MountFacts& mount) const override {
        if (!mount.source.starts_with("/dev/")) return std::nullopt;
        struct stat source {};
        if (::stat(mount.source.c_str(), &source) != 0 || !S_ISBLK(source.st_mode)) return std::nullopt;
        const fs::path labels = "/dev/disk/by-label";
        std::error_code ec;
        for (fs::directory_iterator it(labels, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == source.st_rdev)
                return udevUnescaped(it->path().filename().string());
        }
        return std::nullopt;
    }

private:
    DiskIdentity::DeviceTree tree_;
};

}  // namespace

std::string_view DomainKind::rawValue() const { return value_ == physicalDisk ? "physicalDisk" : "opaqueMount"; }

std::optional<DomainKind> DomainKind::fromRawValue(std::string_view stored) {
    if (stored == "physicalDisk") return physicalDisk;
    if (stored == "opaqueMount") return opaqueMount;
    return std::nullopt;
}

std::optional<DomainKind> DomainKind::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

Reading Reading::resolved(std::string key, DomainKind kind, std::optional<std::string> mountPoint,
                          std::optional<std::string> volumeName) {
    return Reading{std::move(key), kind, std::move(mountPoint), std::move(volumeName), std::nullopt, {}};
}

Reading Reading::unresolved(std::string reason) {
    return Reading{std::nullopt, DomainKind::opaqueMount, std::nullopt, std::nullopt, std::move(reason), {}};
}

std::string Domain::label() const {
    std::vector<std::string> names;
    for (const auto& name : volumeNames)
        if (!name.empty()) names.push_back(name);
    if (names.empty())
        for (const auto& mountPoint : mountPoints) {
            std::string name =
                mountPoint == "/" ? localized("the startup disk") : fs::path(mountPoint).filename().string();
            if (!name.empty()) names.push_back(std::move(name));
        }
    if (names.empty()) return key;
    if (names.size() == 1) return names.front();
    return localized("%@ (volumes of one disk)", {joined(isolatedEach(names), " + ")});
}

std::size_t Grouping::placedPathCount() const {
    return std::accumulate(domains.begin(), domains.end(), std::size_t{0},
                           [](std::size_t sum, const Domain& d) { return sum + d.paths.size(); });
}

std::string Redundancy::headline() const {
    if (const auto* one = as<OneDevice>()) {
        if (one->pathCount < 2)
            return localized("This card's only proven copy is on ONE drive: “%@”", {Bidi::isolated(one->label)});
        return localized("All %lld backup locations are on ONE drive: “%@”", {one->pathCount, Bidi::isolated(one->label)});
    }
    if (const auto* separate = as<SeparateDevices>())
        return localized("Verified on %lld separate drives: %@",
                         {separate->count, joined(isolatedEach(separate->labels), ", ")});
    if (as<Undetermined>()) return localized("Redundancy could not be established.");
    return localized("No backup location was checked for redundancy.");
}

std::string Redundancy::detail() const {
    if (const auto* one = as<OneDevice>()) {
        const std::string label = Bidi::isolated(one->label);
        const bool opaque = one->kind == DomainKind::opaqueMount;
        if (one->pathCount < 2)
            return opaque ? localized("Every file on this card was found on “%@” and nowhere else this app can see. "
                                      "That location is a network or synthetic mount, so this app cannot see the "
                                      "hardware behind it either. If that drive fails before a second copy exists, "
                                      "the footage is gone, and erasing this card removes the last other copy.",
                                      {label})
                          : localized("Every file on this card was found on “%@” and nowhere else this app can see. "
                                      "If that drive fails before a second copy exists, the footage is gone, and "
                                      "erasing this card removes the last other copy.",
                                      {label});
        return opaque ? localized("The backup folders are different folders, but they are on the same physical "
                                  "device (“%@”), so they are one copy for the purpose of surviving a drive failure. "
                                  "That location is a network or synthetic mount, so this app cannot see the "
                                  "hardware behind it either. If that drive fails before a second copy exists, the "
                                  "footage is gone, and erasing this card removes the last other copy.",
                                  {label})
                      : localized("The backup folders are different folders, but they are on the same physical "
                                  "device (“%@”), so they are one copy for the purpose of surviving a drive failure. "
                                  "If that drive fails before a second copy exists, the footage is gone, and erasing "
                                  "this card removes the last other copy.",
                                  {label});
    }
    if (as<SeparateDevices>())
        return localized("The verified copies sit on devices this app reads as physically distinct. It cannot see a "
                         "shared enclosure, hub, or a disk image whose backing file lives on another of them. See "
                         "the drive names above and judge the hardware yourself.");
    if (const auto* undetermined = as<Undetermined>())
        return localized("%@ Unproven redundancy is treated exactly like none: this app will not tell you the footage "
                         "is on two drives when it could not read one of them.",
                         {undetermined->text});
    return localized("Nothing was searched, so nothing can be said about how many drives hold this footage.");
}

const Facts& Facts::system() {
    static const SystemFacts facts;
    return facts;
}

std::optional<std::string> remoteScheme(std::string_view text) {
    if (text.starts_with('/')) return std::nullopt;
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const auto scheme = text.substr(0, separator);
    if (scheme.empty() || scheme.find('/') != std::string_view::npos) return std::nullopt;
    return std::string(scheme);
}

Reading reading(std::string_view path) { return reading(path, Facts::system()); }

Reading reading(std::string_view rawPath, const Facts& facts) {
    const std::string path = UnicodeText::trimmingWhitespace(rawPath);
    if (path.empty()) return Reading::unresolved(localized("no destination path was given"));
    if (const auto scheme = remoteScheme(path))
        return Reading::unresolved(localized(
            "“%@://” is an object store, not a mounted device, so no failure domain can be read for it", {*scheme}));
    const auto existing = facts.nearestExisting(path);
    if (!existing)
        return Reading::unresolved(
            localized("no part of this path exists, so the volume it would live on cannot be identified"));
    return readingOfExisting(*existing, facts, 0);
}

namespace {

Reading readingOfExisting(const fs::path& existing, const Facts& facts, int loopDepth) {
    if (const auto mount = facts.mount(existing)) {
        std::optional<std::string> mountPoint, volumeName;
        if (!mount->mountPoint.empty()) {
            mountPoint = mount->mountPoint;
            if (auto name = facts.volumeName(*mount)) {
                std::string trimmed = UnicodeText::trimmingWhitespace(*name);
                if (!trimmed.empty()) volumeName = std::move(trimmed);
            }
        }
        if (const auto nodes = deviceNodes(mount->source); !nodes.empty()) {
            std::vector<std::string> disks;
            bool unknown = false;
            for (const auto& node : nodes) {
                if (auto fromTree = facts.wholeDisksOfNode(node)) {
                    if (fromTree->empty()) return Reading::unresolved(disksUnreadable());
                    disks.insert(disks.end(), fromTree->begin(), fromTree->end());
                } else if (auto byName = DiskIdentity::wholeDiskByName(node)) {
                    disks.push_back(std::move(*byName));
                } else if (DiskIdentity::isStackedName(node)) {
                    return Reading::unresolved(disksUnreadable());
                } else {
                    unknown = true;
                    break;
                }
            }
            // A node that is no block device this system knows (such as /dev/root) is placed
            // by the device number below.
            if (!unknown) return diskReading(disks, std::move(mountPoint), std::move(volumeName), facts, loopDepth);
        }
        if (const auto pool = zfsPool(*mount))
            return Reading::resolved("zfs:" + *pool, DomainKind::opaqueMount, std::move(mountPoint), std::move(volumeName));
        if (const auto device = facts.device(existing))
            return deviceReading(*device, std::move(mountPoint), std::move(volumeName), facts, loopDepth);
    }
    if (const auto device = facts.device(existing))
        return deviceReading(*device, std::nullopt, std::nullopt, facts, loopDepth);
    return Reading::unresolved(localized("the volume behind this path could not be read"));
}

}  // namespace

Grouping group(const std::vector<std::string>& paths) {
    return group(paths, [](const std::string& path) { return reading(path); });
}

Grouping group(const std::vector<std::string>& paths, const ReadingOf& readingOf) {
    std::vector<Reading> readings;
    readings.reserve(paths.size());
    for (const auto& path : paths) readings.push_back(readingOf(path));

    // Readings that share a disk belong to one domain; union-find over reading indices.
    std::vector<std::size_t> parent(readings.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::string, std::size_t> firstWithDisk;
    const auto disksOf = [](const Reading& r) { return r.disks.empty() ? std::vector<std::string>{*r.key} : r.disks; };
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (!readings[i].key) continue;
        for (const auto& disk : disksOf(readings[i])) {
            const auto [it, added] = firstWithDisk.emplace(disk, i);
            if (!added) {
                const std::size_t a = root(it->second), b = root(i);
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }

    Grouping grouping;
    std::map<std::size_t, std::size_t> domainOfRoot;
    std::vector<std::set<std::string>> domainDisks;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        if (!r.key) {
            grouping.unresolved.push_back(
                {paths[i], r.reason ? *r.reason : localized("no device could be read for this path")});
            continue;
        }
        const auto [it, added] = domainOfRoot.emplace(root(i), grouping.domains.size());
        if (added) {
            grouping.domains.push_back(Domain{*r.key, r.kind, {}, {}, {}, {}});
            domainDisks.emplace_back();
        }
        Domain& domain = grouping.domains[it->second];
        domain.paths.push_back(paths[i]);
        appendUnique(domain.mountPoints, r.mountPoint);
        appendUnique(domain.volumeNames, r.volumeName);
        for (auto& disk : disksOf(r)) domainDisks[it->second].insert(std::move(disk));
    }
    for (std::size_t d = 0; d < grouping.domains.size(); ++d) {
        Domain& domain = grouping.domains[d];
        domain.disks.assign(domainDisks[d].begin(), domainDisks[d].end());
        if (domain.disks.size() > 1) domain.key = joined(domain.disks, "+");
    }
    return grouping;
}

Redundancy verdict(const Grouping& grouping) {
    if (grouping.domains.empty() && grouping.unresolved.empty()) return Redundancy::NoLocations{};
    if (!grouping.unresolved.empty()) {
        const auto& first = grouping.unresolved.front();
        const std::string path = Bidi::isolated(first.path);
        if (grouping.unresolved.size() == 1) return Redundancy::Undetermined{localized("%@: %@.", {path, first.reason})};
        return Redundancy::Undetermined{localized(
            "%@: %@ (and %lld more).", {path, first.reason, static_cast<std::int64_t>(grouping.unresolved.size() - 1)})};
    }
    if (grouping.domains.size() == 1) {
        const Domain& d = grouping.domains.front();
        return Redundancy::OneDevice{d.label(), d.key, d.kind, static_cast<std::int64_t>(d.paths.size())};
    }
    std::vector<std::string> labels;
    for (const auto& d : grouping.domains) labels.push_back(d.label());
    return Redundancy::SeparateDevices{static_cast<std::int64_t>(grouping.domains.size()), std::move(labels)};
}

Redundancy redundancy(const std::vector<std::string>& paths) { return verdict(group(paths)); }

Redundancy redundancy(const std::vector<std::string>& paths, const ReadingOf& readingOf) {
    return verdict(group(paths, readingOf));
}

std::optional<EngineText> sharedDeviceWarning(const Redundancy& verdict) {
    const auto* one = verdict.as<Redundancy::OneDevice>();
    if (!one || one->pathCount <= 1) return std::nullopt;
    const std::int64_t n = one->pathCount;
    return EngineText(
        "ONE DRIVE, NOT %lld: all %lld destinations for this source are on “%@”. They are separate folders but the "
        "same physical device, so this offload produces one copy that can survive a drive failure, not %lld. Point "
        "one of them at a different drive before starting if that is not what you meant.",
        {n, n, Bidi::isolated(one->label), n});
}

std::optional<std::int64_t> freeBytes(std::string_view path) { return freeBytes(path, Facts::system()); }

std::optional<std::int64_t> freeBytes(std::string_view rawPath, const Facts& facts) {
    const std::string path = UnicodeText::trimmingWhitespace(rawPath);
    if (path.empty() || remoteScheme(path)) return std::nullopt;
    const auto existing = facts.nearestExisting(path);
    if (!existing) return std::nullopt;
    const auto mount = facts.mount(*existing);
    if (!mount) return std::nullopt;
    return mount->availableBytes;
}

}  // namespace marlox::FailureDomains
