#include "catalog/CatalogDrives.h"

#include <gtest/gtest.h>

#include "CatalogTestEntries.h"

namespace marlox {
namespace {

using test::entry;

TEST(CatalogDrives, OneSummaryPerDriveKeyNewestFirst) {
    CatalogIndex index;
    auto sized = [](CatalogEntry e, std::optional<std::int64_t> size) {
        e.sizeBytes = size;
        return e;
    };
    index.entries = {
        sized(
            entry(
                {.rel = "a", .drive = "BACKUP 1", .finishedAt = "2024-03-01T10", .day = "2024-03-01", .uuid = "1234"}),
            10),
        sized(entry({.rel = "b",
                     .drive = "Backup One",
                     .finishedAt = "2024-03-04T10",
                     .day = "2024-03-04",
                     .uuid = "1234"}),
              std::nullopt),
        sized(
            entry(
                {.rel = "c", .drive = "Old name", .finishedAt = "2024-03-04T10", .day = "2024-03-01", .uuid = "1234"}),
            5),
        entry({.rel = "d", .drive = "Drive 10", .day = "2024-03-04"}),
        entry({.rel = "e", .drive = "Drive 2", .day = "2024-03-04"}),
        entry({.rel = "f",
               .drive = "Drive 2",
               .day = "2024-03-09",
               .uuid = "9"}),  // same name, with a UUID: another drive
        entry({.rel = "g", .drive = "Drive 10", .day = "2024-03-02"}),
    };
    const auto drives = Catalog::drives(index);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0], DriveSummary::make("Drive 2", std::nullopt, "9", 1, 0, "2024-03-09", "2024-03-09", 1));
    // Equal last days: file-manager order, Drive 2 before Drive 10, Backup One before both.
    EXPECT_EQ(drives[1].name, "Backup One");
    EXPECT_EQ(drives[1].key, "uuid:1234");
    EXPECT_EQ(drives[1].fileCount, 3);
    EXPECT_EQ(drives[1].totalBytes, 15);
    EXPECT_EQ(drives[1].firstDay, "2024-03-01");
    EXPECT_EQ(drives[1].lastDay, "2024-03-04");
    EXPECT_EQ(drives[1].dayCount, 2);
    EXPECT_EQ(drives[2].key, "name:Drive 2");
    EXPECT_EQ(drives[3],
              DriveSummary::make("Drive 10", std::nullopt, std::nullopt, 2, 0, "2024-03-02", "2024-03-04", 2));
    EXPECT_TRUE(drives[3].identifiedByNameOnly());

    EXPECT_EQ(Catalog::entries(index, "name:Drive 10").size(), 2u);
    EXPECT_TRUE(Catalog::entries(index, "name:drive 10").empty());
    EXPECT_TRUE(Catalog::drives(CatalogIndex{}).empty());
}

TEST(CatalogDrives, PathInTransfer) {
    struct Case {
        std::optional<std::string> root;
        std::string path, rel, inTransfer;
    };
    const std::vector<Case> cases{
        {"/media/u/B1", "/media/u/B1/Day01/A001", "Day01/A001/CLIP/A001C003.MOV", "CLIP/A001C003.MOV"},
        {std::nullopt, "/media/u/B1/Day01/A001", "Day01/A001/CLIP/A001C003.MOV", "Day01/A001/CLIP/A001C003.MOV"},
        {"/media/u/B1", "/media/u/B1", "Day01/A001/CLIP/A001C003.MOV", "Day01/A001/CLIP/A001C003.MOV"},
        {"/media/u/B1", "/elsewhere/Day01", "Day01/x.mov", "Day01/x.mov"},
    };
    for (const auto& c : cases) {
        CatalogEntry e = entry({.rel = c.rel});
        e.location.destRoot = c.root;
        e.location.destPath = c.path;
        EXPECT_EQ(Catalog::pathInTransfer(e), c.inTransfer) << c.path;
    }
}

}  // namespace
}  // namespace marlox
