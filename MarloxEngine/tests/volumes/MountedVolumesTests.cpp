#include "volumes/MountedVolumes.h"
#include "volumes/VolumeSource.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "FakeBlockDevices.h"
#include "LoopDisk.h"
#include "RunTool.h"
#include "TempDir.h"
#include "volumes/CardReader.h"

using marlox::CameraInfo;
using marlox::Volume;
using marlox::VolumeKind;
namespace Volumes = marlox::Volumes;
using Volumes::DiskDescription;
using Volumes::ListingFacts;
using Volumes::VolumeFacts;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

VolumeFacts onDisk(std::string protocol, std::optional<std::string> media, std::optional<std::string> bsd = "sdb1") {
    return VolumeFacts{.path = "/media/dit/CARD",
                       .reading = {.totalBytes = 100, .availableBytes = 40, .typeName = "exfat"},
                       .description = DiskDescription{.bsdName = std::move(bsd),
                                                      .protocol = std::move(protocol),
                                                      .mediaName = std::move(media)},
                       .device = 2049};
}

const ListingFacts listing{.rootDevice = 2048, .homeWritable = true};

}  // namespace

TEST(MountedVolumes, StatfsBytes) {
    EXPECT_EQ(Volumes::statfsBytes(-5, 4096), 0);
    EXPECT_EQ(Volumes::statfsBytes(std::int64_t{1} << 40, std::int64_t{1} << 30), kMax);
    EXPECT_EQ(Volumes::statfsBytes(0u, 4096u), 0);
    EXPECT_EQ(Volumes::statfsBytes(std::numeric_limits<std::uint64_t>::max(), std::uint8_t{2}), kMax);
    EXPECT_EQ(Volumes::statfsBytes(std::uint32_t{1000}, short{512}), 512000);
    EXPECT_EQ(Volumes::statfsBytes(kMax, 1), kMax);
    static_assert(Volumes::statfsBytes(3, 7u) == 21);
}

TEST(MountedVolumes, BootReadOnlyRule) {
    struct Case {
        std::optional<bool> home, data;
        bool readOnly;
    };
    for (const auto& c : std::vector<Case>{{true, std::nullopt, false},
                                           {std::nullopt, true, false},
                                           {false, false, true},
                                           {std::nullopt, std::nullopt, true},
                                           {false, true, false}})
        EXPECT_EQ(Volumes::bootVolumeIsReadOnly(c.home, c.data), c.readOnly);
}

TEST(MountedVolumes, KindDecision) {
    struct Case {
        const char* what;
        VolumeFacts facts;
        std::optional<std::string> mediumType;
        VolumeKind expected;
        bool mediumAsked;
    };
    VolumeFacts smb = onDisk("", std::nullopt);
    smb.reading.typeName = "smbfs";
    VolumeFacts nfs4 = onDisk("", std::nullopt);
    nfs4.network = true;
    VolumeFacts systemDisk = onDisk("SATA", "Samsung SSD card");
    systemDisk.device = 2048;
    VolumeFacts noDescription = onDisk("", std::nullopt);
    noDescription.description.reset();
    const std::vector<Case> cases{
        {"SD slot, any media name", onDisk("Secure Digital", "Mass Storage"), {}, VolumeKind::sdcard, false},
        {"protocol says SD card", onDisk("SD Card Reader Bus", std::nullopt), {}, VolumeKind::sdcard, false},
        {"USB reader, media says card", onDisk("USB", "Generic Card Reader"), {}, VolumeKind::sdcard, false},
        {"CFexpress", onDisk("USB", "ProGrade CFexpress Type B"), {}, VolumeKind::sdcard, false},
        {"CFast", onDisk("SATA", "CFAST 2.0"), {}, VolumeKind::sdcard, false},
        {"SxS", onDisk("PCI-Express", "SONY SxS-PRO+"), {}, VolumeKind::sdcard, false},
        {"XQD", onDisk("PCI-Express", "XQD"), {}, VolumeKind::sdcard, false},
        {"begins with SD", onDisk("", "  SDXC 128GB"), {}, VolumeKind::sdcard, false},
        {"SD as a later word", onDisk("", "Generic- SD/MMC"), {}, VolumeKind::sdcard, false},
        {"sd inside a word", onDisk("USB", "USD drive"), {}, VolumeKind::usb, false},
        {"USB solid-state drive", onDisk("USB", "Samsung PSSD T7"), "Solid State", VolumeKind::usb, false},
        {"Thunderbolt SSD", onDisk("PCI-Express", "Samsung SSD 980 PRO"), "Solid State", VolumeKind::ssd, true},
        {"medium type is case-exact", onDisk("PCI-Express", "Drive"), "solid state", VolumeKind::external, true},
        {"rotational", onDisk("SATA", "WDC WD40"), "Rotational", VolumeKind::external, true},
        {"no medium type", onDisk("SATA", "WDC WD40"), {}, VolumeKind::external, true},
        {"no BSD name", onDisk("SATA", "WDC WD40", std::nullopt), "Solid State", VolumeKind::external, false},
        {"network by type", smb, {}, VolumeKind::network, false},
        {"network by file system", nfs4, {}, VolumeKind::network, false},
        {"on the device of /", systemDisk, {}, VolumeKind::system, false},
        {"no description", noDescription, "Solid State", VolumeKind::external, false},
    };
    for (const auto& c : cases) {
        bool asked = false;
        const Volumes::MediumTypeOf medium = [&](const std::string& bsd) {
            asked = true;
            EXPECT_EQ(bsd, "sdb1");
            return c.mediumType;
        };
        int cameraAsks = 0;
        const Volumes::CameraOf camera = [&](const VolumeFacts&) {
            ++cameraAsks;
            return std::optional<CameraInfo>(CameraInfo{"ARRI", "ALEXA 35"});
        };
        const Volume v = Volumes::volume(c.facts, listing, medium, camera);
        EXPECT_EQ(v.kind, c.expected) << c.what;
        EXPECT_EQ(asked, c.mediumAsked) << c.what;
        const bool fromTable = c.expected != VolumeKind::network && c.expected != VolumeKind::system;
        EXPECT_EQ(cameraAsks, fromTable ? 1 : 0) << c.what;
        EXPECT_EQ(v.camera.has_value(), fromTable) << c.what;
    }
}

TEST(MountedVolumes, VolumeFields) {
    VolumeFacts f = onDisk("USB", " \tSanDisk Extreme\n");
    f.description->volumeUUID = "0F3C-11AA";
    f.description->removable = true;
    f.description->ejectable = true;
    f.reading.readOnly = true;
    Volume v = Volumes::volume(f, listing, {}, {});
    EXPECT_EQ(v.name, "CARD");  // no label: the mount point's name
    EXPECT_EQ(v.mediaName, "SanDisk Extreme");
    EXPECT_EQ(v.bsdName, "sdb1");
    EXPECT_EQ(v.volumeUUID, "0F3C-11AA");
    EXPECT_EQ(v.totalBytes, 100);
    EXPECT_EQ(v.freeBytes, 40);
    EXPECT_EQ(v.usedBytes, 60);
    EXPECT_TRUE(v.isRemovable && v.isEjectable && v.isReadOnly);
    EXPECT_FALSE(v.isInternal);

    f.label = "A001";
    f.reading.availableBytes = 500;  // more free than total: never negative
    EXPECT_EQ(Volumes::volume(f, listing, {}, {}).name, "A001");
    EXPECT_EQ(Volumes::volume(f, listing, {}, {}).usedBytes, 0);

    // The start-up volume: read-only only when neither the home folder nor the data volume is
    // writable; the mount flag is not consulted.
    VolumeFacts root = f;
    root.path = "/";
    root.label.reset();
    root.device = 2048;
    root.reading.readOnly = true;
    const Volume boot = Volumes::volume(root, listing, {}, {});
    EXPECT_EQ(boot.kind, VolumeKind::system);
    EXPECT_EQ(boot.name, "/");
    EXPECT_FALSE(boot.isReadOnly);
    root.reading.readOnly = false;
    EXPECT_TRUE(Volumes::volume(root, ListingFacts{.rootDevice = 2048}, {}, {}).isReadOnly);

    // A volume on the device of / mounted elsewhere is the system too.
    VolumeFacts elsewhere = onDisk("USB", "Card");
    elsewhere.device = 2048;
    EXPECT_EQ(Volumes::volume(elsewhere, listing, {}, {}).kind, VolumeKind::system);
}

TEST(MountedVolumes, DisplayOrder) {
    const auto make = [](std::string name, VolumeKind kind) {
        return Volume{.name = std::move(name), .path = "/", .totalBytes = 0, .freeBytes = 0, .usedBytes = 0,
                      .kind = kind, .isRemovable = false, .isEjectable = false};
    };
    std::vector<Volume> list{make("b", VolumeKind::sdcard), make("NAS", VolumeKind::network), make("A", VolumeKind::sdcard),
                             make("Z", VolumeKind::system), make("T7", VolumeKind::usb), make("a2", VolumeKind::sdcard)};
    Volumes::sortForDisplay(list);
    std::vector<std::string> names;
    for (const auto& v : list) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "A", "a2", "b", "T7", "NAS"}));
    EXPECT_EQ(Volumes::kindRank(VolumeKind::cloud), 6);
    EXPECT_EQ(Volumes::kindRank(VolumeKind::external), 4);
}

TEST(MountedVolumes, MountRootsAndListedEntries) {
    EXPECT_EQ(Volumes::mountRoots("dit"), (std::vector<std::string>{"/media/dit", "/run/media/dit", "/mnt"}));
    EXPECT_EQ(Volumes::mountRoots(""), (std::vector<std::string>{"/mnt"}));
    EXPECT_EQ(Volumes::mountRoots("../x"), (std::vector<std::string>{"/mnt"}));

    const auto entries = marlox::MountFacts::parseMountInfo(
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "28 27 0:25 / /mnt/scratch rw - tmpfs tmpfs rw\n"
        "29 27 8:17 / /media/dit/A001 rw - exfat /dev/sdb1 rw\n"
        "30 27 8:33 / /media/dit rw - ext4 /dev/sdc1 rw\n"
        "31 27 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
        "32 27 8:49 / /home/dit/elsewhere rw - ext4 /dev/sdd1 rw\n"
        "33 27 8:18 / /media/dit/A001 rw - exfat /dev/sdb2 rw\n"
        "34 27 8:19 / /media/ditto/B rw - exfat /dev/sdb3 rw\n"
        "35 27 8:20 / /run/media/dit/C\\040D rw - vfat /dev/sdb4 rw\n");
    std::vector<std::string> listed;
    for (const auto& e : Volumes::SystemFacts::listedEntries(entries, Volumes::mountRoots("dit")))
        listed.push_back(std::to_string(e.mountID) + " " + e.mountPoint);
    EXPECT_EQ(listed, (std::vector<std::string>{"27 /", "31 /mnt/nas", "33 /media/dit/A001", "35 /run/media/dit/C D"}));
}

namespace {

// A machine whose mount table names the fixture's block devices, mounted on folders of a
// private root; "/" is taken to be /proc so none of them counts as the start-up volume.
struct FixtureMachine {
    marlox::test::FakeBlockDevices devices;
    marlox::test::TempDir dir;

    Volumes::SystemFacts facts(const std::string& table) const {
        for (const char* folder : {"media/dit/A001", "media/dit/T7", "media/dit/SLOT", "media/dit/IMAGE", "mnt/nas", "mnt/ram"})
            std::filesystem::create_directories(dir / folder);
        dir.write("mountinfo", table);
        return Volumes::SystemFacts({.mountInfo = dir / "mountinfo",
                                     .sysRoot = devices.sys(),
                                     .devRoot = dir / "dev",
                                     .rootPath = "/proc",
                                     .mountRoots = {(dir / "media/dit").string(), (dir / "mnt").string()}});
    }
    std::string line(int id, const std::string& number, const std::string& folder, const std::string& type) const {
        return std::to_string(id) + " 1 " + number + " / " + (dir / folder).string() + " rw - " + type + " src rw\n";
    }
};

}  // namespace

TEST(MountedVolumes, GathersFromTheDeviceTree) {
    FixtureMachine machine;
    const std::string table = machine.line(40, "8:17", "media/dit/A001", "exfat") +
                              machine.line(41, "259:1", "media/dit/T7", "ext4") +
                              machine.line(42, "179:1", "media/dit/SLOT", "vfat") +
                              machine.line(43, "7:0", "media/dit/IMAGE", "ext4") +
                              machine.line(44, "0:61", "mnt/nas", "nfs4") + machine.line(45, "0:62", "mnt/ram", "tmpfs");
    const auto facts = machine.facts(table);
    int detections = 0;
    Volumes::VolumeLister lister(facts, [&](const std::string& path) {
        ++detections;
        return path.ends_with("A001") ? std::optional<CameraInfo>(CameraInfo{"ARRI", "ALEXA 35"}) : std::nullopt;
    });
    const auto volumes = lister.list();
    std::map<std::string, Volume> byName;
    for (const auto& v : volumes) byName.emplace(v.name, v);
    ASSERT_EQ(byName.size(), 5u);  // the tmpfs is no disk

    const auto& reader = byName.at("A001");
    EXPECT_EQ(reader.kind, VolumeKind::sdcard);  // "APPLE SD Card Reader"
    EXPECT_EQ(reader.mediaName, "APPLE SD Card Reader");
    EXPECT_EQ(reader.bsdName, "sdb1");
    EXPECT_TRUE(reader.isRemovable && reader.isEjectable);
    EXPECT_FALSE(reader.isInternal);
    EXPECT_EQ(reader.camera, (CameraInfo{"ARRI", "ALEXA 35"}));
    EXPECT_GT(reader.totalBytes, 0);

    const auto& thunderbolt = byName.at("T7");
    EXPECT_EQ(thunderbolt.kind, VolumeKind::ssd);
    EXPECT_FALSE(thunderbolt.isRemovable);
    EXPECT_TRUE(thunderbolt.isEjectable);

    EXPECT_EQ(byName.at("SLOT").kind, VolumeKind::sdcard);
    EXPECT_EQ(byName.at("IMAGE").kind, VolumeKind::external);
    EXPECT_FALSE(byName.at("IMAGE").mediaName);
    EXPECT_EQ(byName.at("nas").kind, VolumeKind::network);
    EXPECT_FALSE(byName.at("nas").bsdName);
    EXPECT_EQ(volumes.back().name, "nas");
    EXPECT_EQ(detections, 4);  // never for the network volume

    // A rescan asks no card again; a mount that went away and came back (new mount id) is
    // asked afresh.
    lister.list();
    EXPECT_EQ(detections, 4);
    machine.dir.write("mountinfo", machine.line(40, "8:17", "media/dit/A001", "exfat"));
    lister.list();
    EXPECT_EQ(detections, 4);
    machine.dir.write("mountinfo", machine.line(46, "8:17", "media/dit/A001", "exfat"));
    EXPECT_EQ(lister.list().front().camera, (CameraInfo{"ARRI", "ALEXA 35"}));
    EXPECT_EQ(detections, 5);

    // Without a readable mount table there are no volumes at all.
    std::filesystem::remove(machine.dir / "mountinfo");
    EXPECT_TRUE(lister.list().empty());
}

// The identity of the card behind a device number, where no udev links exist (containers,
// minimal systems): libblkid reads the file system itself; the links serve only when the device
// cannot be opened.
TEST(MountedVolumes, VolumeUUIDOfADeviceIsReadFromTheFileSystem) {
    if (!marlox::test::LoopDisk::toolPath("mkfs.exfat")) GTEST_SKIP() << "mkfs.exfat is not installed (exfatprogs)";
    FixtureMachine machine;
    const auto facts = machine.facts("");
    // sdb1 is an exFAT image standing in for the card's partition; no /dev/disk links at all.
    const auto image = machine.dir.write("dev/sdb1", "");
    std::filesystem::resize_file(image, 8 << 20);
    ASSERT_EQ(marlox::test::runTool({marlox::test::LoopDisk::toolPath("mkfs.exfat")->string(), "-L", "A001",
                                     image.string()},
                                    "/")
                  .exitCode,
              0);
    const auto identity = Volumes::fileSystemIdentity(machine.dir / "dev", "sdb1");
    ASSERT_TRUE(identity.uuid);
    EXPECT_EQ(identity.label, "A001");
    EXPECT_EQ(facts.volumeUUIDOf(makedev(8, 17)), identity.uuid);

    // A device that cannot be opened (here a socket) is named by udev's link, when there is one.
    const auto nvme = machine.dir / "dev" / "nvme0n1p1";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", nvme.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << nvme;
    ::close(fd);
    EXPECT_FALSE(facts.volumeUUIDOf(makedev(259, 1)));
    std::filesystem::create_directories(machine.dir / "dev/disk/by-uuid");
    std::filesystem::create_symlink("../../nvme0n1p1", machine.dir / "dev/disk/by-uuid/5E1F-0A2B");
    EXPECT_EQ(facts.volumeUUIDOf(makedev(259, 1)), "5E1F-0A2B");

    // No block device behind the number, or no node for it: nothing is claimed.
    EXPECT_FALSE(facts.volumeUUIDOf(makedev(0, 61)));
    EXPECT_FALSE(facts.volumeUUIDOf(makedev(179, 1)));
}

TEST(MountedVolumes, StatvfsFailureListsZeroSizes) {
    FixtureMachine machine;
    const auto facts = machine.facts(machine.line(40, "8:17", "media/dit/GONE", "exfat"));
    const auto volumes = Volumes::mountedVolumes(facts, {});
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].totalBytes, 0);
    EXPECT_EQ(volumes[0].freeBytes, 0);
    EXPECT_EQ(volumes[0].usedBytes, 0);
    EXPECT_EQ(volumes[0].kind, VolumeKind::sdcard);  // the device is still described
}

TEST(MountedVolumes, LiveSystemListsTheStartupVolume) {
    const auto volumes = Volumes::mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().path, "/");
    EXPECT_EQ(volumes.front().kind, VolumeKind::system);
    // The queue's live source is the same list.
    const auto snapshot = marlox::LiveVolumeSource().snapshot();
    ASSERT_FALSE(snapshot.empty());
    EXPECT_EQ(snapshot.front().path, "/");
}

TEST(MountedVolumes, LoopDeviceOnTheLiveSystem) {
    auto made = marlox::test::LoopDisk::make(marlox::test::LoopDisk::Volume::ext4, "CARD");
    if (auto* why = std::get_if<std::string>(&made)) GTEST_SKIP() << *why;
    const auto& disk = *std::get<std::unique_ptr<marlox::test::LoopDisk>>(made);
    const auto mountPoint = disk.mountPoint().string();
    const Volumes::SystemFacts facts({.mountRoots = {disk.mountPoint().parent_path().string()}});
    const auto volumes = Volumes::mountedVolumes(facts, {});
    const auto it = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.path == mountPoint; });
    ASSERT_NE(it, volumes.end());
    EXPECT_EQ(it->name, "CARD");  // no label on the file system
    EXPECT_EQ(it->bsdName, disk.name());
    EXPECT_NE(it->kind, VolumeKind::system);
    EXPECT_NE(it->kind, VolumeKind::network);
    EXPECT_GT(it->totalBytes, 0);
    EXPECT_FALSE(it->isReadOnly);
    if (marlox::test::toolExists("blkid")) {
        const auto run = marlox::test::runTool({marlox::test::findTool("blkid")->string(), "-s", "UUID", "-o", "value", disk.device()}, "/");
        if (run.exitCode == 0) {
            EXPECT_EQ(it->volumeUUID, run.output.substr(0, run.output.find('\n')));
        }
    }
}
