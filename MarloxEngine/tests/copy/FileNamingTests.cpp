#include "copy/FileNaming.h"

#include <cerrno>
#include <filesystem>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "TempDir.h"

namespace CE = marlox::CopyEngine;
using marlox::OrganizeSpec;
using marlox::test::TempDir;

namespace {

constexpr std::int64_t kShotMs = 1'709'647'629'000;  // 2024-03-05 14:07:09 UTC
constexpr std::string_view kFolder = "Day1/A001";

CE::ScanFile scanned(std::string rel, std::int64_t mtimeMs = kShotMs) {
    return {CE::sourceRoot("/card"), std::move(rel), 100, mtimeMs};
}

OrganizeSpec spec(std::string folderFormat, std::string renameFormat) {
    OrganizeSpec organize;
    organize.folderFormat = std::move(folderFormat);
    organize.renameFormat = std::move(renameFormat);
    organize.context.label = "DAY1";
    organize.context.sourceName = "A001";
    return organize;
}

// Names one file of a run whose only file list is `files`, at `index`.
std::string name(const std::optional<OrganizeSpec>& organize, const std::vector<CE::ScanFile>& files,
                 std::size_t index = 0) {
    const CE::Layout layout = CE::makeLayout(files, kFolder, organize, "A001", marlox::momentFromEpoch(0));
    return CE::destinationRel(index, files[index], layout, organize, kFolder);
}

}  // namespace

TEST(FileNaming, JoinsNonEmptyPieces) {
    EXPECT_EQ(CE::joinPath({}), "");
    EXPECT_EQ(CE::joinPath({"", "", ""}), "");
    EXPECT_EQ(CE::joinPath({"Day1/A001", "", "CLIP/x.mov"}), "Day1/A001/CLIP/x.mov");
    EXPECT_EQ(CE::joinPath({"", "a"}), "a");
    EXPECT_EQ(CE::joinPath(std::vector<std::string_view>{"a", "b", "c"}), "a/b/c");
}

TEST(FileNaming, NamesFilesByTheOrganizeSettings) {
    OrganizeSpec flatten = spec("{YYYY}", "");
    flatten.ignore.flatten = true;
    OrganizeSpec mirror = spec("{File YYYY}/{Filename}", "{Label}_{Filename}").mirroring();
    mirror.ignore.flatten = true;
    OrganizeSpec mirrorBase = spec("{YYYY}", "{Label}").mirroring();

    struct Case {
        const char* what;
        std::optional<OrganizeSpec> organize;
        std::string rel;
        std::string expected;
    };
    const Case cases[] = {
        {"no settings", std::nullopt, "CLIP/A001C002.MOV", "Day1/A001/CLIP/A001C002.MOV"},
        {"mirror with per-file folders", mirror, "CLIP/A001C002.MOV", "CLIP/A001C002.MOV"},
        {"mirror with a base", mirrorBase, "CLIP/A001C002.MOV", "Day1/A001/CLIP/A001C002.MOV"},
        {"flatten", flatten, "CLIP/A001C002.MOV", "Day1/A001/A001C002.MOV"},
        {"label rename", spec("", "{Label}_{Filename}"), "A001C002.MOV", "Day1/A001/DAY1_A001C002.MOV"},
        {"extension already there", spec("", "{Filename}.mov"), "A001C002.MOV", "Day1/A001/A001C002.mov"},
        {"file date", spec("", "{File YY}{File MM}{File DD}_{File hh}{File mm}{File ss}"), "A001C002.MOV",
         "Day1/A001/240305_140709.MOV"},
        {"unknown token", spec("", "{Unknown}"), "A001C002.MOV", "Day1/A001/A001C002.MOV"},
        {"nothing usable", spec("", "__--.."), "A001C002.MOV", "Day1/A001/A001C002.MOV"},
        {"slash removed", spec("", "a/b{Filename}"), "A001C002.MOV", "Day1/A001/abA001C002.MOV"},
        {"separator run", spec("", "x__-y"), "A001C002.MOV", "Day1/A001/x_y.MOV"},
        {"separators trimmed", spec("", "-x - y-"), "A001C002.MOV", "Day1/A001/x y.MOV"},
        {"hidden file", spec("", "{Label}"), "CLIP/.metadata", "Day1/A001/CLIP/.metadata"},
        {"hidden file, per-file folder", spec("{File YYYY}", "{Label}"), "CLIP/.metadata", "2024/.metadata"},
        {"no extension", spec("", "{Label}"), "README", "Day1/A001/DAY1"},
        {"date folders", spec("{File YYYY}-{File MM}-{File DD}", ""), "CLIP/A001C002.MOV", "2024-03-05/A001C002.MOV"},
        {"extension folders", spec("{File Extension}/{Filename}", ""), "CLIP/A001C002.MOV",
         "MOV/A001C002/A001C002.MOV"},
        {"empty per-file folder", spec("{File Extension}", ""), "CLIP/README", "README"},
        {"folder without empty components", spec("/{Filename}//x/", ""), "CLIP/A001C002.MOV",
         "A001C002/x/A001C002.MOV"},
    };
    for (const Case& c : cases) EXPECT_EQ(name(c.organize, {scanned(c.rel)}), c.expected) << c.what;
}

TEST(FileNaming, FileCounterFollowsTheSortedPosition) {
    std::vector<CE::ScanFile> files;
    for (int i = 1; i <= 1000; ++i) files.push_back(scanned(fmt::format("C{:04}.MOV", i)));
    const std::optional<OrganizeSpec> organize = spec("", "{Filename}_{File Counter}");
    EXPECT_EQ(name(organize, files, 0), "Day1/A001/C0001_001.MOV");
    EXPECT_EQ(name(organize, files, 11), "Day1/A001/C0012_012.MOV");
    EXPECT_EQ(name(organize, files, 999), "Day1/A001/C1000_1000.MOV");
}

TEST(FileNaming, FileDatesFollowTheMachineTimeZone) {
    marlox::test::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(name(spec("", "{File YY}{File MM}{File DD}_{File hh}{File mm}{File ss}"), {scanned("A001C002.MOV")}),
              "Day1/A001/240305_230709.MOV");
}

TEST(FileNaming, ImageSequenceFramesKeepNamesAndShape) {
    std::vector<CE::ScanFile> files{scanned("SEQ/shot_0001.exr"), scanned("SEQ/shot_0002.exr"),
                                    scanned("SEQ/shot_0003.exr"), scanned("SEQ/other.exr")};
    OrganizeSpec perFile = spec("{File YYYY}/{Filename}", "{Label}_{Filename}");
    EXPECT_EQ(name(perFile, files, 0), "Day1/A001/SEQ/shot_0001.exr");
    EXPECT_EQ(name(perFile, files, 3), "2024/other/DAY1_other.exr");  // not a frame
    OrganizeSpec flatten = spec("", "{Label}_{Filename}");
    flatten.ignore.flatten = true;
    EXPECT_EQ(name(flatten, files, 1), "Day1/A001/shot_0002.exr");
    EXPECT_EQ(name(spec("", "{Label}_{Filename}"), files, 2), "Day1/A001/SEQ/shot_0003.exr");
}

TEST(FileNaming, RecordedNamesWinWhenTheyStayInside) {
    const std::string rel = "CLIP/A001C002.MOV";
    struct Case {
        std::string recorded;
        bool perFile;
        std::string expected;
    };
    const Case cases[] = {
        {"A/B/new.mov", false, "Day1/A001/A/B/new.mov"},
        {"/abs.mov", false, "Day1/A001/DAY1_A001C002.MOV"},
        {"../x.mov", false, "Day1/A001/DAY1_A001C002.MOV"},
        {"A/./x.mov", false, "Day1/A001/DAY1_A001C002.MOV"},
        {"A/..", false, "Day1/A001/DAY1_A001C002.MOV"},
        {"", false, "Day1/A001/DAY1_A001C002.MOV"},
        {"A//x.mov", false, "Day1/A001/A//x.mov"},
        {"A/B/new.mov", true, "2024/DAY1_A001C002.MOV"},
    };
    for (const Case& c : cases) {
        OrganizeSpec organize = spec(c.perFile ? "{File YYYY}" : "", "{Label}_{Filename}");
        organize.ignore.flatten = true;
        organize.recordedNames = std::map<std::string, std::string>{{rel, c.recorded}};
        EXPECT_EQ(name(organize, {scanned(rel)}), c.expected) << c.recorded;
    }

    // Keys match as canonically equivalent text, with no case folding.
    OrganizeSpec organize = spec("", "");
    organize.recordedNames = std::map<std::string, std::string>{{"cafe\xcc\x81.mov", "kept.mov"}, {"A.MOV", "no.mov"}};
    EXPECT_EQ(name(organize, {scanned("caf\xc3\xa9.mov")}), "Day1/A001/kept.mov");
    EXPECT_EQ(name(organize, {scanned("a.mov")}), "Day1/A001/a.mov");
}

TEST(FileNaming, PlansAWholeSourceOrNothing) {
    TempDir card;
    card.write("CLIP/B.MOV", "b");
    card.write("CLIP/A.MOV", "a");
    card.write("CLIP/A.THM", "thumb");
    card.write(".DS_Store", "x");
    card.write("PRIVATE/AVCHD/x", "small");
    OrganizeSpec organize = spec("", "{Label}_{Filename}");
    organize.ignore.skipExtensions = {"thm"};

    const auto planned = CE::planLayout(card.path().string(), kFolder, organize, CE::BundleRules::parse("AVCHD<1MB"), {});
    ASSERT_TRUE(planned);
    EXPECT_EQ(*planned, (std::vector<std::string>{"Day1/A001/CLIP/DAY1_A.MOV", "Day1/A001/CLIP/DAY1_B.MOV"}));

    std::string seenBase;
    const auto placed = CE::planLayout(card.path().string() + "/", kFolder, std::nullopt, {},
                                       [&](const std::vector<std::string>& rels, const std::string& base) {
                                           seenBase = base;
                                           std::vector<std::string> out;
                                           for (const auto& rel : rels) out.push_back(rel + "~");
                                           return out;
                                       });
    ASSERT_TRUE(placed);
    EXPECT_EQ(seenBase, kFolder);
    EXPECT_EQ(placed->size(), 4u);
    EXPECT_EQ(placed->front(), "Day1/A001/CLIP/A.MOV~");

    TempDir empty;
    EXPECT_EQ(CE::planLayout(empty.path().string(), kFolder, organize, {}, {}), std::vector<std::string>{});

    class Refusing : public CE::ScanFileManager {
    public:
        std::string refused;
        Listing list(const std::string& folder, bool followLink) const override {
            if (folder == refused) return {{}, EACCES};
            return CE::ScanFileManager::list(folder, followLink);
        }
    } refusing;
    refusing.refused = (card / "PRIVATE").string();
    EXPECT_EQ(CE::planLayout(card.path().string(), kFolder, organize, {}, {}, refusing), std::nullopt);
}
