#include "verify/FolderWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DigestOf.h"
#include <fstream>

#include "FakeDeviceTree.h"
#include "copy/SourceScan.h"
#include "TempDir.h"
#include "volumes/DeviceRegistry.h"

using marlox::ChecksumKind;
using marlox::DeviceRegistry;
using marlox::MountFacts;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> rels(const FolderWalk& walk) {
    std::vector<std::string> out;
    for (const auto& [key, file] : walk.files) out.push_back(file.rel);
    return out;
}

bool anyHas(const std::vector<std::string>& lines, std::string_view part) {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(FolderWalk, SkipsTheEngineNamesAndListsCompanionsAndLinksWithoutFollowingThem) {
    TempDir dir;
    dir.write("F/clip.mov", "12345");
    dir.write("F/._clip.mov", "fork");
    dir.write("F/._", "named just so");
    dir.write("F/._orphan", "no sibling");
    dir.write("F/.DS_Store", "x");
    dir.write("F/sub/.marlox-card.json", "{}");
    dir.write("F/sub/.Trashes/inside", "x");
    dir.write("F/sub/.marlox-zidodev_writing_ABC", "half a file");
    dir.write("F/sub/.hedge-enabled", "");
    dir.write("outside/secret.mov", "not in the folder");
    fs::create_directory_symlink(dir / "outside", dir / "F/linked");
    ASSERT_EQ(::mkfifo((dir / "F/pipe").c_str(), 0644), 0);
    const FolderWalk walk = walkFolder(dir / "F");
    EXPECT_TRUE(walk.failures.empty());
    EXPECT_EQ(rels(walk), (std::vector<std::string>{"._", "._clip.mov", "._orphan", "clip.mov", "linked", "pipe"}));
    EXPECT_EQ(walk.files.at("clip.mov").size, 5);
    EXPECT_EQ(walk.files.at("linked").kind, EntryKind::symbolicLink);
    EXPECT_EQ(walk.files.at("pipe").kind, EntryKind::other);
}

// What an offload copies and lists is what a walk of the delivered folder finds: the two walks
// leave out the same names, and the side files this system writes beside footage are only
// kept apart, never lost.
TEST(FolderWalk, FindsExactlyWhatTheOffloadScanCopies) {
    TempDir dir;
    for (const char* rel : {"CLIPS/A001.MOV", "CLIPS/._A001.MOV", "CLIPS/._orphan", "._", ".DS_Store",
                            ".marlox-card.json", ".marlox-zidodev.json", "CLIPS/.marlox-zidodev_writing_6F1C2A90",
                            ".marlox-zidodev_speedtest", ".Trashes/501/old.mov", ".hedge-enabled",
                            "Reports/Transfer Log A001_2024-03-05.txt", "Transfer Log A001_2024-03-05 2.json",
                            "OLD/Transfer Log OLD_2024-01-01.txt", "notes/.hidden"})
        dir.write("F/" + std::string(rel), "bytes");
    fs::create_directories(dir / "F/EMPTY/INNER");

    const auto scan = marlox::CopyEngine::scanSource((dir / "F").string(), {});
    std::vector<std::string> copied;
    for (const auto& file : scan.files) copied.push_back(file.rel);
    std::sort(copied.begin(), copied.end());

    const FolderWalk walk = walkFolder(dir / "F");
    EXPECT_TRUE(walk.failures.empty());
    std::vector<std::string> found = rels(walk);
    for (const auto& [key, file] : walk.sideFiles) found.push_back(file.rel);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, copied);
    EXPECT_NE(std::find(found.begin(), found.end(), "CLIPS/._A001.MOV"), found.end());

    std::vector<std::string> side;
    for (const auto& [key, file] : walk.sideFiles) side.push_back(file.rel);
    EXPECT_EQ(side, (std::vector<std::string>{"OLD/Transfer Log OLD_2024-01-01.txt",
                                              "Reports/Transfer Log A001_2024-03-05.txt",
                                              "Transfer Log A001_2024-03-05 2.json"}));
    std::vector<std::string> folders = walk.folders;
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"CLIPS", "EMPTY", "EMPTY/INNER", "OLD", "Reports", "notes"}));
}

TEST(FolderWalk, NamesThatAreNotOneTextAreWalkFailuresNeverMerged) {
    TempDir dir;
    dir.write("F/caf\u00e9.mov", "composed");
    dir.write("F/cafe\u0301.mov", "decomposed");
    dir.write(std::string("F/bad\xff.mov"), "latin-1 byte");
    dir.write("F/ok.mov", "fine");
    const FolderWalk walk = walkFolder(dir / "F");
    EXPECT_EQ(rels(walk), std::vector<std::string>{"ok.mov"});
    ASSERT_EQ(walk.failures.size(), 2u);
    EXPECT_TRUE(anyHas(walk.failures, "bad\\xFF.mov"));
    EXPECT_TRUE(anyHas(walk.failures, "caf\u00e9.mov"));
    EXPECT_TRUE(anyHas(walk.failures, "cafe\u0301.mov"));
}

TEST(FolderWalk, AFolderThatCannotBeListedIsOneFailure) {
    TempDir dir;
    const FolderWalk missing = walkFolder(dir / "nothing");
    ASSERT_EQ(missing.failures.size(), 1u);
    EXPECT_EQ(missing.failures[0].rfind("\u2068.\u2069: directory could not be read: ", 0), 0u) << missing.failures[0];
    EXPECT_TRUE(missing.files.empty());
}

TEST(FolderWalk, RelativePaths) {
    EXPECT_EQ(relativePath("/v/A001", "/v/A001"), "");
    EXPECT_EQ(relativePath("/v/A001/x/y.mov", "/v/A001/"), "x/y.mov");
    EXPECT_EQ(relativePath("/v/A001/../B/y.mov", "/v/B"), "y.mov");
    EXPECT_EQ(relativePath("/elsewhere/list.md5", "/v/A001"), "list.md5");
}

TEST(FolderWalk, StorageMediumFromTheDeviceTreeAndTheMountType) {
    marlox::test::FakeDeviceTree tree;
    const DeviceRegistry registry(tree.sys());
    const auto mount = [](std::string source, std::string type) {
        MountFacts facts;
        facts.source = std::move(source);
        facts.fsType = std::move(type);
        facts.isNetwork = MountFacts::isNetworkType(facts.fsType);
        return std::optional<MountFacts>(facts);
    };
    const auto flag = [&](const char* value) {
        fs::create_directories(tree.sys() / "devices/pci0/block/sdb/queue");
        std::ofstream(tree.sys() / "devices/pci0/block/sdb/queue/rotational") << value;
    };
    EXPECT_EQ(storageMedium(mount("/dev/sdb1", "ext4"), std::nullopt, registry), StorageMedium::unknown);
    flag("0\n");
    EXPECT_EQ(storageMedium(mount("/dev/sdb1", "ext4"), std::nullopt, registry), StorageMedium::solidState);
    EXPECT_EQ(storageMedium(mount("none", "btrfs"), std::pair{8u, 17u}, registry), StorageMedium::solidState);
    flag("1\n");
    EXPECT_EQ(storageMedium(mount("/dev/sdb1", "ext4"), std::nullopt, registry), StorageMedium::rotational);
    EXPECT_EQ(storageMedium(mount("server:/export", "nfs4"), std::nullopt, registry), StorageMedium::network);
    EXPECT_EQ(storageMedium(mount("tmpfs", "tmpfs"), std::nullopt, registry), StorageMedium::unknown);
    EXPECT_EQ(storageMedium(std::nullopt, std::nullopt, registry), StorageMedium::unknown);
    EXPECT_EQ(hashWidth(StorageMedium::solidState), 3);
    for (auto m : {StorageMedium::rotational, StorageMedium::network, StorageMedium::unknown}) EXPECT_EQ(hashWidth(m), 1);
}

TEST(FolderWalk, BatchOutcomesKeepTheirOrder) {
    TempDir dir;
    dir.write("a", "one");
    dir.write("c", "three");
    EXPECT_TRUE(hashBatch({}, true).empty());
    const auto outcomes =
        hashBatch({{dir / "a", ChecksumKind::md5}, {dir / "b", ChecksumKind::md5}, {dir / "c", ChecksumKind::xxh64}}, true);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].digest, marlox::test::digestOf(ChecksumKind::md5, "one"));
    EXPECT_FALSE(outcomes[1].ok());
    EXPECT_NE(outcomes[1].error.find("No such file"), std::string::npos);
    EXPECT_EQ(outcomes[2].digest, marlox::test::digestOf(ChecksumKind::xxh64, "three"));
}
