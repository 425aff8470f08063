#include "volumes/MountedVolumes.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include <blkid/blkid.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <unicode/coll.h>

#include "base/FileIO.h"
#include "base/PathText.h"
#include "media/CameraDetection.h"
#include "text/UnicodeText.h"

namespace marlox::Volumes {
namespace {

namespace fs = std::filesystem;

// The mount table of a busy machine is a few hundred lines; this is far beyond any real one.
constexpr std::uintmax_t kMountInfoCap = 16 << 20;

// File systems with no storage behind them; the system's own plumbing, never a disk.
bool isPseudoType(std::string_view type) {
    static const std::set<std::string_view> pseudo{
        "autofs",    "binfmt_misc", "bpf",    "cgroup", "cgroup2",    "configfs", "debugfs", "devpts",
        "devtmpfs",  "efivarfs",    "fusectl", "hugetlbfs", "mqueue", "nsfs",     "overlay", "proc",
        "pstore",    "ramfs",       "rpc_pipefs", "securityfs", "sysfs", "tmpfs",  "tracefs"};
    return pseudo.contains(type);
}

bool isInside(std::string_view path, std::string_view folder) {
    const std::string root = PathText::withoutTrailingSlashes(folder);
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

std::optional<bool> writable(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
    return ::access(path.c_str(), W_OK) == 0;
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string userName() {
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

// udev writes unusual bytes of a name as \xHH.
std::string udevUnescaped(std::string_view name) {
    std::string out;
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) && hex(name[i + 3])) {
            out.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// The name udev gave a node among the links of a /dev/disk folder.
std::optional<std::string> udevLinkName(const fs::path& folder, const fs::path& node) {
    std::error_code ec;
    const auto target = fs::canonical(node, ec);
    if (ec) return std::nullopt;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        if (fs::canonical(it->path(), linkEc) == target && !linkEc) return udevUnescaped(it->path().filename().string());
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::optional<std::string> textOf(const std::map<std::string, DeviceProperty>& map, const std::string& key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

FileSystemIdentity fileSystemIdentity(const std::filesystem::path& devRoot, const std::string& name) {
    FileSystemIdentity identity;
    const fs::path node = devRoot / name;
    std::unique_ptr<blkid_struct_probe, decltype(&blkid_free_probe)> probe(
        blkid_new_probe_from_filename(node.c_str()), &blkid_free_probe);
    if (probe) {
        blkid_probe_enable_superblocks(probe.get(), 1);
        blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
        if (blkid_do_safeprobe(probe.get()) == 0) {
            const char* value = nullptr;
            std::size_t length = 0;
            if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, &length) == 0 && value)
                identity.label = std::string(value);
            if (blkid_probe_lookup_value(probe.get(), "UUID", &value, &length) == 0 && value)
                identity.uuid = std::string(value);
            if (blkid_probe_lookup_value(probe.get(), "TYPE", &value, &length) == 0 && value)
                identity.type = std::string(value);
        }
        return identity;
    }
    identity.label = udevLinkName(devRoot / "disk" / "by-label", node);
    identity.uuid = udevLinkName(devRoot / "disk" / "by-uuid", node);
    return identity;
}

bool bootVolumeIsReadOnly(std::optional<bool> homeWritable, std::optional<bool> dataWritable) {
    return !(homeWritable.value_or(false) || dataWritable.value_or(false));
}

bool isNetworkTypeName(std::string_view typeName) {
    static const std::set<std::string_view> names{"smbfs", "afpfs", "nfs", "webdav", "ftp", "ftpfs", "cifs"};
    return names.contains(typeName);
}

int kindRank(VolumeKind kind) {
    switch (kind.value()) {
        case VolumeKind::system: return 0;
        case VolumeKind::sdcard: return 1;
        case VolumeKind::usb: return 2;
        case VolumeKind::ssd: return 3;
        case VolumeKind::external: return 4;
        case VolumeKind::network: return 5;
        case VolumeKind::cloud: return 6;
    }
    return 6;
}

std::vector<std::string> mountRoots(std::string_view user) {
    std::vector<std::string> roots;
    if (!user.empty() && user.find('/') == std::string_view::npos && user != "." && user != "..") {
        roots.push_back("/media/" + std::string(user));
        roots.push_back("/run/media/" + std::string(user));
    }
    roots.push_back("/mnt");
    return roots;
}

std::vector<std::string> mountRoots() { return mountRoots(userName()); }

VolumeKind kind(const VolumeFacts& facts, const ListingFacts& listing, const MediumTypeOf& mediumType,
                bool* fromTable) {
    if (fromTable) *fromTable = false;
    if (facts.network || isNetworkTypeName(facts.reading.typeName)) return VolumeKind::network;
    if (listing.rootDevice && facts.device && *listing.rootDevice == *facts.device) return VolumeKind::system;
    if (fromTable) *fromTable = true;

    const auto& d = facts.description;
    const std::string protocol = d ? UnicodeText::lowercased(d->protocol) : std::string();
    const std::string media =
        d && d->mediaName ? UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*d->mediaName)) : std::string();
    if (contains(protocol, "secure digital") || contains(protocol, "sd card")) return VolumeKind::sdcard;
    for (const char* word : {"cfexpress", "cfast", "sxs", "xqd", " sd"})
        if (contains(media, word)) return VolumeKind::sdcard;
    if (media.starts_with("sd") || contains(media, "card")) return VolumeKind::sdcard;
    if (contains(protocol, "usb")) return VolumeKind::usb;
    if (d && d->bsdName && mediumType && mediumType(*d->bsdName) == "Solid State") return VolumeKind::ssd;
    return VolumeKind::external;
}

Volume volume(const VolumeFacts& facts, const ListingFacts& listing, const MediumTypeOf& mediumType,
              const CameraOf& camera) {
    bool fromTable = false;
    const VolumeKind k = kind(facts, listing, mediumType, &fromTable);
    const auto& d = facts.description;
    const std::int64_t total = facts.reading.totalBytes, free = facts.reading.availableBytes;
    Volume v{.name = facts.label ? *facts.label : PathText::lastComponent(facts.path),
             .path = facts.path,
             .totalBytes = total,
             .freeBytes = free,
             .usedBytes = std::max<std::int64_t>(total - free, 0),
             .kind = k,
             .isRemovable = d && d->removable,
             .isEjectable = d && d->ejectable};
    if (fromTable && camera) v.camera = camera(facts);
    if (d) {
        v.volumeUUID = d->volumeUUID;
        if (d->mediaName) v.mediaName = UnicodeText::trimmingWhitespace(*d->mediaName);
        v.bsdName = d->bsdName;
        v.isInternal = d->internal;
    }
    v.isReadOnly = facts.path == bootMountPath ? bootVolumeIsReadOnly(listing.homeWritable, listing.dataWritable)
                                               : facts.reading.readOnly;
    return v;
}

void sortForDisplay(std::vector<Volume>& volumes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && collator) collator->setStrength(icu::Collator::SECONDARY);
    const auto before = [&](const std::string& a, const std::string& b) {
        if (!collator) return UnicodeText::lowercased(a) < UnicodeText::lowercased(b);
        UErrorCode s = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, s) == UCOL_LESS;
    };
    std::stable_sort(volumes.begin(), volumes.end(), [&](const Volume& a, const Volume& b) {
        const int ra = kindRank(a.kind), rb = kindRank(b.kind);
        if (ra != rb) return ra < rb;
        return before(a.name, b.name);
    });
}

std::vector<MountEntry> SystemFacts::listedEntries(const std::vector<MountEntry>& entries,
                                                   const std::vector<std::string>& roots) {
    std::vector<MountEntry> listed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (isPseudoType(e.fsType)) continue;
        const bool wanted = e.mountPoint == "/" ||
                            std::any_of(roots.begin(), roots.end(), [&](const auto& r) { return isInside(e.mountPoint, r); });
        if (!wanted) continue;
        const bool covered = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                                         [&](const MountEntry& later) { return later.mountPoint == e.mountPoint; });
        if (!covered) listed.push_back(e);
    }
    return listed;
}

DiskDescription SystemFacts::describe(const DeviceRecord& record, std::optional<std::string> volumeUUID) {
    DiskDescription d;
    d.bsdName = record.name;
    d.removable = record.removable;
    d.protocol = textOf(record.protocolCharacteristics, "Physical Interconnect").value_or("");
    const bool thunderbolt = std::any_of(record.ancestors.begin(), record.ancestors.end(),
                                         [](const DeviceNode& n) { return n.thunderbolt; });
    // Media the user plugs in and pulls out: removable, or on a hot-plug bus.
    d.ejectable = d.removable || d.protocol == "USB" || d.protocol == "Secure Digital" || thunderbolt;
    d.internal = !d.ejectable && !d.protocol.empty() && d.protocol != "Virtual Interface";
    const auto vendor = textOf(record.deviceCharacteristics, "Vendor Name");
    const auto product = textOf(record.deviceCharacteristics, "Product Name");
    if (vendor || product) {
        const std::string v = vendor ? UnicodeText::trimmingWhitespace(*vendor) : std::string();
        const std::string p = product ? UnicodeText::trimmingWhitespace(*product) : std::string();
        d.mediaName = v.empty() ? p : p.empty() ? v : v + " " + p;
    }
    d.volumeUUID = std::move(volumeUUID);
    return d;
}

std::optional<std::vector<VolumeFacts>> SystemFacts::volumes() const {
    const auto table = FileIO::readWhole(places_.mountInfo, kMountInfoCap);
    if (!table) return std::nullopt;
    std::vector<VolumeFacts> out;
    for (const auto& entry : listedEntries(MountFacts::parseMountInfo(*table), places_.mountRoots)) {
        VolumeFacts f;
        f.path = entry.mountPoint;
        f.mountID = entry.mountID;
        f.network = MountFacts::isNetworkType(entry.fsType);
        struct statvfs sv {};
        if (::statvfs(entry.mountPoint.c_str(), &sv) == 0) {
            f.reading = MountReading{.totalBytes = statfsBytes(sv.f_blocks, sv.f_frsize),
                                     .availableBytes = statfsBytes(sv.f_bavail, sv.f_frsize),
                                     .typeName = UnicodeText::lowercased(entry.fsType),
                                     .readOnly = (sv.f_flag & ST_RDONLY) != 0 || entry.readOnly()};
        }
        struct stat st {};
        if (::stat(entry.mountPoint.c_str(), &st) == 0) f.device = st.st_dev;
        if (entry.major != 0) {
            if (const auto name = registry_.nameOf(entry.major, entry.minor)) {
                const auto identity = fileSystemIdentity(places_.devRoot, *name);
                f.label = identity.label;
                if (const auto record = registry_.lookup(*name)) f.description = describe(*record, identity.uuid);
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::optional<std::string> SystemFacts::volumeUUIDOf(dev_t device) const {
    const auto name = registry_.nameOf(major(device), minor(device));
    if (!name) return std::nullopt;
    auto uuid = fileSystemIdentity(places_.devRoot, *name).uuid;
    if (!uuid || UnicodeText::trimmingWhitespace(*uuid).empty()) return std::nullopt;
    return uuid;
}

std::optional<std::string> SystemFacts::volumeUUIDAt(const std::filesystem::path& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return volumeUUIDOf(st.st_dev);
}

ListingFacts SystemFacts::listing() const {
    ListingFacts listing;
    struct stat st {};
    if (::stat(places_.rootPath.c_str(), &st) == 0) listing.rootDevice = st.st_dev;
    listing.homeWritable = writable(homeDirectory());
    listing.dataWritable = writable(std::string(dataVolumePath));
    return listing;
}

std::optional<std::string> SystemFacts::mediumType(const std::string& bsdName) const {
    const auto record = registry_.lookup(bsdName);
    return record ? textOf(record->deviceCharacteristics, "Medium Type") : std::nullopt;
}

const Facts& Facts::system() {
    static const SystemFacts facts;
    return facts;
}

VolumeLister::VolumeLister(const Facts& facts, Detector detector) : facts_(facts), detector_(std::move(detector)) {
    if (!detector_) detector_ = [](const std::string& path) { return CameraDetect::detect(path); };
}

std::vector<Volume> VolumeLister::list() {
    const auto all = facts_.volumes();
    if (!all) return {};
    const ListingFacts listing = facts_.listing();
    const MediumTypeOf mediumType = [this](const std::string& bsd) { return facts_.mediumType(bsd); };

    std::lock_guard guard(lock_);
    std::map<Key, std::optional<CameraInfo>> seen;
    const CameraOf camera = [&](const VolumeFacts& f) {
        Key key{f.mountID, f.device, f.path, f.label,
                f.description ? f.description->volumeUUID : std::optional<std::string>()};
        const auto known = cameras_.find(key);
        auto found = known != cameras_.end() ? known->second : detector_(f.path);
        seen[key] = found;
        return found;
    };
    std::vector<Volume> volumes;
    volumes.reserve(all->size());
    for (const auto& f : *all) volumes.push_back(volume(f, listing, mediumType, camera));
    cameras_ = std::move(seen);
    sortForDisplay(volumes);
    return volumes;
}

std::vector<Volume> mountedVolumes(const Facts& facts, const VolumeLister::Detector& detector) {
    return VolumeLister(facts, detector).list();
}

std::vector<Volume> mountedVolumes() { return mountedVolumes(Facts::system(), {}); }

}  // namespace marlox::Volumes
