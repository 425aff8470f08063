#include "catalog/CatalogBuild.h"

#include <gtest/gtest.h>

#include "CatalogFixture.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "catalog/CatalogCopies.h"
#include "catalog/CatalogDrives.h"
#include "catalog/CatalogSearch.h"

namespace marlox {
namespace {

namespace fs = std::filesystem;
using test::CatalogFixture;

std::vector<std::string> rels(const std::vector<CatalogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.location.destName + ":" + e.rel);
    return out;
}

TEST(CatalogBuildFromRealOffloads, EveryDeliveredFileIsFoundWithItsCopiesAndWhatCouldNotBeReadIsCounted) {
    test::ScopedTimeZone utc("UTC");
    CatalogFixture root;
    std::vector<std::pair<int, int>> progress;
    const CatalogIndex index =
        Catalog::build(root.logs, {}, [&](int done, int total) { progress.emplace_back(done, total); });

    // Day folders 2023-11-18, -15, -14; "2025-3-1" is no day folder and the file named like one is not listed.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(index.daysCovered, 3);
    EXPECT_EQ(index.skippedUnreadable, 1);  // corrupt.json; B.JSON is not read at all
    EXPECT_EQ(index.unlistedDays, 0);
    EXPECT_EQ(index.unplacedRecords, 1);  // FAR-1, four days from its own day
    EXPECT_EQ(index.logCount, 3);         // two real transfers and NEAR-1, counted once
    EXPECT_FALSE(index.cancelled);
    EXPECT_FALSE(index.isComplete());
    EXPECT_EQ(index.notFoundReach(), CatalogIndex::NotFoundReach(CatalogIndex::PartOfRecords{}));

    ASSERT_EQ(index.entries.size(), 5u);
    for (const CatalogEntry& e : index.entries) {
        EXPECT_EQ(e.location.day, test::kOffloadDay) << e.rel;
        EXPECT_FALSE(e.provenPresent);
    }
    // The real records: each file with its digest, algorithm, size and the offload's facts.
    std::size_t real = 0;
    for (const CatalogEntry& e : index.entries) {
        if (e.location.transferId == "NEAR-1") continue;
        ++real;
        EXPECT_TRUE(e.name == "A001C001.MOV" || e.name == "A001C002.MOV") << e.name;
        EXPECT_EQ(e.rel, "A001/CLIPS/" + e.name);
        EXPECT_EQ(e.sizeBytes, e.name == "A001C001.MOV" ? 2'000 : 3'000);
        ASSERT_TRUE(e.digest.has_value()) << e.rel;
        EXPECT_EQ(e.digest->size(), 16u);  // XXH64 in hex
        EXPECT_EQ(e.digestAlgorithm, "xxh64");
        EXPECT_EQ(e.location.production, "Night Shift");
        EXPECT_EQ(e.location.mode, "pro");
        EXPECT_EQ(e.location.state, "done");
        EXPECT_TRUE(e.location.zidodevGroupId.has_value());
        ASSERT_TRUE(e.location.destVolumeUUID.has_value());
        EXPECT_TRUE(*e.location.destVolumeUUID == "UUID-T7" || *e.location.destVolumeUUID == "UUID-SSD");
        EXPECT_EQ(Catalog::reel(e), "A001");
    }
    EXPECT_EQ(real, 4u);

    // The clip asked for months later: on both drives, one hit, both copies proven by content.
    const auto hits = Catalog::query(index, "a001c001", 200);
    ASSERT_EQ(hits.size(), 2u);  // A001C001 (rank 1), then A001C002 by its reel
    EXPECT_EQ(hits[0].name, "A001C001.MOV");
    ASSERT_EQ(hits[0].entries.size(), 2u);
    const CatalogCopies copies = Catalog::copies(hits[0].entries[0], index);
    EXPECT_EQ(copies.driveCount, 2);
    ASSERT_EQ(copies.copies.size(), 2u);
    EXPECT_EQ(copies.copies[1].match, CatalogCopyMatch::sameContent);
    EXPECT_EQ(Catalog::copyIndex(index).driveCount(hits[0].entries[1]), 2);

    const auto drives = Catalog::drives(index);
    ASSERT_EQ(drives.size(), 2u);
    for (const DriveSummary& d : drives) {
        EXPECT_FALSE(d.identifiedByNameOnly());
        EXPECT_EQ(d.dayCount, 1);
    }
}

TEST(CatalogBuildFromRealOffloads, AStoppedBuildKeepsTheNewestDaysAndSaysSo) {
    test::ScopedTimeZone utc("UTC");
    CatalogFixture root;
    int asked = 0;
    bool told = false;
    const CatalogIndex none = Catalog::build(
        root.logs, [&] { return ++asked > 0; }, [&](int, int) { told = true; });
    EXPECT_TRUE(none.cancelled);
    EXPECT_EQ(none.daysCovered, 0);
    EXPECT_TRUE(none.entries.empty());
    EXPECT_FALSE(told);
    EXPECT_EQ(none.notFoundReach(), CatalogIndex::NotFoundReach(CatalogIndex::PartOfRecords{}));

    asked = 0;
    const CatalogIndex part = Catalog::build(root.logs, [&] { return ++asked > 2; });
    EXPECT_TRUE(part.cancelled);
    EXPECT_EQ(part.daysCovered, 2);  // 2023-11-18 and 2023-11-15
    // NEAR-1 in the 15th's folder belongs to the 14th, whose own folder was never reached: still placed.
    EXPECT_EQ(rels(part.entries), (std::vector<std::string>{"/media/T7:B002/B002C001.MOV"}));
}

TEST(CatalogBuild, MissingEmptyAndUnlistableLogsRoots) {
    test::TempDir dir;
    const CatalogIndex missing = Catalog::build(dir / "nothing-here");
    EXPECT_TRUE(missing.isComplete());
    EXPECT_EQ(missing.notFoundReach(), CatalogIndex::NotFoundReach(CatalogIndex::EveryRecord{}));
    EXPECT_EQ(missing.daysCovered, 0);
    fs::create_directories(dir / "empty");
    EXPECT_TRUE(Catalog::build(dir / "empty").isComplete());
    // A file where the root should be: ENOTDIR when it is listed.
    dir.write("plain", "x");
    const CatalogIndex plain = Catalog::build(dir / "plain");
    EXPECT_EQ(plain.unlistedDays, 1);
    EXPECT_EQ(plain.daysCovered, 0);
    EXPECT_FALSE(plain.isComplete());
}

// Records written by hand into one day folder: the placement rules over small cases.
struct HandRoot {
    test::TempDir dir;
    fs::path logs = dir / "logs";
    void file(const std::string& rel, const TransferLog& log) { dir.write("logs/" + rel, *log.encoded()); }
};

TransferLog record(std::string id, std::string finished) {
    TransferLog r = test::CatalogFixture::hand(std::move(id), "2025-03-01T10:00:00Z");
    r.startedAt = r.finishedAt = std::move(finished);
    return r;
}

TEST(CatalogBuild, PlacementOfRecordsByTheirOwnDay) {
    test::ScopedTimeZone zone("America/New_York");
    HandRoot root;
    TransferLog early = record("EARLY", "1");
    early.effectiveDate = "2025-03-02T03:00:00Z";  // 22:00 on the 1st in New York
    early.transferred = {"x/early.mov"};
    root.file("2025-03-02/early.json", early);
    TransferLog bare = record("BARE", "2");
    bare.effectiveDate = "2025-03-01";  // no time: its first ten characters
    bare.transferred = {"x/bare.mov"};
    root.file("2025-03-01/bare.json", bare);
    TransferLog na = record("NA", "3");
    na.effectiveDate = "n/a";
    na.transferred = {"x/na.mov"};
    root.file("2025-03-01/na.json", na);
    TransferLog away = record("AWAY", "4");
    away.transferred = {"x/away.mov"};
    root.file("2025-03-05/away.json", away);

    const CatalogIndex index = Catalog::build(root.logs);
    std::vector<std::string> placed;
    for (const auto& e : index.entries) placed.push_back(e.location.day + " " + e.rel);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::string>{"2025-03-01 x/bare.mov", "2025-03-01 x/early.mov"}));
    EXPECT_EQ(index.unplacedRecords, 2);  // n/a, and the record filed four days away
    EXPECT_EQ(index.logCount, 2);
}

TEST(CatalogBuild, EntriesOfOneRecordTakeTheirFactsFromItsLists) {
    HandRoot root;
    TransferLog r = record("R", "2025-03-01T11:00:00Z");
    r.destRoot = "/media/T7";
    r.destPath = "/media/T7/A";
    r.checksumAlgo = "xxh64";
    r.transferred = {"A/clip.mov", "A/zero.mov", "A/facts.mov"};
    r.checksums = std::vector<ChecksumEntry>{{"clip.mov", "abc", 10, 0},
                                             {"clip.mov", "second", 11, 0},
                                             {"zero.mov", "def", 0, 0},
                                             {"facts.mov", "ghi", 0, 0}};
    r.clips = std::vector<ClipInfo>{{"A/facts.mov", 2.5, 1920, 1080, "hvc1", std::nullopt, 77, std::nullopt}};
    r.deliveredNames = std::vector<DeliveredName>{{"A/clip.mov", "CARD/A001C003.MOV"}};
    r.destVolumeName = "  ";
    r.destVolumeKind = "usb";
    r.production = std::map<std::string, std::string>{{"Production", ""}};
    root.file("2025-03-01/r.json", r);

    const CatalogIndex index = Catalog::build(root.logs);
    ASSERT_EQ(index.entries.size(), 3u);
    const CatalogEntry& clip = index.entries[0];
    EXPECT_EQ(clip.name, "clip.mov");
    EXPECT_EQ(clip.digest, "abc");  // the first checksum of a rel wins
    EXPECT_EQ(clip.digestAlgorithm, "xxh64");
    EXPECT_EQ(clip.sizeBytes, 10);
    EXPECT_EQ(clip.sourceRel, "CARD/A001C003.MOV");
    EXPECT_EQ(Catalog::reel(clip), "A001");
    EXPECT_EQ(index.entries[1].sizeBytes, std::nullopt);  // a size of 0 and no clip facts
    EXPECT_EQ(index.entries[2].sizeBytes, 77);            // the clip's size when the checksum gives none
    EXPECT_EQ(index.entries[2].codec, "hvc1");
    EXPECT_EQ(index.entries[2].width, 1920);
    EXPECT_EQ(clip.location.destName, "USB drive");  // a blank volume name reads as its kind
    EXPECT_EQ(clip.location.production, std::nullopt);
}

TEST(CatalogBuild, FilesFoundAlreadyPresentAreListedOnceAtTheirPlace) {
    HandRoot root;
    // Copied by one record; found present by a later one at the same place, and by two at another place.
    TransferLog copied = record("COPIED", "2025-03-01T09:00:00Z");
    copied.transferred = {"B002/a.mov"};
    root.file("2025-03-01/1.json", copied);
    TransferLog again = record("AGAIN", "2025-03-01T10:00:00Z");
    again.skipped = {"card/a.mov", "card/b.mov", "card/c.mov"};
    again.skippedDestinations = {"B002/a.mov", "B002/b.mov", "B002/c.mov"};
    again.transferred = {"B002/c.mov"};  // skipped and copied in one record: the copy stands for it
    root.file("2025-03-01/2.json", again);
    TransferLog later = record("LATER", "2025-03-01T12:00:00Z");
    later.skipped = {"card/b.mov"};
    later.skippedDestinations = {"B002/b.mov"};
    root.file("2025-03-01/3.json", later);
    TransferLog unplaced = record("UNPLACED", "2025-03-01T13:00:00Z");
    unplaced.skipped = {"card/x.mov", "card/y.mov"};
    unplaced.skippedDestinations = {"B002/x.mov"};
    root.file("2025-03-01/4.json", unplaced);

    const CatalogIndex index = Catalog::build(root.logs);
    std::vector<std::string> got;
    for (const auto& e : index.entries)
        got.push_back(e.location.transferId + " " + e.rel + (e.provenPresent ? " present" : ""));
    EXPECT_EQ(got, (std::vector<std::string>{"COPIED B002/a.mov", "AGAIN B002/c.mov", "LATER B002/b.mov present"}));
    EXPECT_EQ(index.entries.back().sourceRel, "card/b.mov");
    EXPECT_EQ(index.unplacedSkipped, 2);
    EXPECT_TRUE(index.isComplete());
    EXPECT_EQ(index.notFoundReach(), CatalogIndex::NotFoundReach(CatalogIndex::EveryRecordButUnplaced{2}));
}

TEST(CatalogBuild, FolderPrefix) {
    struct Case {
        std::string root, path, fallback, prefix;
    };
    const std::vector<Case> cases{
        {"/Volumes/RAID", "/Volumes/RAID/Day 03/A001", "x", "Day 03/A001/"},
        {"/Volumes/RAID/", "/Volumes/RAID//", "x", ""},
        {"/", "/A001", "", "A001/"},
        {"/Volumes/RAID", "/Volumes/RAIDER/A001", "A001", "A001/"},
        {"/Volumes/RAID", "/elsewhere", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalog::folderPrefix(c.root, c.path, c.fallback), c.prefix) << c.path;
}

}  // namespace
}  // namespace marlox
