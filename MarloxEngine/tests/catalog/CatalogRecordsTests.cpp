#include "catalog/CatalogRecords.h"

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"
#include "media/MediaScan.h"

namespace marlox {
namespace {

using Reach = CatalogIndex::NotFoundReach;

TEST(CatalogRecords, CompletenessAndWhatAnEmptySearchCovers) {
    struct Case {
        const char* what;
        CatalogIndex index;
        bool complete;
        Reach reach;
    };
    const auto with = [](auto change) {
        CatalogIndex index;
        change(index);
        return index;
    };
    const std::vector<Case> cases{
        {"empty", {}, true, CatalogIndex::EveryRecord{}},
        {"only unplaced skipped files", with([](auto& i) { i.unplacedSkipped = 3; }), true,
         CatalogIndex::EveryRecordButUnplaced{3}},
        {"cancelled", with([](auto& i) {
             i.cancelled = true;
             i.unplacedSkipped = 3;
         }),
         false, CatalogIndex::PartOfRecords{}},
        {"an unreadable record", with([](auto& i) { i.skippedUnreadable = 1; }), false, CatalogIndex::PartOfRecords{}},
        {"an unlisted day", with([](auto& i) { i.unlistedDays = 1; }), false, CatalogIndex::PartOfRecords{}},
        {"an unplaced record", with([](auto& i) { i.unplacedRecords = 1; }), false, CatalogIndex::PartOfRecords{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.index.isComplete(), c.complete) << c.what;
        EXPECT_EQ(c.index.notFoundReach(), c.reach) << c.what;
    }
    EXPECT_NE(Reach(CatalogIndex::EveryRecordButUnplaced{2}), Reach(CatalogIndex::EveryRecordButUnplaced{3}));
}

TEST(CatalogRecords, DriveSummaryKeys) {
    const DriveSummary byUUID = DriveSummary::make("B1", std::nullopt, "ABC", 0, 0, "", "", 0);
    const DriveSummary byName = DriveSummary::make("Shuttle 1", std::nullopt, std::nullopt, 0, 0, "", "", 0);
    const DriveSummary emptyUUID = DriveSummary::make("B2", std::nullopt, "", 0, 0, "", "", 0);
    EXPECT_EQ(byUUID.key, "uuid:ABC");
    EXPECT_EQ(byName.key, "name:Shuttle 1");
    EXPECT_EQ(emptyUUID.key, "uuid:");
    EXPECT_FALSE(byUUID.identifiedByNameOnly());
    EXPECT_TRUE(byName.identifiedByNameOnly());
    EXPECT_EQ(DriveSummary::make("B1", std::nullopt, "ABC", 0, 0, "", "", 0, "mine").key, "mine");
}

TEST(CatalogRecords, EntriesRoundTripThroughJsonAndRefuseWhatIsMissing) {
    CatalogEntry e = test::entry({.rel = "A001/CLIP/A001C003.MOV", .uuid = "U1", .sourceRel = "CLIP/A001C003.MOV"});
    e.durationSec = 12.5;
    e.codec = "apch";
    e.width = 3840;
    e.height = 2160;
    e.location.production = "Night";
    const auto json = e.toJson();
    EXPECT_FALSE(json.contains("sizeBytes"));
    EXPECT_EQ(json.at("provenPresent"), false);
    EXPECT_EQ(CatalogEntry::fromJson(nlohmann::json::parse(json.dump())), e);

    auto without = nlohmann::json::parse(json.dump());
    without.erase("provenPresent");
    without["digest"] = nullptr;
    EXPECT_EQ(CatalogEntry::fromJson(without), e);
    for (const char* key : {"name", "rel", "location"}) {
        auto missing = nlohmann::json::parse(json.dump());
        missing.erase(key);
        EXPECT_EQ(CatalogEntry::fromJson(missing), std::nullopt) << key;
    }
    auto noDay = nlohmann::json::parse(json.dump());
    noDay["location"].erase("finishedAt");
    EXPECT_EQ(CatalogEntry::fromJson(noDay), std::nullopt);
    auto wrongType = nlohmann::json::parse(json.dump());
    wrongType["width"] = "wide";
    EXPECT_EQ(CatalogEntry::fromJson(wrongType), std::nullopt);
    EXPECT_EQ(CatalogEntry::fromJson(nlohmann::json::array()), std::nullopt);

    CatalogIndex one, other;
    one.entries = {e, test::entry({.rel = "b"})};
    other.entries = {one.entries[1], one.entries[0]};
    EXPECT_NE(one, other);
}

TEST(CatalogRecords, ReelOfANameAndOfAnEntry) {
    struct Case {
        std::string name;
        std::optional<std::string> reel;
    };
    const std::vector<Case> names{{"A001C003", "A001"},   {"A001", "A001"},       {"a001_clip", "A001"},
                                  {"A001.mov", "A001"},   {"B012-take2", "B012"}, {"A0012", std::nullopt},
                                  {"AB01", std::nullopt}, {"A01", std::nullopt},  {"A001x", std::nullopt}};
    for (const auto& c : names) EXPECT_EQ(MediaScan::reelToken(c.name), c.reel) << c.name;

    struct EntryCase {
        std::string rel;
        std::optional<std::string> sourceRel, reel;
    };
    const std::vector<EntryCase> entries{
        {"x/A001C003.MOV", std::string("DCIM/B002C001.MOV"), "B002"},
        {"x/A001C003.MOV", std::nullopt, "A001"},
        {"x/A001.R3D.tmp", std::nullopt, "A001"},
        {"x/renamed.mov", std::string("CARD/CLIP/A001C003_240101.MXF"), "A001"},
    };
    for (const auto& c : entries)
        EXPECT_EQ(Catalog::reel(test::entry({.rel = c.rel, .sourceRel = c.sourceRel})), c.reel) << c.rel;
}

}  // namespace
}  // namespace marlox
