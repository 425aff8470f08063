#include "copy/TransferLayout.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "destinations/LocalFS.h"

namespace CE = marlox::CopyEngine;
namespace fs = std::filesystem;
using marlox::OrganizeSpec;
using marlox::test::TempDir;

namespace {

CE::ScanFile scanned(std::string rel, std::int64_t mtimeMs = 1'700'000'000'000) {
    return {CE::sourceRoot("/card"), std::move(rel), 10, mtimeMs};
}

OrganizeSpec spec(std::string folderFormat, std::string renameFormat = "") {
    OrganizeSpec organize;
    organize.folderFormat = std::move(folderFormat);
    organize.renameFormat = std::move(renameFormat);
    organize.context.sourceName = "CARD";
    organize.context.counter = 7;
    return organize;
}

std::vector<CE::ScanFile> frames(int count, std::string folder = "SEQ") {
    std::vector<CE::ScanFile> files;
    for (int i = 1; i <= count; ++i) files.push_back(scanned(fmt::format("{}/shot_{:04}.exr", folder, i)));
    return files;
}

}  // namespace

TEST(TransferLayout, WithoutOrganizeSettings) {
    const auto start = marlox::momentFromEpoch(1'800'000'000);
    const auto layout = CE::makeLayout({}, "Day1/A001", std::nullopt, "CARD", start);
    EXPECT_FALSE(layout.perFile);
    EXPECT_FALSE(layout.flatten);
    EXPECT_EQ(layout.base, "Day1/A001");
    EXPECT_EQ(layout.context.sourceName, "CARD");
    EXPECT_EQ(layout.context.counter, 1);
    EXPECT_EQ(layout.context.fileCounter, 1);
    EXPECT_EQ(layout.context.label, "");
    EXPECT_EQ(layout.context.effectiveDate, start);
    EXPECT_FALSE(layout.context.contentDate);
    EXPECT_FALSE(layout.context.fileDate);
    EXPECT_TRUE(layout.sequenceRels.empty());
    EXPECT_TRUE(CE::recreatesSourceFolders(layout, std::nullopt));
    EXPECT_TRUE(CE::sequenceRels(std::nullopt, frames(5)).empty());
    EXPECT_FALSE(CE::imageSequenceWarning(CE::makeLayout(frames(5), "F", std::nullopt, "CARD", start), std::nullopt,
                                          frames(5)));
}

TEST(TransferLayout, PerFileFolderFormats) {
    struct Case {
        const char* format;
        bool perFile;
    };
    const Case cases[] = {
        {"{YYYY}-{MM}-{DD}/{Source Name}", false}, {"{File YYYY}/{Filename}", true}, {"x/{File Extension}", true},
        {"{File ss}", true}, {"{Content YYYY}/{File Counter}", false}, {"{filename}", false}, {"", false},
    };
    for (const Case& c : cases) {
        const auto layout = CE::makeLayout({}, "Day1", spec(c.format), "CARD", {});
        EXPECT_EQ(layout.perFile, c.perFile) << c.format;
        EXPECT_EQ(layout.base, c.perFile ? "" : "Day1") << c.format;
        EXPECT_EQ(CE::recreatesSourceFolders(layout, spec(c.format)), !c.perFile) << c.format;
    }

    // Mirroring settings still take the base from their folder format.
    const OrganizeSpec mirror = spec("{File YYYY}/{Filename}", "{Filename}").mirroring();
    const auto mirrored = CE::makeLayout(frames(3), "Day1", mirror, "CARD", {});
    EXPECT_TRUE(mirrored.perFile);
    EXPECT_EQ(mirrored.base, "");
    EXPECT_FALSE(CE::recreatesSourceFolders(mirrored, mirror));
}

TEST(TransferLayout, FlatteningAndSkippedEmptyFoldersStopFolderRecreation) {
    OrganizeSpec flat = spec("{YYYY}");
    flat.ignore.flatten = true;
    const auto flatLayout = CE::makeLayout({}, "Day1", flat, "CARD", {});
    EXPECT_TRUE(flatLayout.flatten);
    EXPECT_FALSE(CE::recreatesSourceFolders(flatLayout, flat));

    OrganizeSpec noEmpty = spec("{YYYY}");
    noEmpty.ignore.skipEmptyFolders = true;
    EXPECT_FALSE(CE::recreatesSourceFolders(CE::makeLayout({}, "Day1", noEmpty, "CARD", {}), noEmpty));
}

TEST(TransferLayout, ContentDateIsTheEarliestFileTime) {
    OrganizeSpec organize = spec("{YYYY}");
    organize.context.contentDate = marlox::momentFromEpoch(5);
    const auto layout = CE::makeLayout({scanned("a", 1'700'000'000'000), scanned("b", 1'600'000'000'000)}, "Day1",
                                       organize, "CARD", {});
    EXPECT_EQ(layout.context.contentDate, marlox::momentFromEpoch(1'600'000'000));
    EXPECT_EQ(layout.context.counter, 7);  // the settings' own context otherwise
    EXPECT_EQ(CE::makeLayout({}, "Day1", organize, "CARD", {}).context.contentDate, marlox::momentFromEpoch(5));
}

TEST(TransferLayout, ImageSequenceFrames) {
    const OrganizeSpec organize = spec("");
    struct Case {
        const char* what;
        std::vector<std::string> rels;
        std::set<std::string> frames;
    };
    const Case cases[] = {
        {"two frames", {"A001.dpx", "A002.dpx"}, {}},
        {"three frames, any extension case", {"S/shot_0001.exr", "S/shot_0002.exr", "S/shot_0003.EXR", "S/x.mov"},
         {"S/shot_0001.exr", "S/shot_0002.exr", "S/shot_0003.EXR"}},
        {"two digits", {"shot_01.exr", "shot_02.exr", "shot_03.exr"}, {}},
        {"split over folders", {"A/f001.dpx", "A/f002.dpx", "B/f003.dpx"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<CE::ScanFile> files;
        for (const auto& rel : c.rels) files.push_back(scanned(rel));
        EXPECT_EQ(CE::sequenceRels(organize, files), c.frames) << c.what;
    }
}

TEST(TransferLayout, ImageSequenceWarning) {
    const std::string renamed =
        "240 image-sequence frames kept their original names: rename patterns do not apply to frame sequences";
    const std::string grouped =
        "240 image-sequence frames stayed together in the transfer folder, in the source's own folder shape: "
        "per-file folder patterns do not apply to frame sequences";
    struct Case {
        const char* what;
        OrganizeSpec organize;
        std::optional<std::string> warning;
    };
    const Case cases[] = {
        {"blank rename, no per-file folders", spec("{YYYY}", " \t "), std::nullopt},
        {"rename", spec("{YYYY}", "{Label}_{Filename}"), renamed},
        {"per-file folders", spec("{File YYYY}", ""), grouped},
        {"both", spec("{File YYYY}", "{Filename}"), renamed},
        {"mirror", spec("{File YYYY}", "{Filename}").mirroring(), std::nullopt},
    };
    const auto files = frames(240);
    for (const Case& c : cases) {
        const auto layout = CE::makeLayout(files, "Day1", c.organize, "CARD", {});
        const auto warning = CE::imageSequenceWarning(layout, c.organize, files);
        EXPECT_EQ(warning ? std::optional(warning->english()) : std::nullopt, c.warning) << c.what;
    }
    const OrganizeSpec rename = spec("", "{Filename}");
    EXPECT_FALSE(CE::imageSequenceWarning(CE::makeLayout({scanned("a.mov")}, "Day1", rename, "CARD", {}), rename,
                                          {scanned("a.mov")}));
}

TEST(TransferLayout, RecreatesSourceFoldersWithTheirTimes) {
    TempDir card;
    card.write("DCIM/100CANON/a.jpg", "a");
    fs::create_directories(card / "EMPTY");
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (card / "EMPTY").c_str(), times, 0), 0);
    const std::vector<std::string> directories{(card / "DCIM").string(), (card / "DCIM/100CANON").string(),
                                               (card / "EMPTY").string(), "/elsewhere/x"};

    TempDir dest;
    marlox::LocalFS destination(dest.path());
    const auto layout = CE::makeLayout({}, "Day1/A001", std::nullopt, "CARD", {});
    const auto toCreate = CE::sourceFoldersToCreate(layout, std::nullopt, directories, card.path().string() + "/");
    ASSERT_EQ(toCreate.size(), 3u);
    EXPECT_EQ(toCreate[0].rel, "Day1/A001/DCIM");
    EXPECT_EQ(toCreate[2], (CE::FolderToCreate{"Day1/A001/EMPTY", 1'600'000'000'250}));

    const auto created = CE::prepareFolders(destination, layout, std::nullopt, directories, card.path().string());
    EXPECT_EQ(created, (std::set<std::string>{"Day1/A001", "Day1/A001/DCIM", "Day1/A001/DCIM/100CANON",
                                              "Day1/A001/EMPTY"}));
    EXPECT_TRUE(fs::is_directory(dest / "Day1/A001/DCIM/100CANON"));
    struct stat info {};
    ASSERT_EQ(::stat((dest / "Day1/A001/EMPTY").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);

    // Flattening makes only the base.
    OrganizeSpec flat = spec("{YYYY}");
    flat.ignore.flatten = true;
    TempDir flatDest;
    marlox::LocalFS flatDestination(flatDest.path());
    const auto flatLayout = CE::makeLayout({}, "Day2", flat, "CARD", {});
    EXPECT_EQ(CE::prepareFolders(flatDestination, flatLayout, flat, directories, card.path().string()),
              std::set<std::string>{"Day2"});
    EXPECT_TRUE(fs::is_directory(flatDest / "Day2"));
    EXPECT_FALSE(fs::exists(flatDest / "Day2/DCIM"));
}
