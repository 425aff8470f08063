#include "sources/CardCameraOverlay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "sources/Continuation.h"

namespace MediaScan = marlox::MediaScan;
using marlox::CameraReportModel;
using marlox::ReportCap;
using marlox::ReportClip;
using marlox::Continuation::DestinationRecord;
using marlox::test::TempDir;
using Record = MediaScan::CardCameraOverlay::Record;
namespace fs = std::filesystem;

namespace {

void writeRecord(const TempDir& dir, const std::string& folder, std::optional<std::string> brand,
                 std::optional<std::string> model) {
    DestinationRecord record;
    record.marlox_zidodev_version = "1.0";
    record.card_name = "CARD";
    record.camera_brand = std::move(brand);
    record.camera_model = std::move(model);
    dir.write(folder.empty() ? std::string(DestinationRecord::fileName) : folder + "/" + std::string(DestinationRecord::fileName),
              record.encode());
}

std::string prefix(const fs::path& folder) {
    return fs::canonical(folder).string() + "/";
}

ReportClip clipAt(const fs::path& path, std::optional<std::string> make = {}, std::optional<std::string> model = {}) {
    ReportClip clip;
    clip.absPath = path.string();
    clip.name = path.filename().string();
    clip.meta.cameraMake = std::move(make);
    clip.meta.cameraModel = std::move(model);
    return clip;
}

CameraReportModel modelOf(std::vector<ReportClip> clips) {
    CameraReportModel model;
    model.days.push_back({"2026-01-01", {{"A001", std::move(clips)}}});
    model.metadataCap = ReportCap{7, 2, 2};
    return model;
}

TEST(CardCameraOverlay, RootRecordFillsEveryClip) {
    TempDir dir;
    writeRecord(dir, "D", " ARRI\t", "CAM-7");
    fs::create_directories(dir / "D/A001");
    const auto overlay = MediaScan::cardCameraOverlay({dir / "D"}, 5000);
    ASSERT_EQ(overlay.records, (std::vector<Record>{{prefix(dir / "D"), "ARRI", "CAM-7"}}));
    const auto model = overlay.apply(modelOf({clipAt(dir / "D/A001/a.mov"), clipAt(dir / "D/b.mov", "Sony")}));
    const auto& clips = model.days[0].reels[0].clips;
    EXPECT_EQ(clips[0].meta.cameraMake, "ARRI");
    EXPECT_EQ(clips[0].meta.cameraModel, "CAM-7");
    EXPECT_EQ(clips[1].meta.cameraMake, "Sony");  // a present make stays
    EXPECT_EQ(clips[1].meta.cameraModel, "CAM-7");
    EXPECT_EQ(model.metadataCap, (ReportCap{7, 2, 2}));
}

TEST(CardCameraOverlay, DeepestFolderWins) {
    TempDir dir;
    writeRecord(dir, "D/Day1", "Outer", std::nullopt);
    writeRecord(dir, "D/Day1/A001", "Inner", "M");
    writeRecord(dir, "D/Day1/AB", "Other", std::nullopt);
    const auto overlay = MediaScan::cardCameraOverlay({dir / "D"}, 5000);
    ASSERT_EQ(overlay.records.size(), 3u);
    EXPECT_EQ(overlay.camera((dir / "D/Day1/A001/x/clip.mov").string())->brand, "Inner");
    EXPECT_EQ(overlay.camera((dir / "D/Day1/clip.mov").string())->brand, "Outer");
    EXPECT_EQ(overlay.camera((dir / "D/Day1/AB/clip.mov").string())->brand, "Other");
    EXPECT_EQ(overlay.camera((dir / "D/Day1/A0011/clip.mov").string())->brand, "Outer");
    EXPECT_FALSE(overlay.camera((dir / "D/clip.mov").string()));
    EXPECT_FALSE(overlay.camera((dir / "D/Day10/clip.mov").string()));
}

TEST(CardCameraOverlay, BrandAndModelCleaning) {
    struct Case {
        std::optional<std::string> brand, model;
        std::optional<Record> expected;  // dirPrefix filled in below
    };
    const std::vector<Case> cases{
        {std::nullopt, "   ", std::nullopt},
        {"  ", std::nullopt, Record{"", "", std::nullopt}},
        {"Sony", "SONY", Record{"", "Sony", std::nullopt}},
        {std::nullopt, "FX6", Record{"", std::nullopt, "FX6"}},
        {"Sony", " FX6 ", Record{"", "Sony", "FX6"}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeRecord(dir, "", c.brand, c.model);
        const auto overlay = MediaScan::cardCameraOverlay({dir.path()}, 0);
        if (!c.expected) {
            EXPECT_TRUE(overlay.isEmpty());
            continue;
        }
        auto expected = *c.expected;
        expected.dirPrefix = prefix(dir.path());
        EXPECT_EQ(overlay.records, std::vector<Record>{expected});
    }
}

TEST(CardCameraOverlay, BlankBrandFillsAnEmptyMake) {
    TempDir dir;
    writeRecord(dir, "", " ", std::nullopt);
    const auto overlay = MediaScan::cardCameraOverlay({dir.path()}, 10);
    const auto model = overlay.apply(modelOf({clipAt(dir / "a.mov")}));
    EXPECT_EQ(model.days[0].reels[0].clips[0].meta.cameraMake, "");
    EXPECT_FALSE(model.days[0].reels[0].clips[0].meta.cameraModel);
}

TEST(CardCameraOverlay, LimitHiddenFoldersAndBadRecords) {
    TempDir dir;
    writeRecord(dir, "R", "Root", std::nullopt);
    writeRecord(dir, "R/.backup", "Hidden", std::nullopt);
    writeRecord(dir, "R/$RECYCLE.BIN/x", "Recycled", std::nullopt);
    writeRecord(dir, "R/A", "A", std::nullopt);
    dir.write("R/B/" + std::string(DestinationRecord::fileName), "{not json");
    dir.write("R/C/" + std::string(DestinationRecord::fileName), "{\"camera_brand\": \"NoCard\"}");
    fs::create_directories(dir / "R/P");
    ASSERT_EQ(::mkfifo((dir / "R/P" / DestinationRecord::fileName).c_str(), 0600), 0);  // must not block

    const auto all = MediaScan::cardCameraOverlay({dir / "R"}, 5000);
    std::vector<std::string> brands;
    for (const auto& r : all.records) brands.push_back(r.brand.value_or("-"));
    EXPECT_EQ(brands, (std::vector<std::string>{"Root", "A"}));

    const auto rootsOnly = MediaScan::cardCameraOverlay({dir / "R", dir / "R/A"}, 0);
    brands.clear();
    for (const auto& r : rootsOnly.records) brands.push_back(r.brand.value_or("-"));
    EXPECT_EQ(brands, (std::vector<std::string>{"Root", "A"}));

    writeRecord(dir, "S/A", "SA", std::nullopt);
    writeRecord(dir, "S/B", "SB", std::nullopt);
    // One folder in all: "A" of R is examined, nothing below S.
    const auto limited = MediaScan::cardCameraOverlay({dir / "R", dir / "S"}, 1);
    brands.clear();
    for (const auto& r : limited.records) brands.push_back(r.brand.value_or("-"));
    EXPECT_EQ(brands, (std::vector<std::string>{"Root", "A"}));
}

TEST(CardCameraOverlay, SymbolicLinksResolveOnBothSides) {
    TempDir dir;
    writeRecord(dir, "real/D", "Linked", std::nullopt);
    fs::create_directory_symlink(dir / "real", dir / "alias");
    const auto overlay = MediaScan::cardCameraOverlay({dir / "alias/D"}, 10);
    ASSERT_EQ(overlay.records.size(), 1u);
    EXPECT_EQ(overlay.records[0].dirPrefix, prefix(dir / "real/D"));
    EXPECT_EQ(overlay.camera((dir / "alias/D/clip.mov").string())->brand, "Linked");
    EXPECT_EQ(overlay.camera((dir / "real/D/clip.mov").string())->brand, "Linked");
}

TEST(CardCameraOverlay, EmptyOverlayLeavesTheModel) {
    const MediaScan::CardCameraOverlay overlay;
    EXPECT_TRUE(overlay.isEmpty());
    const auto model = modelOf({clipAt("/x/a.mov")});
    EXPECT_EQ(overlay.apply(model), model);
}

}  // namespace
