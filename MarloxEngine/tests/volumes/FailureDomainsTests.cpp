#include "volumes/FailureDomains.h"

#include <map>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include "LoopDisk.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/Bidi.h"

using namespace marlox;
using namespace marlox::FailureDomains;
namespace fs = std::filesystem;
using Disks = std::vector<std::string>;

namespace {

std::string iso(const std::string& s) { return "\u2068" + s + "\u2069"; }

// One mounted volume of a made-up machine.
struct Volume {
    std::string mountPoint{};
    std::string source{};
    std::string fsType{};
    dev_t device = 0;
    std::optional<std::string> label{};
    std::int64_t availableBytes = 0;
    bool statfsFails = false;
    bool statFails = false;
    bool inMountTable = true;  // false: statvfs answers but the mount table has no entry
};

// Paths here have no existing ancestor, as if the root itself could not be examined.
constexpr std::string_view kNothingExists = "/nowhere";

// A machine described by its volumes and its device tree; every path exists but those under
// kNothingExists.
class TableFacts final : public Facts {
public:
    std::vector<Volume> volumes;
    std::map<std::string, Disks, std::less<>> nodes;  // device name → whole disks, as sysfs has them
    std::map<dev_t, Disks> numbers;                   // block device number → whole disks
    std::map<std::string, fs::path, std::less<>> backingFiles;  // loop device → its image file

    std::optional<fs::path> nearestExisting(const fs::path& path) const override {
        if (path.string().starts_with(kNothingExists)) return std::nullopt;
        return path;
    }
    std::optional<MountFacts> mount(const fs::path& existing) const override {
        const Volume* v = volumeOf(existing.string());
        if (!v || v->statfsFails) return std::nullopt;
        MountFacts m;
        m.path = existing.string();
        m.fsType = v->fsType;
        if (v->inMountTable) {
            m.mountPoint = v->mountPoint;
            m.source = v->source;
        }
        m.isNetwork = MountFacts::isNetworkType(v->fsType);
        m.availableBytes = v->availableBytes;
        return m;
    }
    std::optional<dev_t> device(const fs::path& existing) const override {
        const Volume* v = volumeOf(existing.string());
        if (!v || v->statFails) return std::nullopt;
        return v->device;
    }
    std::optional<Disks> wholeDisksOfNode(std::string_view name) const override {
        const auto it = nodes.find(name);
        if (it == nodes.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Disks> wholeDisksOfDevice(dev_t device) const override {
        const auto it = numbers.find(device);
        if (it == numbers.end()) return std::nullopt;
        return it->second;
    }
    std::optional<fs::path> loopBackingFile(std::string_view loop) const override {
        const auto it = backingFiles.find(loop);
        if (it == backingFiles.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> volumeName(const MountFacts& mount) const override {
        for (const auto& v : volumes)
            if (v.mountPoint == mount.mountPoint) return v.label;
        return std::nullopt;
    }

    ReadingOf readings() const {
        return [this](const std::string& path) { return reading(path, *this); };
    }

private:
    const Volume* volumeOf(const std::string& path) const {
        const Volume* best = nullptr;
        for (const auto& v : volumes) {
            const std::string& root = v.mountPoint;
            const bool inside = root == "/" || path == root || path.starts_with(root + "/");
            if (inside && (!best || root.size() > best->mountPoint.size())) best = &v;
        }
        return best;
    }
};

// A workstation: the startup disk, two volumes of one external disk, an NVMe drive, an LVM
// volume over sdb1 and sdc, a volume on sdc alone, a RAID whose members cannot be read, a NAS,
// an SSHFS mount, an exFAT card image through FUSE, ZFS datasets of one pool, a multi-device
// bcachefs, disk images on loop devices, and odd cases.
TableFacts workstation() {
    TableFacts f;
    f.volumes = {
        {.mountPoint = "/", .source = "/dev/root", .fsType = "ext4", .device = makedev(8, 1), .availableBytes = 5'000},
        {.mountPoint = "/media/ops/CARD-A", .source = "/dev/sdb1", .fsType = "ext4", .device = makedev(8, 17),
         .label = "CARD-A", .availableBytes = 1'000},
        {.mountPoint = "/media/ops/CARD-B", .source = "/dev/sdb2", .fsType = "ext4", .device = makedev(8, 18),
         .label = "  CARD-B \n"},
        {.mountPoint = "/media/ops/Fast", .source = "/dev/nvme0n1p2", .fsType = "xfs", .device = makedev(259, 2),
         .label = "Fast"},
        {.mountPoint = "/srv/lvm", .source = "/dev/mapper/vg-footage", .fsType = "ext4", .device = makedev(253, 0)},
        {.mountPoint = "/media/ops/Sea", .source = "/dev/sdc1", .fsType = "exfat", .device = makedev(8, 33)},
        {.mountPoint = "/srv/raid", .source = "/dev/md0", .fsType = "ext4", .device = makedev(9, 0), .label = "Raid"},
        {.mountPoint = "/srv/broken", .source = "/dev/dm-2", .fsType = "ext4", .device = makedev(253, 2)},
        {.mountPoint = "/mnt/nas", .source = "server:/export", .fsType = "nfs4", .device = makedev(0, 45)},
        {.mountPoint = "/mnt/ssh", .source = "ops@host:/footage", .fsType = "fuse.sshfs", .device = makedev(0, 46)},
        {.mountPoint = "/media/ops/EOS", .source = "/dev/loop3", .fsType = "fuseblk", .device = makedev(0, 47),
         .label = "EOS_DIGITAL"},
        {.mountPoint = "/tank/day1", .source = "tank/day1", .fsType = "zfs", .device = makedev(0, 50)},
        {.mountPoint = "/tank/day2", .source = "tank/day2", .fsType = "zfs", .device = makedev(0, 51)},
        {.mountPoint = "/srv/bcache", .source = "/dev/sdd1:/dev/sde1", .fsType = "bcachefs", .device = makedev(0, 52)},
        {.mountPoint = "/srv/unlisted", .source = "/dev/sdd2", .fsType = "ext4", .device = makedev(8, 50),
         .inMountTable = false},
        {.mountPoint = "/srv/blank", .source = "/dev/sdf1", .fsType = "ext4", .device = makedev(8, 81), .label = "   "},
        {.mountPoint = "/srv/nostatfs", .source = "/dev/sdg1", .device = makedev(8, 97), .statfsFails = true},
        {.mountPoint = "/srv/nothing", .source = "/dev/sdh1", .device = makedev(8, 113), .statfsFails = true,
         .statFails = true},
        {.mountPoint = "/mnt/tmp", .source = "tmpfs", .fsType = "tmpfs", .device = makedev(0, 60)},
        // Disk images: a partition of an image on CARD-A, an image on that image's volume, an
        // encrypted image on the LVM volume, a live system's image on the startup disk, an image
        // on the NAS, and images that cannot be placed.
        {.mountPoint = "/media/ops/Image", .source = "/dev/loop4p1", .fsType = "ext4", .device = makedev(259, 8),
         .label = "Image"},
        {.mountPoint = "/media/ops/Nested", .source = "/dev/loop5", .fsType = "ext4", .device = makedev(7, 5)},
        {.mountPoint = "/srv/vault", .source = "/dev/mapper/vault", .fsType = "ext4", .device = makedev(253, 9)},
        {.mountPoint = "/run/live", .source = "/dev/root", .fsType = "squashfs", .device = makedev(7, 13)},
        {.mountPoint = "/media/ops/NasImage", .source = "/dev/loop8", .fsType = "ext4", .device = makedev(7, 8)},
        {.mountPoint = "/media/ops/Gone", .source = "/dev/loop9", .fsType = "ext4", .device = makedev(7, 9)},
        {.mountPoint = "/media/ops/Unbacked", .source = "/dev/loop10", .fsType = "ext4", .device = makedev(7, 10)},
        {.mountPoint = "/media/ops/OnRaid", .source = "/dev/loop14", .fsType = "ext4", .device = makedev(7, 14)},
        {.mountPoint = "/media/ops/CycleA", .source = "/dev/loop6", .fsType = "ext4", .device = makedev(7, 6)},
        {.mountPoint = "/media/ops/CycleB", .source = "/dev/loop7", .fsType = "ext4", .device = makedev(7, 7)},
    };
    f.nodes = {
        {"sdb1", {"sdb"}},           {"sdb2", {"sdb"}},   {"nvme0n1p2", {"nvme0n1"}},
        {"mapper/vg-footage", {"sdb", "sdc"}}, {"dm-2", {}},  {"loop3", {"loop3"}},
        {"loop4p1", {"loop4"}},  {"loop5", {"loop5"}},  {"mapper/vault", {"loop12"}},
    };
    f.numbers = {{makedev(8, 1), {"sda"}}, {makedev(8, 50), {"sdd"}}, {makedev(7, 13), {"loop13"}}};
    f.backingFiles = {
        {"loop3", "/media/ops/Fast/cards/EOS.img"},
        {"loop4", "/media/ops/CARD-A/images/disk.img"},
        {"loop5", "/media/ops/Image/inner.img"},
        {"loop12", "/srv/lvm/vault.img"},
        {"loop13", "/home/ops/live.squashfs"},
        {"loop8", "/mnt/nas/images/a.img"},
        {"loop9", std::string(kNothingExists) + "/old.img (deleted)"},
        {"loop14", "/srv/raid/x.img"},
        {"loop6", "/media/ops/CycleB/a.img"},
        {"loop7", "/media/ops/CycleA/b.img"},
    };
    return f;
}

std::string devKey(unsigned major, unsigned minor) { return "dev:" + std::to_string(makedev(major, minor)); }

}  // namespace

TEST(FailureDomains, RemoteScheme) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"s3://bucket/folder", "s3"}, {"https://store.example/x", "https"}, {"/s3://bucket", std::nullopt},
        {"a/b://c", std::nullopt},    {"://bucket", std::nullopt},          {"s3:/bucket", std::nullopt},
        {"plain", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& [text, scheme] : cases) EXPECT_EQ(remoteScheme(text), scheme) << text;
}

TEST(FailureDomains, DomainKindTextValues) {
    EXPECT_EQ(DomainKind(DomainKind::physicalDisk).toJson(), "physicalDisk");
    EXPECT_EQ(DomainKind(DomainKind::opaqueMount).toJson(), "opaqueMount");
    EXPECT_EQ(DomainKind::fromJson("physicalDisk"), DomainKind::physicalDisk);
    EXPECT_EQ(DomainKind::fromJson("opaqueMount"), DomainKind::opaqueMount);
    EXPECT_EQ(DomainKind::fromJson("PhysicalDisk"), std::nullopt);
    EXPECT_EQ(DomainKind::fromJson(1), std::nullopt);
}

TEST(FailureDomains, ReadingsFromFacts) {
    const auto facts = workstation();
    const auto physical = [](std::string key, std::string mountPoint, std::optional<std::string> name) {
        return Reading::resolved(std::move(key), DomainKind::physicalDisk, std::move(mountPoint), std::move(name));
    };
    const auto opaque = [](std::string key, std::optional<std::string> mountPoint) {
        return Reading::resolved(std::move(key), DomainKind::opaqueMount, std::move(mountPoint));
    };
    const std::string unreadableDisks = "the disks behind this volume could not be read";
    Reading lvm = physical("sdb+sdc", "/srv/lvm", std::nullopt);
    lvm.disks = {"sdb", "sdc"};
    Reading bcache = physical("sdd+sde", "/srv/bcache", std::nullopt);
    bcache.disks = {"sdd", "sde"};

    const std::vector<std::pair<std::string, Reading>> cases{
        {" \n\t ", Reading::unresolved("no destination path was given")},
        {"s3://bucket/folder",
         Reading::unresolved("“s3://” is an object store, not a mounted device, so no failure domain can be read for it")},
        {"/nowhere/at/all",
         Reading::unresolved("no part of this path exists, so the volume it would live on cannot be identified")},
        // Partitions name their whole disk; labels are trimmed.
        {"/media/ops/CARD-A/Day 1", physical("sdb", "/media/ops/CARD-A", "CARD-A")},
        {"  /media/ops/CARD-B\n", physical("sdb", "/media/ops/CARD-B", "CARD-B")},
        {"/media/ops/Fast/x", physical("nvme0n1", "/media/ops/Fast", "Fast")},
        // Not in the device tree: the name rule.
        {"/media/ops/Sea", physical("sdc", "/media/ops/Sea", std::nullopt)},
        // A volume over two disks belongs to both.
        {"/srv/lvm/shots", lvm},
        {"/srv/bcache", bcache},
        // Stacked volumes whose disks cannot be read are not placed.
        {"/srv/raid", Reading::unresolved(unreadableDisks)},
        {"/srv/broken", Reading::unresolved(unreadableDisks)},
        // A node the system does not know: the device number finds the disk.
        {"/home/ops", physical("sda", "/", std::nullopt)},
        // Network and FUSE mounts without a block device: the mount's device number.
        {"/mnt/nas/Footage", opaque(devKey(0, 45), "/mnt/nas")},
        {"/mnt/ssh", opaque(devKey(0, 46), "/mnt/ssh")},
        // FUSE from a block device is that device; here a loop device, so the disk of its image.
        {"/media/ops/EOS/DCIM", physical("nvme0n1", "/media/ops/EOS", "EOS_DIGITAL")},
        // ZFS datasets: the pool.
        {"/tank/day1", opaque("zfs:tank", "/tank/day1")},
        {"/srv/unlisted/x", Reading::resolved("sdd", DomainKind::physicalDisk)},
        {"/mnt/tmp", opaque(devKey(0, 60), "/mnt/tmp")},
        {"/srv/blank", physical("sdf", "/srv/blank", std::nullopt)},
        {"/srv/nostatfs/x", Reading::resolved(devKey(8, 97), DomainKind::opaqueMount)},
        {"/srv/nothing/x", Reading::unresolved("the volume behind this path could not be read")},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(reading(path, facts), expected) << path;
}

// A disk image is on the device that holds its backing file, through partitions, stacked
// volumes and loops on loops; one that cannot be placed is not placed at all.
TEST(FailureDomains, LoopDevicesBelongToTheDeviceOfTheirImage) {
    const auto facts = workstation();
    const std::string unplaced = "the disk image behind this volume could not be placed";
    Reading vault = Reading::resolved("sdb+sdc", DomainKind::physicalDisk, "/srv/vault");
    vault.disks = {"sdb", "sdc"};

    const std::vector<std::pair<std::string, Reading>> cases{
        {"/media/ops/Image/x", Reading::resolved("sdb", DomainKind::physicalDisk, "/media/ops/Image", "Image")},
        {"/media/ops/Nested/x", Reading::resolved("sdb", DomainKind::physicalDisk, "/media/ops/Nested")},
        {"/srv/vault/x", vault},
        {"/run/live", Reading::resolved("sda", DomainKind::physicalDisk, "/run/live")},
        // An image on a share is as opaque as the share.
        {"/media/ops/NasImage/x", Reading::resolved(devKey(0, 45), DomainKind::opaqueMount, "/media/ops/NasImage")},
        {"/media/ops/Gone/x", Reading::unresolved(unplaced)},
        {"/media/ops/Unbacked/x", Reading::unresolved(unplaced)},
        {"/media/ops/OnRaid/x", Reading::unresolved(unplaced)},
        {"/media/ops/CycleA/x", Reading::unresolved(unplaced)},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(reading(path, facts), expected) << path;

    // The image and a folder beside it are one copy.
    const auto beside = redundancy({"/media/ops/Nested/x", "/media/ops/CARD-B/y"}, facts.readings());
    EXPECT_EQ(beside, Redundancy(Redundancy::OneDevice{"CARD-B", "sdb", DomainKind::physicalDisk, 2}));
    EXPECT_TRUE(sharedDeviceWarning(beside).has_value());
    EXPECT_TRUE(redundancy({"/media/ops/Image/x", "/media/ops/Fast/y"}, facts.readings()).provesSeparateDevices());
    // The encrypted image on the LVM volume joins the disks under it.
    EXPECT_EQ(group({"/media/ops/Sea/x", "/srv/vault/y", "/media/ops/Fast/z"}, facts.readings()).domains.size(), 2u);

    EXPECT_EQ(redundancy({"/media/ops/Fast/x", "/media/ops/Unbacked/y", "/media/ops/CARD-A/z"}, facts.readings()),
              Redundancy(Redundancy::Undetermined{iso("/media/ops/Unbacked/y") + ": " + unplaced + "."}));
}

TEST(FailureDomains, EmptyListHasNoLocations) {
    const auto facts = workstation();
    const auto verdict = redundancy({}, facts.readings());
    EXPECT_EQ(verdict, Redundancy(Redundancy::NoLocations{}));
    EXPECT_EQ(verdict.headline(), "No backup location was checked for redundancy.");
    EXPECT_EQ(verdict.detail(), "Nothing was searched, so nothing can be said about how many drives hold this footage.");
    EXPECT_FALSE(verdict.provesSeparateDevices());
    EXPECT_FALSE(verdict.requiresAcknowledgement());
    EXPECT_EQ(sharedDeviceWarning(verdict), std::nullopt);
}

TEST(FailureDomains, VolumesOfOneDiskShareADomain) {
    const auto facts = workstation();
    const auto grouping = group({"/media/ops/CARD-A/Day 1", "/media/ops/CARD-B/Day 1", "/media/ops/CARD-A/Day 2"},
                                facts.readings());
    ASSERT_EQ(grouping.domains.size(), 1u);
    const Domain& d = grouping.domains[0];
    EXPECT_EQ(d.key, "sdb");
    EXPECT_EQ(d.kind, DomainKind::physicalDisk);
    EXPECT_EQ(d.paths, (std::vector<std::string>{"/media/ops/CARD-A/Day 1", "/media/ops/CARD-B/Day 1",
                                                  "/media/ops/CARD-A/Day 2"}));
    EXPECT_EQ(d.mountPoints, (std::vector<std::string>{"/media/ops/CARD-A", "/media/ops/CARD-B"}));
    EXPECT_EQ(d.volumeNames, (std::vector<std::string>{"CARD-A", "CARD-B"}));
    EXPECT_EQ(d.label(), iso("CARD-A") + " + " + iso("CARD-B") + " (volumes of one disk)");
    EXPECT_EQ(grouping.distinctDeviceCount(), 1u);
    EXPECT_EQ(grouping.placedPathCount(), 3u);
    EXPECT_FALSE(grouping.hasUnresolved());

    EXPECT_EQ(verdict(grouping), Redundancy(Redundancy::OneDevice{d.label(), "sdb", DomainKind::physicalDisk, 3}));
}

TEST(FailureDomains, OneDeviceVerdictsAndTheirSentences) {
    const auto facts = workstation();

    // One path: the single-copy sentences and no warning.
    const auto single = redundancy({"/media/ops/CARD-A/Day 1"}, facts.readings());
    EXPECT_EQ(single, Redundancy(Redundancy::OneDevice{"CARD-A", "sdb", DomainKind::physicalDisk, 1}));
    EXPECT_EQ(single.headline(), "This card's only proven copy is on ONE drive: “" + iso("CARD-A") + "”");
    EXPECT_EQ(single.detail(), "Every file on this card was found on “" + iso("CARD-A") +
                                   "” and nowhere else this app can see. If that drive fails before a second copy "
                                   "exists, the footage is gone, and erasing this card removes the last other copy.");
    EXPECT_TRUE(single.requiresAcknowledgement());
    EXPECT_FALSE(single.provesSeparateDevices());
    EXPECT_EQ(sharedDeviceWarning(single), std::nullopt);

    const auto nas = redundancy({"/mnt/nas/Footage"}, facts.readings());
    EXPECT_EQ(nas, Redundancy(Redundancy::OneDevice{"nas", devKey(0, 45), DomainKind::opaqueMount, 1}));
    EXPECT_EQ(nas.detail(), "Every file on this card was found on “" + iso("nas") +
                                "” and nowhere else this app can see. That location is a network or synthetic mount, "
                                "so this app cannot see the hardware behind it either. If that drive fails before a "
                                "second copy exists, the footage is gone, and erasing this card removes the last "
                                "other copy.");

    // Three paths on one disk.
    const auto three = redundancy({"/media/ops/Fast/a", "/media/ops/Fast/b", "/media/ops/Fast/c"}, facts.readings());
    EXPECT_EQ(three, Redundancy(Redundancy::OneDevice{"Fast", "nvme0n1", DomainKind::physicalDisk, 3}));
    EXPECT_EQ(three.headline(), "All 3 backup locations are on ONE drive: “" + iso("Fast") + "”");
    EXPECT_EQ(three.detail(), "The backup folders are different folders, but they are on the same physical device (“" +
                                  iso("Fast") +
                                  "”), so they are one copy for the purpose of surviving a drive failure. If that "
                                  "drive fails before a second copy exists, the footage is gone, and erasing this card "
                                  "removes the last other copy.");
    const auto warning = sharedDeviceWarning(three);
    ASSERT_TRUE(warning.has_value());
    // The English record drops the isolation marks; the interface rendering keeps them.
    EXPECT_EQ(warning->app(),
              "ONE DRIVE, NOT 3: all 3 destinations for this source are on “" + iso("Fast") +
                  "”. They are separate folders but the same physical device, so this offload produces one copy that "
                  "can survive a drive failure, not 3. Point one of them at a different drive before starting if that "
                  "is not what you meant.");
    EXPECT_EQ(warning->english(), Bidi::stripped(warning->app()));
    const auto& args = warning->payload().args;
    ASSERT_EQ(args.size(), 4u);
    for (const std::size_t i : {0, 1, 3}) {
        ASSERT_NE(args[i].int64(), nullptr);
        EXPECT_EQ(*args[i].int64(), 3);
    }
    EXPECT_EQ(warning->key(),
              "ONE DRIVE, NOT %lld: all %lld destinations for this source are on “%@”. They are separate folders but "
              "the same physical device, so this offload produces one copy that can survive a drive failure, not "
              "%lld. Point one of them at a different drive before starting if that is not what you meant.");

    const auto twoOnShare = redundancy({"/mnt/nas/a", "/mnt/nas/b"}, facts.readings());
    EXPECT_EQ(twoOnShare.detail(),
              "The backup folders are different folders, but they are on the same physical device (“" + iso("nas") +
                  "”), so they are one copy for the purpose of surviving a drive failure. That location is a network "
                  "or synthetic mount, so this app cannot see the hardware behind it either. If that drive fails "
                  "before a second copy exists, the footage is gone, and erasing this card removes the last other "
                  "copy.");
    EXPECT_EQ(sharedDeviceWarning(twoOnShare)->english().substr(0, 19), "ONE DRIVE, NOT 2: a");

    // Datasets of one ZFS pool are one device.
    EXPECT_EQ(redundancy({"/tank/day1", "/tank/day2"}, facts.readings()),
              Redundancy(Redundancy::OneDevice{iso("day1") + " + " + iso("day2") + " (volumes of one disk)", "zfs:tank",
                                               DomainKind::opaqueMount, 2}));
}

TEST(FailureDomains, SeparateDevices) {
    const auto facts = workstation();
    const auto verdict = redundancy({"/media/ops/CARD-A/x", "/media/ops/Fast/x", "/home/ops/x"}, facts.readings());
    EXPECT_EQ(verdict, Redundancy(Redundancy::SeparateDevices{3, {"CARD-A", "Fast", "the startup disk"}}));
    EXPECT_EQ(verdict.headline(),
              "Verified on 3 separate drives: " + iso("CARD-A") + ", " + iso("Fast") + ", " + iso("the startup disk"));
    EXPECT_EQ(verdict.detail(),
              "The verified copies sit on devices this app reads as physically distinct. It cannot see a shared "
              "enclosure, hub, or a disk image whose backing file lives on another of them. See the drive names above "
              "and judge the hardware yourself.");
    EXPECT_TRUE(verdict.provesSeparateDevices());
    EXPECT_FALSE(verdict.requiresAcknowledgement());
    EXPECT_EQ(sharedDeviceWarning(verdict), std::nullopt);
}

// A volume over several disks belongs to each of them: it never makes copies look separate.
TEST(FailureDomains, VolumesOverSeveralDisksJoinEveryDomainTheyTouch) {
    const auto facts = workstation();

    auto grouping = group({"/srv/lvm/x", "/media/ops/Fast/x", "/media/ops/CARD-A/x"}, facts.readings());
    ASSERT_EQ(grouping.domains.size(), 2u);
    EXPECT_EQ(grouping.domains[0].key, "sdb+sdc");
    EXPECT_EQ(grouping.domains[0].disks, (Disks{"sdb", "sdc"}));
    EXPECT_EQ(grouping.domains[0].paths, (std::vector<std::string>{"/srv/lvm/x", "/media/ops/CARD-A/x"}));
    EXPECT_EQ(grouping.domains[1].key, "nvme0n1");
    EXPECT_EQ(verdict(grouping).as<Redundancy::SeparateDevices>()->count, 2);

    // sdb and sdc alone are separate; the volume over both joins them, paths kept in input order.
    EXPECT_TRUE(redundancy({"/media/ops/CARD-A/x", "/media/ops/Sea/x"}, facts.readings()).provesSeparateDevices());
    grouping = group({"/media/ops/CARD-A/x", "/media/ops/Sea/x", "/srv/lvm/x"}, facts.readings());
    ASSERT_EQ(grouping.domains.size(), 1u);
    const Domain& joined = grouping.domains[0];
    EXPECT_EQ(joined.key, "sdb+sdc");
    EXPECT_EQ(joined.kind, DomainKind::physicalDisk);
    EXPECT_EQ(joined.paths, (std::vector<std::string>{"/media/ops/CARD-A/x", "/media/ops/Sea/x", "/srv/lvm/x"}));
    EXPECT_EQ(joined.mountPoints, (std::vector<std::string>{"/media/ops/CARD-A", "/media/ops/Sea", "/srv/lvm"}));
    EXPECT_EQ(joined.volumeNames, (std::vector<std::string>{"CARD-A"}));
    EXPECT_EQ(verdict(grouping), Redundancy(Redundancy::OneDevice{"CARD-A", "sdb+sdc", DomainKind::physicalDisk, 3}));
}

TEST(FailureDomains, AnyUnresolvedPathMakesTheVerdictUndetermined) {
    const auto facts = workstation();
    const std::string objectStore =
        "“s3://” is an object store, not a mounted device, so no failure domain can be read for it";

    const auto one = redundancy({"/media/ops/CARD-A/x", "s3://bucket/x", "/media/ops/Fast/x"}, facts.readings());
    const std::string text = iso("s3://bucket/x") + ": " + objectStore + ".";
    EXPECT_EQ(one, Redundancy(Redundancy::Undetermined{text}));
    EXPECT_EQ(one.headline(), "Redundancy could not be established.");
    EXPECT_EQ(one.detail(), text +
                                " Unproven redundancy is treated exactly like none: this app will not tell you the "
                                "footage is on two drives when it could not read one of them.");
    EXPECT_TRUE(one.requiresAcknowledgement());
    EXPECT_FALSE(one.provesSeparateDevices());
    EXPECT_EQ(sharedDeviceWarning(one), std::nullopt);

    const auto three = redundancy({"/media/ops/CARD-A/x", "s3://bucket/x", "/srv/raid", "  "}, facts.readings());
    EXPECT_EQ(three, Redundancy(Redundancy::Undetermined{iso("s3://bucket/x") + ": " + objectStore + " (and 2 more)."}));
}

TEST(FailureDomains, GroupingWithTheCallersReadings) {
    std::vector<std::string> asked;
    const auto grouping = group({"b", "a", "c", "d"}, [&](const std::string& path) {
        asked.push_back(path);
        if (path == "c") return Reading{};
        if (path == "d") return Reading::unresolved("offline");
        return Reading::resolved("disk4", DomainKind::physicalDisk, "/Volumes/" + path, std::nullopt);
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "c", "d"}));
    ASSERT_EQ(grouping.domains.size(), 1u);
    EXPECT_EQ(grouping.domains[0].paths, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(grouping.unresolved, (std::vector<Unresolved>{{"c", "no device could be read for this path"}, {"d", "offline"}}));
    EXPECT_EQ(grouping.placedPathCount(), 2u);
    EXPECT_TRUE(grouping.hasUnresolved());
}

TEST(FailureDomains, Labels) {
    const auto label = [](std::vector<std::string> mountPoints, std::vector<std::string> volumeNames) {
        return Domain{"disk4", DomainKind::physicalDisk, {"p"}, std::move(mountPoints), std::move(volumeNames), {"disk4"}}
            .label();
    };
    EXPECT_EQ(label({"/"}, {}), "the startup disk");
    EXPECT_EQ(label({"/media/ops/CARD-A"}, {}), "CARD-A");
    EXPECT_EQ(label({"/media/ops/CARD-A"}, {""}), "CARD-A");
    EXPECT_EQ(label({"/media/ops/CARD-A"}, {"Card A"}), "Card A");
    EXPECT_EQ(label({"/", "/media/ops/B"}, {}), iso("the startup disk") + " + " + iso("B") + " (volumes of one disk)");
    EXPECT_EQ(label({}, {}), "disk4");
}

TEST(FailureDomains, FreeBytesFromFacts) {
    const auto facts = workstation();
    EXPECT_EQ(freeBytes("/media/ops/CARD-A/not yet", facts), 1'000);
    EXPECT_EQ(freeBytes(" /home/ops\n", facts), 5'000);
    EXPECT_EQ(freeBytes("   ", facts), std::nullopt);
    EXPECT_EQ(freeBytes("s3://bucket/x", facts), std::nullopt);
    EXPECT_EQ(freeBytes("/nowhere", facts), std::nullopt);
    EXPECT_EQ(freeBytes("/srv/nostatfs", facts), std::nullopt);
}

// The live system: whatever this machine mounts, folders of one volume share a device and
// /dev/shm (a tmpfs) is a device of its own.
TEST(FailureDomains, LiveFoldersOfOneVolume) {
    const test::TempDir dir;
    const auto r = reading((dir / "not yet" / "A001").string());
    ASSERT_TRUE(r.isResolved()) << r.reason.value_or("");
    EXPECT_TRUE(r.mountPoint.has_value());
    const auto verdict = redundancy({dir.path().string(), (dir / "Day 2").string()});
    const auto* one = verdict.as<Redundancy::OneDevice>();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->pathCount, 2);
    EXPECT_EQ(one->key, *r.key);

    EXPECT_GT(freeBytes(dir.path().string()).value_or(-1), 0);
    EXPECT_TRUE(freeBytes((dir / "missing" / "deeper").string()).has_value());
}

TEST(FailureDomains, LiveTmpfsIsAnOpaqueDeviceOfItsOwn) {
    struct stat shm {}, tmp {};
    const test::TempDir dir;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "/dev/shm is not a volume of its own here";
    const auto r = reading("/dev/shm/not yet");
    EXPECT_EQ(r.key, "dev:" + std::to_string(shm.st_dev));
    EXPECT_EQ(r.kind, DomainKind::opaqueMount);
    EXPECT_TRUE(redundancy({"/dev/shm/a", dir.path().string()}).provesSeparateDevices());
}

// A volume on a loop device, mounted by the kernel or through FUSE, is on the device that holds
// its image: here the temporary folder's, so a folder beside the image is the same drive.
TEST(FailureDomains, LiveLoopVolumesAreOnTheDeviceOfTheirImage) {
    for (const auto volume : {test::LoopDisk::Volume::ext4, test::LoopDisk::Volume::exfatFuse}) {
        auto made = test::LoopDisk::make(volume, "CARD-A");
        if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
        const auto& loop = *std::get<std::unique_ptr<test::LoopDisk>>(made);
        const test::TempDir beside;
        const auto besideReading = reading(beside.path().string());
        ASSERT_TRUE(besideReading.isResolved()) << besideReading.reason.value_or("");

        const auto folder = (loop.mountPoint() / "Day 1").string();
        const auto r = reading(folder);
        EXPECT_EQ(r.key, besideReading.key);
        EXPECT_NE(r.key, loop.name());
        EXPECT_EQ(r.kind, besideReading.kind);
        EXPECT_EQ(r.mountPoint, loop.mountPoint().string());

        const auto both = redundancy({folder, beside.path().string()});
        const auto* one = both.as<Redundancy::OneDevice>();
        ASSERT_NE(one, nullptr) << both.headline();
        EXPECT_EQ(one->key, *besideReading.key);
        EXPECT_EQ(one->pathCount, 2);
        EXPECT_TRUE(sharedDeviceWarning(both).has_value());
    }
}

// An image on a loop device's volume: followed down to the temporary folder's device.
TEST(FailureDomains, LiveLoopOnALoop) {
    auto outerMade = test::LoopDisk::make(test::LoopDisk::Volume::ext4, "OUTER");
    if (auto* why = std::get_if<std::string>(&outerMade)) GTEST_SKIP() << *why;
    const auto& outer = *std::get<std::unique_ptr<test::LoopDisk>>(outerMade);
    std::variant<std::unique_ptr<test::LoopDisk>, std::string> innerMade;
    {
        const test::ScopedEnv tmp("TMPDIR", outer.mountPoint().string());
        innerMade = test::LoopDisk::make(test::LoopDisk::Volume::ext4, "INNER", 8 << 20);
    }
    if (auto* why = std::get_if<std::string>(&innerMade)) GTEST_SKIP() << *why;
    const auto& inner = *std::get<std::unique_ptr<test::LoopDisk>>(innerMade);
    ASSERT_TRUE(inner.image().string().starts_with(outer.mountPoint().string()));

    const test::TempDir beside;
    const auto verdict = redundancy({(inner.mountPoint() / "x").string(), beside.path().string()});
    const auto* one = verdict.as<Redundancy::OneDevice>();
    ASSERT_NE(one, nullptr) << verdict.headline();
    EXPECT_EQ(one->key, reading(beside.path().string()).key);
}
