#include "sources/Browse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"

namespace Browse = marlox::Browse;
using marlox::BrowseEntry;
using marlox::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::vector<BrowseEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.name);
    return out;
}

TEST(Browse, ListsOnlyVisibleFolders) {
    TempDir dir;
    fs::create_directories(dir / "A");
    dir.write("b.mov", "x");
    for (const char* hidden : {".hidden", "System Volume Information", "$RECYCLE.BIN", ".Trashes"})
        fs::create_directories(dir / hidden);
    fs::create_directory_symlink(dir / "A", dir / "link");
    const auto listing = Browse::listing(dir.path());
    ASSERT_TRUE(listing.entries());
    EXPECT_EQ(names(*listing.entries()), std::vector<std::string>{"A"});
    EXPECT_EQ(Browse::listDirs(dir.path()), *listing.entries());
}

TEST(Browse, SortsWithoutRegardToCase) {
    TempDir dir;
    for (const char* name : {"gamma", "beta", "Alpha", "item10", "item9"}) fs::create_directories(dir / name);
    EXPECT_EQ(names(Browse::listDirs(dir.path())),
              (std::vector<std::string>{"Alpha", "beta", "gamma", "item10", "item9"}));
}

TEST(Browse, CountsOneLevel) {
    TempDir dir;
    dir.write("S/one", std::string(10, 'x'));
    dir.write("S/two.mov", std::string(20, 'x'));
    dir.write("S/.hiddenfile", std::string(40, 'x'));
    dir.write("S/deep/three", std::string(100, 'x'));
    fs::create_directories(dir / "T/.Trashes");
    fs::create_directories(dir / "U/$RECYCLE.BIN");
    fs::create_directories(dir / "V/.git");
    const auto entries = Browse::listDirs(dir.path());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (BrowseEntry{"S", (dir / "S").string(), 2, 30, true, false}));
    EXPECT_EQ(entries[0].id(), (dir / "S").string());
    EXPECT_EQ(entries[1], (BrowseEntry{"T", (dir / "T").string(), 0, 0, false, false}));
    EXPECT_EQ(entries[2], (BrowseEntry{"U", (dir / "U").string(), 0, 0, false, false}));
    EXPECT_EQ(entries[3], (BrowseEntry{"V", (dir / "V").string(), 0, 0, false, false}));
}

TEST(Browse, UnreadableSubfolderIsStillListed) {
    TempDir dir;
    dir.write("LOCKED/a.mov", "abc");
    fs::create_directories(dir / "LOCKED/sub");
    dir.write("OPEN/a.mov", "abc");
    const auto lockedPath = (dir / "LOCKED").string();
    const Browse::Reader reader = [&](const fs::path& folder) -> std::variant<std::vector<Browse::Item>, std::string> {
        if (folder.string() == lockedPath) return std::string("Permission denied");
        return Browse::readFolder(folder);
    };
    const auto entries = Browse::listDirs(dir.path(), reader);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (BrowseEntry{"LOCKED", lockedPath, 0, 0, false, true}));
    EXPECT_EQ(entries[1].fileCount, 1);
    EXPECT_FALSE(entries[1].unreadable);
}

TEST(Browse, FolderThatCannotBeListed) {
    TempDir dir;
    const auto listing = Browse::listing(dir / "missing");
    ASSERT_TRUE(listing.unreadable());
    EXPECT_FALSE(listing.unreadable()->empty());
    EXPECT_FALSE(listing.entries());
    EXPECT_TRUE(Browse::listDirs(dir / "missing").empty());

    dir.write("file", "x");
    EXPECT_TRUE(Browse::listing(dir / "file").unreadable());
}

}  // namespace
