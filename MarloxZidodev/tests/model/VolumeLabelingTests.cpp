// Renaming a volume: which labelling tool and arguments a mount gets, the texts of the tool's
// answers (fake tools in a private folder), real file-system images relabelled by the real
// tools, and, as root, a loop-mounted volume renamed through the model.
#include "model/VolumeLabeling.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "LoopDisk.h"
#include "ModelFixture.h"
#include "PumpedChild.h"
#include "RunTool.h"
#include "TempDir.h"
#include "base/FileIO.h"
#include "model/AppModel.h"
#include "model/DiskSheets.h"
#include "text/Bidi.h"

namespace marlox::zidodev {
namespace {

using VolumeLabeling::Command;

MountEntry mount(std::string point, std::string type, std::string source, std::string options = "rw") {
    MountEntry e;
    e.mountPoint = std::move(point);
    e.fsType = std::move(type);
    e.source = std::move(source);
    e.options = std::move(options);
    e.superOptions = "rw";
    return e;
}

TEST(VolumeLabeling, TheToolFollowsTheFileSystemAndTheNameIsOneArgument) {
    const std::string name = "-x Day 2; rm -rf ~ $(id)";
    struct Case {
        MountEntry entry;
        std::optional<std::string> probed;
        std::variant<Command, std::string> expected;
    };
    const std::vector<Case> cases{
        {mount("/media/u/CARD", "exfat", "/dev/sdb1"), std::nullopt, Command{"exfatlabel", {"/dev/sdb1", name}}},
        {mount("/media/u/CARD", "vfat", "/dev/sdb1"), std::nullopt, Command{"fatlabel", {"/dev/sdb1", name}}},
        {mount("/media/u/CARD", "ext4", "/dev/loop3"), std::nullopt, Command{"e2label", {"/dev/loop3", name}}},
        // exfat-fuse: the device's own type decides.
        {mount("/media/u/CARD", "fuseblk", "/dev/sdb1"), "exfat", Command{"exfatlabel", {"/dev/sdb1", name}}},
        {mount("/media/u/CARD", "fuseblk", "/dev/sdb1"), std::nullopt,
         std::string("its file system (fuseblk) has no labelling tool here")},
        {mount("/media/u/CARD", "btrfs", "/dev/sdb1"), std::nullopt,
         std::string("its file system (btrfs) has no labelling tool here")},
        {mount("/media/u/NAS", "nfs", "server:/export"), std::nullopt,
         std::string("no disk device is mounted at that path")},
        {mount("/", "ext4", "/dev/sda2"), std::nullopt, std::string("the startup disk is not renamed here")},
        {mount("/media/u/CARD", "exfat", "/dev/sdb1", "ro"), std::nullopt, std::string("it is mounted read-only")},
    };
    for (const auto& c : cases) {
        const auto got = VolumeLabeling::command({c.entry}, c.entry.mountPoint, c.probed, name);
        EXPECT_EQ(got, c.expected) << c.entry.fsType << " at " << c.entry.mountPoint;
    }
    // The entry on top of a mount point is the one renamed; another path is not a mount.
    const std::vector<MountEntry> stacked{mount("/media/u/CARD", "ext4", "/dev/sdb1"),
                                          mount("/media/u/CARD", "vfat", "/dev/sdc1")};
    EXPECT_EQ(VolumeLabeling::command(stacked, "/media/u/CARD", std::nullopt, "A"),
              (std::variant<Command, std::string>(Command{"fatlabel", {"/dev/sdc1", "A"}})));
    EXPECT_EQ(VolumeLabeling::command(stacked, "/media/u/CARD/sub", std::nullopt, "A"),
              (std::variant<Command, std::string>(std::string("no disk device is mounted at that path"))));
}

// A fake labelling tool: a shell script in a private folder.
std::filesystem::path fakeTool(const test::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(VolumeLabeling, TheToolsAnswersBecomeTheNoticeText) {
    test::TempDir dir;
    const auto folder = dir.path();
    const auto limit = std::chrono::milliseconds(20'000);
    struct Case {
        std::string body;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases{
        {"echo 'labels can be no longer than 11 characters' >&2; exit 1",
         "The disk tool refused the rename: labels can be no longer than 11 characters"},
        {"printf '\\n  \\n' >&2; exit 3", "The disk tool refused the rename (exit status 3)."},
        {"exit 4", "The disk tool refused the rename (exit status 4)."},
        {"printf '\\377\\376' >&2; exit 5", "The disk tool refused the rename (exit status 5)."},
        {"echo 'warning - lowercase labels might not work' >&2; exit 0", std::nullopt},
    };
    for (const auto& c : cases) {
        fakeTool(dir, "labeltool", c.body);
        EXPECT_EQ(VolumeLabeling::run(Command{"labeltool", {"/dev/null", "A"}}, {folder}, limit), c.answer) << c.body;
    }
    // The arguments arrive as given, one each, with option parsing stopped at the first.
    const auto seen = dir.path() / "seen";
    fakeTool(dir, "labeltool", "for a in \"$@\"; do printf '%s|' \"$a\"; done > '" + seen.string() +
                                   "'; printf '%s' \"$POSIXLY_CORRECT\" >> '" + seen.string() + "'");
    EXPECT_EQ(VolumeLabeling::run(Command{"labeltool", {"/dev/sdb1", "-i A $(id) `id`"}}, {folder}, limit), std::nullopt);
    EXPECT_EQ(FileIO::readWhole(seen, 1000), "/dev/sdb1|-i A $(id) `id`|1");
}

TEST(VolumeLabeling, AMissingToolStartsNothingAndASlowOneIsStopped) {
    test::TempDir dir;
    const auto folder = dir.path();
    EXPECT_EQ(VolumeLabeling::run(Command{"exfatlabel", {"/dev/null", "A"}}, {folder / "none", folder}, std::chrono::seconds(5)),
              "The disk tool for this file system could not be found on this computer.");
    // A file that is there but cannot be run counts as missing.
    dir.write("exfatlabel", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(VolumeLabeling::run(Command{"exfatlabel", {"/dev/null", "A"}}, {folder}, std::chrono::seconds(5)),
              "The disk tool for this file system could not be found on this computer.");
    fakeTool(dir, "slowtool", "exec sleep 30");
    EXPECT_EQ(VolumeLabeling::run(Command{"slowtool", {"/dev/null", "A"}}, {folder}, std::chrono::milliseconds(300)),
              "the disk tool did not finish in time");
}

// The real tools relabel real file-system images (a file stands in for the device).
TEST(VolumeLabeling, RealImagesAreRelabelledByTheirTools) {
    struct Format {
        std::vector<std::string> mkfs;
        std::string tool;
        std::string name;
        std::string readBack;  // what the tool prints for the new label
    };
    const std::vector<Format> formats{
        {{"mkfs.exfat", "-L", "CARD"}, "exfatlabel", "-i Day 2", "label: -i Day 2"},
        {{"mkfs.fat", "-n", "CARD"}, "fatlabel", "-R DAY2", "-R DAY2"},
        {{"mkfs.ext4", "-q", "-L", "CARD"}, "e2label", "-f Day 2", "-f Day 2"},
    };
    int ran = 0;
    for (const auto& f : formats) {
        const auto mkfs = test::LoopDisk::toolPath(f.mkfs.front());
        const auto tool = test::LoopDisk::toolPath(f.tool);
        if (!mkfs || !tool) continue;
        test::TempDir dir;
        const auto image = dir.write("card.img", "");
        std::filesystem::resize_file(image, 16 << 20);
        auto argv = f.mkfs;
        argv.front() = mkfs->string();
        argv.push_back(image.string());
        ASSERT_EQ(test::runTool(argv, "/").exitCode, 0) << f.mkfs.front();
        EXPECT_EQ(VolumeLabeling::run(Command{f.tool, {image.string(), f.name}}, VolumeLabeling::toolFolders(),
                                      VolumeLabeling::timeLimit),
                  std::nullopt)
            << f.tool;
        EXPECT_NE(test::runTool({tool->string(), image.string()}, "/").output.find(f.readBack), std::string::npos)
            << f.tool;
        ++ran;
    }
    // A name the file system cannot hold is refused by the tool, in its own words.
    if (const auto fat = test::LoopDisk::toolPath("mkfs.fat")) {
        test::TempDir dir;
        const auto image = dir.write("card.img", "");
        std::filesystem::resize_file(image, 16 << 20);
        ASSERT_EQ(test::runTool({fat->string(), image.string()}, "/").exitCode, 0);
        const auto refused = VolumeLabeling::run(Command{"fatlabel", {image.string(), "A NAME TOO LONG"}},
                                                 VolumeLabeling::toolFolders(), VolumeLabeling::timeLimit);
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->starts_with("The disk tool refused the rename: ")) << *refused;
    }
    if (ran == 0) GTEST_SKIP() << "none of mkfs.exfat/exfatlabel, mkfs.fat/fatlabel, mkfs.ext4/e2label is installed";
}

// As root: a mounted ext4 volume is renamed through the model's runner. exfatlabel will not
// write a device that is mounted (it opens it exclusively), so a mounted exFAT card, found as
// such through its device under the FUSE mount, comes back with the tool's own refusal.
TEST(VolumeLabeling, MountedLoopVolumesAreRenamedThroughTheModel) {
    auto ext4 = test::LoopDisk::make(test::LoopDisk::Volume::ext4, "CARD", 32 << 20);
    if (auto* why = std::get_if<std::string>(&ext4)) GTEST_SKIP() << *why;
    auto& disk = *std::get<std::unique_ptr<test::LoopDisk>>(ext4);
    EXPECT_EQ(AppModel::diskutilRename(disk.mountPoint().string(), "-f DAY 2"), std::nullopt);
    EXPECT_EQ(test::runTool({test::LoopDisk::toolPath("e2label")->string(), disk.device()}, "/").output, "-f DAY 2\n");

    auto exfat = test::LoopDisk::make(test::LoopDisk::Volume::exfatFuse, "CARD", 32 << 20, "CARD");
    if (auto* why = std::get_if<std::string>(&exfat)) GTEST_SKIP() << *why;
    auto& card = *std::get<std::unique_ptr<test::LoopDisk>>(exfat);
    const auto refusal = AppModel::diskutilRename(card.mountPoint().string(), "DAY 2");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->starts_with("The disk tool refused the rename: ")) << *refusal;

    EXPECT_EQ(AppModel::diskutilRename("/nowhere/mounted", "X"), "no disk device is mounted at that path");
}

// The rename action checks the request first: these disks are never handed to the tool.
class RecordingRenamer final : public VolumeRenamer {
public:
    std::optional<std::string> rename(const Volume& volume, const std::string& name) override {
        calls.push_back(volume.name + "→" + name);
        return answer;
    }
    std::vector<std::string> calls;
    std::optional<std::string> answer;
};

TEST(DiskRename, SystemInternalNetworkReadOnlyAndDemoDisksAreNeverRenamed) {
    test::ModelFixture f;
    auto& model = f.make();
    auto renamer = std::make_shared<RecordingRenamer>();
    DiskSheets sheets(model, {}, renamer);
    auto internal = test::testVolume("INT", f.folder("INT"), VolumeKind::ssd);
    internal.isInternal = true;
    const std::vector<std::pair<Volume, std::string>> refused{
        {test::testVolume("SYS", "/", VolumeKind::system), "NEW"},
        {internal, "NEW"},
        {test::testVolume("NAS", f.folder("NAS"), VolumeKind::network), "NEW"},
        {test::testVolume("RO", f.folder("RO"), VolumeKind::sdcard, true), "NEW"},
        {test::testVolume("CARD", f.folder("CARD")), " \t "},
        {test::testVolume("CARD", f.folder("CARD")), " CARD\t"},
    };
    for (const auto& [volume, name] : refused) {
        sheets.setRenaming(volume);
        sheets.renameVolume(volume, name);
        EXPECT_FALSE(sheets.renaming().has_value());
    }
    test::pumpFor(200);
    EXPECT_TRUE(renamer->calls.empty());

    // A card is renamed under the trimmed name; a refusal becomes a notice and the volumes are listed again.
    renamer->answer = "The disk tool refused the rename: labels can be no longer than 11 characters";
    const auto generation = model.refreshGeneration();
    sheets.renameVolume(test::testVolume("CARD", f.folder("CARD")), "  A NAME TOO LONG ");
    ASSERT_TRUE(test::waitUntil([&] { return model.refreshGeneration() > generation; }));
    EXPECT_EQ(renamer->calls, std::vector<std::string>{"CARD→A NAME TOO LONG"});
    ASSERT_FALSE(f.noticeTitles().empty());
    EXPECT_EQ(f.noticeTitles().front(), Bidi::isolated("CARD") + " was not renamed");
    EXPECT_EQ(model.notifications().log().items.front().body, *renamer->answer);

    test::ModelFixture demo;
    DiskSheets demoSheets(demo.make(true), {}, renamer);
    demoSheets.renameVolume(test::testVolume("CARD", demo.folder("CARD")), "NEW");
    test::pumpFor(200);
    EXPECT_EQ(renamer->calls.size(), 1u);
}

}  // namespace
}  // namespace marlox::zidodev
