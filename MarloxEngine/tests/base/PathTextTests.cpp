#include "base/PathText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace PathText = marlox::PathText;

namespace {

struct Case {
    std::string_view path;
    std::string_view last;
    std::string_view entry;
    std::string_view folder;
    std::string_view withoutSlashes;
};

// The rows where the engine's earlier copies disagreed: the root, trailing slashes and the empty
// path. Every byte of a name that is not UTF-8 is kept.
const Case kCases[] = {
    {"", "", "", "", ""},
    {"/", "/", "", "", "/"},
    {"///", "/", "", "//", "/"},
    {"A001", "A001", "A001", "", "A001"},
    {"/A001", "A001", "A001", "", "/A001"},
    {"/v/A001/", "A001", "A001", "/v/A001", "/v/A001"},
    {"/v/A001//", "A001", "A001", "/v/A001/", "/v/A001"},
    {"DAY1/A001/clip.mov", "clip.mov", "clip.mov", "DAY1/A001", "DAY1/A001/clip.mov"},
    {"a//b", "b", "b", "a/", "a//b"},
    {"s3://bucket/Day 1", "Day 1", "Day 1", "s3://bucket", "s3://bucket/Day 1"},
    {"card/\xff\xfe.mov", "\xff\xfe.mov", "\xff\xfe.mov", "card", "card/\xff\xfe.mov"},
};

TEST(PathText, ComponentsFolderAndTrailingSlashes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.path)));
        EXPECT_EQ(PathText::lastComponent(c.path), c.last);
        EXPECT_EQ(PathText::entryName(c.path), c.entry);
        EXPECT_EQ(PathText::folderOf(c.path), c.folder);
        EXPECT_EQ(PathText::withoutTrailingSlashes(c.path), c.withoutSlashes);
    }
}

// The standard absolute form two folders are compared by: dot components and doubled or trailing
// slashes go, links stay as named, and a relative path hangs off the working directory.
TEST(PathText, Standardized) {
    const struct {
        std::string_view path, standard;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/media/A001/", "/media/A001"},
        {"/media//A001//", "/media/A001"},
        {"/media/A001/CLIPS/../.", "/media/A001"},
        {"/media/A001/./CLIPS/", "/media/A001/CLIPS"},
        {"/..", "/"},
        {"/media/../../A001", "/A001"},
        {"/card/\xff\xfe/.", "/card/\xff\xfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.path)));
        EXPECT_EQ(PathText::standardized(c.path), c.standard);
    }
    const std::string cwd = std::filesystem::current_path().lexically_normal().native();
    const std::string here = cwd == "/" ? "" : PathText::withoutTrailingSlashes(cwd);
    EXPECT_EQ(PathText::standardized("A001/CLIPS/"), here + "/A001/CLIPS");
    EXPECT_EQ(PathText::standardized("./A001/../B002"), here + "/B002");
    EXPECT_EQ(PathText::standardized("."), cwd == "/" ? "/" : here);
}

TEST(PathText, ComponentTails) {
    const struct {
        std::string_view path, tail;
        bool expected;
    } cases[] = {
        {"a/b/c", "c", true},      {"a/b/c", "b/c", true},  {"a/b/c", "a/b/c", true}, {"a/xb/c", "b/c", false},
        {"a/b/c", "/c", false},    {"a/b/c", "", false},    {"a/b/c", "a/b", false},  {"c", "a/b/c", false},
        {"a/b/c", "b/c/", false},  {"/a/b", "a/b", true},   {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathText::isComponentTail(c.path, c.tail), c.expected) << c.path << " / " << c.tail;
}

TEST(PathText, FolderOfWalksUpToTheRoot) {
    std::vector<std::string> folders;
    for (std::string folder = PathText::folderOf("A/B/C/roll.md5"); !folder.empty();
         folder = PathText::folderOf(folder))
        folders.push_back(folder);
    EXPECT_EQ(folders, (std::vector<std::string>{"A/B/C", "A/B", "A"}));
}

}  // namespace
