#include "catalog/CatalogProof.h"

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"
#include "TempDir.h"
#include "model/CopyMode.h"
#include "volumes/MountRebase.h"

namespace marlox {
namespace {

using test::entry;

Volume volume(std::string name, std::string path, std::optional<std::string> uuid) {
    return Volume{.name = std::move(name),
                  .path = std::move(path),
                  .totalBytes = 0,
                  .freeBytes = 0,
                  .usedBytes = 0,
                  .kind = VolumeKind::usb,
                  .isRemovable = false,
                  .isEjectable = true,
                  .volumeUUID = std::move(uuid)};
}

TEST(CatalogProof, ProofOfADeliveryFromItsRecordedModeAndDigest) {
    struct Case {
        std::optional<std::string> mode, digest, algorithm;
        CatalogProof proof;
        std::string chip;
    };
    const std::vector<Case> cases{
        {"pro", "abc", "xxh64", {CatalogProof::Pro{"xxh64"}}, "PRO \u00b7 xxh64"},
        {" PRO ", "abc", "XXH3", {CatalogProof::Pro{"XXH3"}}, "PRO \u00b7 XXH3"},
        {"pro", "abc", "", {CatalogProof::NotHashed{"Pro"}}, "Pro \u00b7 no digest"},
        {"pro", std::nullopt, "xxh64", {CatalogProof::NotHashed{"Pro"}}, "Pro \u00b7 no digest"},
        {"source", "abc", std::nullopt, {CatalogProof::Source{}}, "SOURCE \u00b7 card hashed"},
        {"source", "", "xxh64", {CatalogProof::NotHashed{"Source"}}, "Source \u00b7 no digest"},
        {"verified", "abc", "xxh64", {CatalogProof::SizeOnly{}}, "FAST \u00b7 size only"},
        {"   ", "abc", "xxh64", {CatalogProof::NotRecorded{}}, "proof not recorded"},
        {std::nullopt, "abc", "xxh64", {CatalogProof::NotRecorded{}}, "proof not recorded"},
        {"turbo", "abc", "xxh64", {CatalogProof::NotRecorded{}}, "proof not recorded"},
    };
    for (const auto& c : cases) {
        CatalogEntry e = entry({.rel = "x/a.mov"});
        e.location.mode = c.mode;
        e.digest = c.digest;
        e.digestAlgorithm = c.algorithm;
        const CatalogProof proof = Catalog::proof(e);
        EXPECT_EQ(proof, c.proof) << c.mode.value_or("(none)");
        EXPECT_EQ(proof.chip(), c.chip) << c.mode.value_or("(none)");
        EXPECT_EQ(proof.provesContent(), std::holds_alternative<CatalogProof::Pro>(c.proof.level));
    }
    // Retired tiers show their own table label.
    for (const RetiredCopyMode retired : RetiredCopyMode::allCases()) {
        CatalogEntry e = entry({.rel = "x/a.mov"});
        e.location.mode = std::string(retired.rawValue());
        const CatalogProof proof = Catalog::proof(e);
        ASSERT_TRUE(std::holds_alternative<CatalogProof::Retired>(proof.level));
        EXPECT_EQ(proof.chip(), retired.tableLabel());
    }
}

TEST(CatalogProof, DriveStateByUUIDInAnyCaseOrByNameOnly) {
    const std::vector<Volume> mounted{volume("Shuttle", "/media/u/Shuttle", std::nullopt),
                                      volume("B1", "/media/u/B1", "ABCD-1234")};
    using S = CatalogDriveState;
    EXPECT_EQ(Catalog::driveState("abcd-1234", "Other", mounted), (S{S::Connected{"/media/u/B1"}}));
    EXPECT_EQ(Catalog::driveState("FFFF", "B1", mounted), (S{S::NotConnected{}}));
    EXPECT_EQ(Catalog::driveState("", "B1", mounted), (S{S::NotConnected{}}));
    EXPECT_EQ(Catalog::driveState(std::nullopt, "Shuttle", mounted), (S{S::NameOnly{true}}));
    EXPECT_EQ(Catalog::driveState(std::nullopt, "shuttle", mounted), (S{S::NameOnly{false}}));
    EXPECT_TRUE(Catalog::driveState("ABCD-1234", "", mounted).isConnected());
}

TEST(CatalogProof, RebaseMovesARecordedRootOntoTheDrivesMountPathNow) {
    const std::vector<std::string> roots{"/media/u", "/run/media/u", "/mnt"};
    struct Case {
        std::string root, mount;
        std::optional<std::string> rebased;
    };
    const std::vector<Case> cases{
        {"/media/u/CARD_B 1", "/media/u/CARD_B 1", "/media/u/CARD_B 1"},
        {"/media/u/CARD_B 1/Day 1", "/media/u/CARD_B 1", "/media/u/CARD_B 1/Day 1"},
        {"/media/u/CARD_B/Day 1", "/media/u/CARD_B 1", "/media/u/CARD_B 1/Day 1"},
        {"/run/media/u/RAID_A/Shoot", "/mnt/raid", "/mnt/raid/Shoot"},
        {"/mnt/RAID_A/", "/media/u/RAID", "/media/u/RAID"},
        {"/mnt/RAID_A", "/media/u/RAID", "/media/u/RAID"},
        {"/mnt/", "/media/u/RAID", std::nullopt},
        {"/home/u/Footage", "/media/u/RAID", std::nullopt},
        {"/media/u/RAIDER", "/media/u/RAID", "/media/u/RAID"},
    };
    for (const auto& c : cases) EXPECT_EQ(Volumes::rebase(c.root, c.mount, roots), c.rebased) << c.root;
}

TEST(CatalogProof, RevealShowsOnlyAFileProvenToLieOnTheConnectedDrive) {
    test::TempDir dir;
    dir.write("mnt/B1 now/Day 1/A001/clip.mov", "x");
    const std::string mount = (dir / "mnt/B1 now").string();
    const std::vector<std::string> roots{(dir / "mnt").string()};
    const std::vector<Volume> mounted{volume("B1", mount, "ABCD"),
                                      volume("Shuttle", (dir / "mnt/Shuttle").string(), std::nullopt)};
    int asked = 0;
    const auto exists = [&](const std::string& p) {
        ++asked;
        return std::filesystem::exists(p);
    };
    const auto reveal = [&](CatalogEntry e) { return Catalog::revealTarget(e, mounted, exists, roots); };
    const auto refusal = [&](const CatalogRevealTarget& t) {
        const auto* r = std::get_if<CatalogRevealTarget::Refused>(&t.target);
        return r ? r->sentence : std::string("(revealed)");
    };
    const std::string noPlace =
        "The record does not say where on the drive this delivery went, so the file cannot be found without guessing.";

    CatalogEntry e = entry({.rel = "A001/clip.mov", .drive = "B1", .uuid = "abcd"});
    e.location.destRoot = (dir / "mnt/B1/Day 1").string();  // recorded under the drive's old name
    EXPECT_EQ(reveal(e), (CatalogRevealTarget{CatalogRevealTarget::File{mount + "/Day 1/A001/clip.mov"}}));
    EXPECT_EQ(asked, 1);

    struct Case {
        const char* what;
        std::string rel;
        std::optional<std::string> root;
        std::optional<std::string> uuid;
        std::string drive;
        std::string sentence;
    };
    const std::string day1 = (dir / "mnt/B1/Day 1").string();
    const std::vector<Case> cases{
        {"name only, a twin mounted", "A001/clip.mov", day1, std::nullopt, "Shuttle",
         "This drive is identified by name only, so nothing proves a connected drive of that name is the one this "
         "file went to. Nothing is opened."},
        {"not connected", "A001/clip.mov", day1, "FFFF", "B2",
         "\u201c\u2068B2\u2069\u201d is not connected. Connect it and the file can be shown."},
        {"no root recorded", "A001/clip.mov", std::nullopt, "ABCD", "B1", noPlace},
        {"root on no drive", "A001/clip.mov", std::string("/home/u/x"), "ABCD", "B1", noPlace},
        {"gone", "A001/other.mov", day1, "ABCD", "B1",
         "The drive is connected, and there is no file at the recorded path any more. It may have been moved or "
         "deleted since the transfer."},
        // A damaged or edited record never leads outside the delivery.
        {"rel climbs out", "../../../../../../../../../../../../etc/passwd", day1, "ABCD", "B1", noPlace},
        {"rel climbs out in the middle", "A001/../../../x", day1, "ABCD", "B1", noPlace},
        {"rel absolute", "/etc/passwd", day1, "ABCD", "B1", noPlace},
        {"rel empty", "", day1, "ABCD", "B1", noPlace},
        {"rel cut short by a NUL", std::string("A001/clip.mov\0/x", 16), day1, "ABCD", "B1", noPlace},
        {"root climbs out", "A001/clip.mov", mount + "/../..", "ABCD", "B1", noPlace},
    };
    for (const auto& c : cases) {
        CatalogEntry bad = entry({.rel = c.rel, .drive = c.drive, .uuid = c.uuid});
        bad.location.destRoot = c.root;
        EXPECT_EQ(refusal(reveal(bad)), c.sentence) << c.what;
    }
}

}  // namespace
}  // namespace marlox
