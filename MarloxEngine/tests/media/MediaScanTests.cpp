#include "media/MediaScan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "base/JsonWriter.h"

namespace MediaScan = marlox::MediaScan;
using marlox::CameraReportModel;
using marlox::ClipSupport;
using marlox::EngineText;
using marlox::ReportClip;
using marlox::test::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kBrawNote = "Blackmagic RAW: needs the Blackmagic RAW SDK to decode frames";
const std::string kRawNote = "Format not yet supported: container metadata only";
const std::string kUnreadableFolder = "directory could not be read: ";
const std::string kNoAttributes = "file attributes could not be read (size/modification date unknown)";

// Every row of the model by relative path.
std::map<std::string, ReportClip> rowsByRel(const CameraReportModel& model) {
    std::map<std::string, ReportClip> rows;
    for (const auto& day : model.days)
        for (const auto& reel : day.reels)
            for (const auto& clip : reel.clips) rows.emplace(clip.rel, clip);
    return rows;
}

std::set<std::string> rels(const CameraReportModel& model) {
    std::set<std::string> out;
    for (const auto& [rel, clip] : rowsByRel(model)) out.insert(rel);
    return out;
}

// The real file system, with chosen folders refusing to be listed and chosen files hiding
// some of their attributes.
class FaultyFileSystem : public MediaScan::ScanFileSystem {
public:
    std::set<std::string> unlistable;
    std::set<std::string> noAttributes;
    std::set<std::string> noSize;
    std::set<std::string> noCreation;
    std::set<std::string> noDates;

    std::variant<std::vector<MediaScan::FolderItem>, std::string> list(const fs::path& folder) const override {
        if (unlistable.contains(folder.filename().string())) return std::string("Permission denied");
        return ScanFileSystem::list(folder);
    }
    std::optional<MediaScan::FileAttributes> attributes(const fs::path& item) const override {
        const std::string name = item.filename().string();
        if (noAttributes.contains(name)) return std::nullopt;
        auto attributes = ScanFileSystem::attributes(item);
        if (!attributes) return attributes;
        if (noSize.contains(name)) attributes->size.reset();
        if (noCreation.contains(name) || noDates.contains(name)) attributes->created.reset();
        if (noDates.contains(name)) attributes->modified.reset();
        return attributes;
    }
};

TEST(MediaScanExtensions, SetsAreDisjointAndFormTheUnion) {
    const std::vector<const MediaScan::ExtensionSet*> sets{
        &MediaScan::videoExtensions(),          &MediaScan::brawExtensions(), &MediaScan::dngExtensions(),
        &MediaScan::proprietaryRawExtensions(), &MediaScan::audioExtensions(), &MediaScan::imageSequenceExtensions()};
    std::size_t total = 0;
    for (const auto* set : sets) total += set->size();
    EXPECT_EQ(total, 34u);
    EXPECT_EQ(MediaScan::allMediaExtensions().size(), total);
    EXPECT_EQ(MediaScan::imageSequenceExtensions(), (MediaScan::ExtensionSet{"dpx", "exr"}));
}

TEST(MediaScanExtensions, ClassifyAndNotes) {
    struct Case {
        const char* ext;
        ClipSupport support;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases{
        {"mov", ClipSupport::avfoundation, {}},     {"MOV", ClipSupport::avfoundation, {}},
        {"m2ts", ClipSupport::avfoundation, {}},    {"dng", ClipSupport::dng, {}},
        {"braw", ClipSupport::braw, kBrawNote},     {"R3D", ClipSupport::proprietaryRaw, kRawNote},
        {"x-ocn", ClipSupport::proprietaryRaw, kRawNote}, {"mxf-raw", ClipSupport::proprietaryRaw, kRawNote},
        {"wav", ClipSupport::audio, {}},            {"Flac", ClipSupport::audio, {}},
        {"dpx", ClipSupport::imageSequence, {}},    {"exr", ClipSupport::imageSequence, {}},
        {"txt", ClipSupport::unsupported, {}},      {"", ClipSupport::unsupported, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(MediaScan::classify(c.ext), c.support);
        EXPECT_EQ(MediaScan::note(c.support), c.note);
        const auto text = MediaScan::noteText(c.support);
        ASSERT_EQ(text.has_value(), c.note.has_value());
        if (text) {
            EXPECT_EQ(text->key(), c.note);
            EXPECT_TRUE(text->payload().args.empty());
        }
    }
}

TEST(MediaScanExtensions, ExtensionAndMediaTest) {
    struct Case {
        const char* path;
        const char* ext;
        bool media;
    };
    const std::vector<Case> cases{
        {"/Volumes/CARD/DCIM/C0001.MP4", "mp4", true},
        {"clip.mov", "mov", true},
        {"A001.R3D", "r3d", true},
        {"notes.txt", "txt", false},
        {"README", "", false},
        {".mov", "", false},
        {"folder.mov/inside", "", false},
        {"archive.tar.gz", "gz", false},
        {"shot_0001.DPX", "dpx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MediaScan::ext(c.path), c.ext);
        EXPECT_EQ(MediaScan::isMediaFile(c.path), c.media);
    }
}

TEST(MediaScanExtensions, SystemNames) {
    for (const char* name : {".DS_Store", ".Trashes", ".cache", "._C0001.MP4", "$RECYCLE.BIN", "System Volume Information"})
        EXPECT_TRUE(MediaScan::isSystemName(name)) << name;
    for (const char* name : {"DCIM", "RECYCLE.BIN", "system volume information", "C0001.MP4"})
        EXPECT_FALSE(MediaScan::isSystemName(name)) << name;
}

TEST(MediaScanReelToken, Table) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
        {"A001_C002_0101XY", "A001"}, {"a001c002", "A001"}, {"B002", "B002"}, {"C0001", std::nullopt},
        {"DJI_0001", std::nullopt},   {"A001", "A001"},     {"A001-x", "A001"}, {"A001.mov", "A001"},
        {"A001 take", "A001"},        {"A001x", std::nullopt}, {"A01", std::nullopt}, {"1001", std::nullopt},
        {"", std::nullopt},           {"é123_", "É123"},    {"A١٢٣", "A١٢٣"},  // Arabic-Indic digits are numeric
    };
    for (const auto& [name, token] : cases) EXPECT_EQ(MediaScan::reelToken(name), token) << name;
}

TEST(MediaScanFailure, JsonForm) {
    const MediaScan::ScanFailure failure{"CARD/DCIM", EngineText("directory could not be read: %@", {"Permission denied"})};
    const auto json = failure.toJson();
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json.begin().key(), "rel");
    EXPECT_EQ(std::next(json.begin()).key(), "text");
    const auto back = MediaScan::ScanFailure::fromJson(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, failure);
    EXPECT_EQ(back->text.english(), "directory could not be read: Permission denied");

    EXPECT_FALSE(MediaScan::ScanFailure::fromJson(nlohmann::json{{"rel", "x"}}));
    EXPECT_FALSE(MediaScan::ScanFailure::fromJson(nlohmann::json{{"text", failure.text.toJson()}}));
    EXPECT_FALSE(MediaScan::ScanFailure::fromJson(nlohmann::json{{"rel", 3}, {"text", failure.text.toJson()}}));
}

TEST(MediaScanWalk, NoRootsGiveAnEmptyModel) {
    const auto model = MediaScan::scan({});
    EXPECT_TRUE(model.days.empty());
    ASSERT_TRUE(model.scanFailures);
    EXPECT_TRUE(model.scanFailures->empty());
    EXPECT_FALSE(model.metadataCap);
    EXPECT_FALSE(model.thumbnailCap);
}

TEST(MediaScanWalk, ListsMediaFilesAndSkipsTheRest) {
    TempDir dir;
    const fs::path card = dir / "CARD";
    dir.write("CARD/DCIM/100/C0001.MP4", "12345");
    dir.write("CARD/DCIM/100/._C0001.MP4", "x");
    dir.write("CARD/.Trashes/gone.mov", "x");
    dir.write("CARD/System Volume Information/gone.mov", "x");
    dir.write("CARD/$RECYCLE.BIN/gone.mov", "x");
    dir.write("CARD/.cache/gone.mov", "x");
    dir.write("CARD/CLIP.MOV", "ab");
    dir.write("CARD/clip.mov", "abc");
    dir.write("CARD/A001.braw", "x");
    dir.write("CARD/A001.R3D", "x");
    dir.write("CARD/still.dng", "x");
    dir.write("CARD/notes.txt", "x");
    dir.write("CARD/README", "x");
    dir.write("CARD/take.mov/inner.wav", "x");
    fs::create_symlink(card / "clip.mov", card / "link.mov");
    // Never opened: a pipe under a media name would block the walk.
    ASSERT_EQ(::mkfifo((card / "pipe.mov").c_str(), 0600), 0);

    const auto model = MediaScan::scan({card});
    ASSERT_TRUE(model.scanFailures);
    EXPECT_TRUE(model.scanFailures->empty());
    EXPECT_EQ(rels(model), (std::set<std::string>{"CARD/DCIM/100/C0001.MP4", "CARD/CLIP.MOV", "CARD/clip.mov",
                                                   "CARD/A001.braw", "CARD/A001.R3D", "CARD/still.dng",
                                                   "CARD/take.mov/inner.wav"}));
    const auto rows = rowsByRel(model);

    const auto& mp4 = rows.at("CARD/DCIM/100/C0001.MP4");
    EXPECT_EQ(mp4.absPath, (card / "DCIM/100/C0001.MP4").string());
    EXPECT_EQ(mp4.name, "C0001.MP4");
    EXPECT_EQ(mp4.ext, "mp4");
    EXPECT_EQ(mp4.sizeBytes, 5);
    EXPECT_TRUE(mp4.fileDate);
    EXPECT_EQ(mp4.support, ClipSupport::avfoundation);
    EXPECT_EQ(mp4.meta, marlox::ClipMetadata{});
    EXPECT_TRUE(mp4.noteTexts.empty());
    EXPECT_FALSE(mp4.lookNotAppliedFlag);

    for (const char* rel : {"CARD/CLIP.MOV", "CARD/clip.mov"}) {
        EXPECT_EQ(rows.at(rel).ext, "mov");
        EXPECT_EQ(rows.at(rel).support, ClipSupport::avfoundation);
    }
    EXPECT_EQ(rows.at("CARD/A001.braw").support, ClipSupport::braw);
    EXPECT_EQ(marlox::english(rows.at("CARD/A001.braw").noteTexts), std::vector<std::string>{kBrawNote});
    EXPECT_EQ(rows.at("CARD/A001.R3D").support, ClipSupport::proprietaryRaw);
    EXPECT_EQ(marlox::english(rows.at("CARD/A001.R3D").noteTexts), std::vector<std::string>{kRawNote});
    EXPECT_EQ(rows.at("CARD/still.dng").support, ClipSupport::dng);
    EXPECT_TRUE(rows.at("CARD/still.dng").noteTexts.empty());
}

TEST(MediaScanWalk, RootsGiveTheirOwnNamesAndStandardizedPaths) {
    TempDir dir;
    dir.write("A/x.mov", "1");
    dir.write("B/sub/y.wav", "2");
    const auto model = MediaScan::scan({dir / "A/", dir.path() / "B" / "sub" / ".."});
    EXPECT_EQ(rels(model), (std::set<std::string>{"A/x.mov", "B/sub/y.wav"}));
    EXPECT_EQ(rowsByRel(model).at("B/sub/y.wav").absPath, (dir / "B/sub/y.wav").string());
}

TEST(MediaScanWalk, FoldsImageSequences) {
    TempDir dir;
    for (int frame = 1; frame <= 100; ++frame) dir.write(fmt::format("R/plates/shot_{:04}.dpx", frame), "ab");
    const auto model = MediaScan::scan({dir / "R"});
    const auto rows = rowsByRel(model);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows.begin()->second;
    EXPECT_EQ(row.rel, "R/plates/shot_0001.dpx");
    EXPECT_EQ(row.name, "shot_[0001-0100].dpx");
    EXPECT_EQ(row.sizeBytes, 200);
    EXPECT_EQ(row.meta.frameCount, 100);
    EXPECT_EQ(row.support, ClipSupport::imageSequence);
}

TEST(MediaScanWalk, UnreadableFoldersBecomeFailuresAndTheWalkGoesOn) {
    TempDir dir;
    dir.write("CARD/A/a.mov", "1");
    dir.write("CARD/LOCKED/b.mov", "1");
    dir.write("CARD/Z/c.mov", "1");
    dir.write("OTHER/d.mov", "1");
    FaultyFileSystem fileSystem;
    fileSystem.unlistable = {"LOCKED"};
    const auto model = MediaScan::scan({dir / "CARD", dir / "MISSING", dir / "OTHER"}, fileSystem);
    EXPECT_EQ(rels(model), (std::set<std::string>{"CARD/A/a.mov", "CARD/Z/c.mov", "OTHER/d.mov"}));
    ASSERT_TRUE(model.scanFailures);
    ASSERT_EQ(model.scanFailures->size(), 2u);
    EXPECT_EQ((*model.scanFailures)[0].rel, "CARD/LOCKED");
    EXPECT_EQ((*model.scanFailures)[0].text.english(), kUnreadableFolder + "Permission denied");
    EXPECT_EQ((*model.scanFailures)[0].text.key(), kUnreadableFolder + "%@");
    EXPECT_EQ((*model.scanFailures)[1].rel, "MISSING");
    EXPECT_TRUE((*model.scanFailures)[1].text.english().starts_with(kUnreadableFolder));
    EXPECT_GT((*model.scanFailures)[1].text.english().size(), kUnreadableFolder.size());
}

TEST(MediaScanWalk, MissingAttributes) {
    TempDir dir;
    dir.write("CARD/whole.mov", "123");
    dir.write("CARD/blind.mov", "123");
    dir.write("CARD/sizeless.mov", "123");
    dir.write("CARD/nobirth.mov", "123");
    dir.write("CARD/timeless.mov", "123");
    FaultyFileSystem fileSystem;
    fileSystem.noAttributes = {"blind.mov"};
    fileSystem.noSize = {"sizeless.mov"};
    fileSystem.noCreation = {"nobirth.mov"};
    fileSystem.noDates = {"timeless.mov"};
    const auto model = MediaScan::scan({dir / "CARD"}, fileSystem);
    const auto rows = rowsByRel(model);
    ASSERT_EQ(rows.size(), 5u);

    EXPECT_EQ(rows.at("CARD/blind.mov").sizeBytes, 0);
    EXPECT_FALSE(rows.at("CARD/blind.mov").fileDate);
    EXPECT_EQ(rows.at("CARD/sizeless.mov").sizeBytes, 0);
    EXPECT_TRUE(rows.at("CARD/sizeless.mov").fileDate);
    EXPECT_EQ(rows.at("CARD/whole.mov").sizeBytes, 3);

    const auto modified = fs::last_write_time(dir / "CARD/nobirth.mov");
    const double seconds = std::chrono::duration<double>(
        std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();
    ASSERT_TRUE(rows.at("CARD/nobirth.mov").fileDate);
    EXPECT_NEAR(marlox::epochSeconds(*rows.at("CARD/nobirth.mov").fileDate), seconds, 1e-3);

    EXPECT_FALSE(rows.at("CARD/timeless.mov").fileDate);
    std::set<std::string> undated;
    for (const auto& day : model.days)
        if (day.day == "Undated")
            for (const auto& reel : day.reels)
                for (const auto& clip : reel.clips) undated.insert(clip.name);
    EXPECT_EQ(undated, (std::set<std::string>{"blind.mov", "timeless.mov"}));

    ASSERT_TRUE(model.scanFailures);
    std::vector<std::pair<std::string, std::string>> failures;
    for (const auto& f : *model.scanFailures) failures.emplace_back(f.rel, f.text.english());
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>>{{"CARD/blind.mov", kNoAttributes},
                                                                          {"CARD/sizeless.mov", kNoAttributes}}));
}

TEST(MediaScanWalk, NameThatIsNotUtf8IsAFailureNotARow) {
    TempDir dir;
    dir.write("CARD/good.mov", "1");
    const std::string bad = std::string("bad") + char(0xFF) + ".mov";
    dir.write("CARD/" + bad, "1");
    const auto model = MediaScan::scan({dir / "CARD"});
    EXPECT_EQ(rels(model), (std::set<std::string>{"CARD/good.mov"}));
    ASSERT_TRUE(model.scanFailures);
    ASSERT_EQ(model.scanFailures->size(), 1u);
    EXPECT_EQ((*model.scanFailures)[0].rel, "CARD/bad\\xFF.mov");
    // Whatever the walk met, the failures can be written as JSON.
    EXPECT_TRUE(marlox::writeJson((*model.scanFailures)[0].toJson()));
}

}  // namespace
