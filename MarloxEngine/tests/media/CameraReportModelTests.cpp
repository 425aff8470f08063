#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CameraReportFixture.h"
#include "media/CameraReportModel.h"

namespace marlox {
namespace {

using test::reportClip;

constexpr std::string_view kBrawNote = "Blackmagic RAW: needs the Blackmagic RAW SDK to decode frames";

ReportClip timed(std::optional<double> seconds, std::optional<double> fps = std::nullopt,
                 std::optional<std::int64_t> frames = std::nullopt, ClipSupport support = ClipSupport::avfoundation) {
    ClipMetadata meta;
    meta.durationSec = seconds;
    meta.frameRate = fps;
    meta.frameCount = frames;
    return reportClip("A001/c.mov", meta, support);
}

TEST(CameraReportModel, ClipKeyJoinsPathAndRelWithNul) {
    ReportClip clip;
    clip.rel = "A001/A001C001.mov";
    clip.absPath = "/media/CARD/A001/A001C001.mov";
    const std::string expected = std::string("/media/CARD/A001/A001C001.mov") + '\0' + "A001/A001C001.mov";
    EXPECT_EQ(CameraReport::clipKey(clip), expected);
    EXPECT_EQ(clip.id(), expected);
}

TEST(CameraReportModel, NotesJoinAndTheLookNoteComesLast) {
    ReportClip clip;
    EXPECT_EQ(clip.note(), std::nullopt);
    EXPECT_EQ(clip.appNote(), std::nullopt);
    EXPECT_EQ(clip.note(ReportLanguage::english()), std::nullopt);

    clip.setLookNotApplied(true);
    EXPECT_EQ(clip.note(), CameraReport::lookNotAppliedNote());

    clip.noteTexts = {EngineText::verbatim(std::string(kBrawNote)), CameraReport::metadataCapNoteText(2000)};
    EXPECT_EQ(clip.note(), std::string(kBrawNote) + " \u00B7 " +
                               "Metadata not read: this report stopped probing after 2000 clips. Nothing is wrong "
                               "with this file; the report did not look at it." +
                               " \u00B7 " + CameraReport::lookNotAppliedNote());

    // Writing no note keeps the look flag, so its note still reads.
    clip.setNote(std::nullopt);
    EXPECT_TRUE(clip.noteTexts.empty());
    EXPECT_EQ(clip.note(), CameraReport::lookNotAppliedNote());
    clip.setNote("x");
    EXPECT_EQ(clip.noteTexts, std::vector<EngineText>{EngineText::verbatim("x")});
}

TEST(CameraReportModel, ClearingTheLookFlagStoresAbsentAndWritesNoKey) {
    ReportClip clip = reportClip("A001/a.mov");
    clip.setLookNotApplied(true);
    EXPECT_EQ(clip.lookNotAppliedFlag, std::optional<bool>(true));
    EXPECT_EQ(clip.toJson()["lookNotAppliedFlag"], true);
    clip.setLookNotApplied(false);
    EXPECT_EQ(clip.lookNotAppliedFlag, std::nullopt);
    EXPECT_FALSE(clip.toJson().contains("lookNotAppliedFlag"));
    // A decoded explicit false is kept and written back.
    auto json = nlohmann::json::parse(clip.toJson().dump());
    json["lookNotAppliedFlag"] = false;
    const auto decoded = ReportClip::fromJson(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->lookNotAppliedFlag, std::optional<bool>(false));
    EXPECT_EQ(decoded->toJson()["lookNotAppliedFlag"], false);
}

TEST(CameraReportModel, CapsCountWhatWasSkipped) {
    struct Case {
        ReportCap cap;
        std::int64_t skipped;
        bool hit;
    };
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (const Case& c : {Case{{30, 30, 25}, 0, false}, Case{{10, 10, 25}, 15, true}, Case{{0, 0, 0}, 0, false},
                          // Hostile stored counts never overflow the difference.
                          Case{{1, min, max}, max, true}, Case{{1, max, min}, 0, false}}) {
        EXPECT_EQ(c.cap.skipped(), c.skipped) << c.cap.covered << " of " << c.cap.total;
        EXPECT_EQ(c.cap.wasHit(), c.hit) << c.cap.covered << " of " << c.cap.total;
    }
}

TEST(CameraReportModel, CountsTotalsAndClipOrder) {
    CameraReportModel empty;
    EXPECT_EQ(empty.dayCount() + empty.reelCount() + empty.clipCount() + empty.totalBytes(), 0);
    EXPECT_TRUE(empty.allClips().empty());
    EXPECT_EQ(empty.toJson().dump(), R"({"days":[]})");

    CameraReportModel model;
    model.days = {
        ReportDay{"2026-01-01",
                  {ReportReel{"A001",
                              {reportClip("A/1.mov", {}, ClipSupport::avfoundation, 10),
                               reportClip("A/2.mov", {}, ClipSupport::avfoundation, 20)}},
                   ReportReel{"B001", {reportClip("B/1.mov", {}, ClipSupport::avfoundation, 30)}}}},
        ReportDay{"Undated", {ReportReel{"A001", {reportClip("U/1.mov", {}, ClipSupport::avfoundation, 40)}}}}};
    EXPECT_EQ(model.dayCount(), 2);
    EXPECT_EQ(model.reelCount(), 3);
    EXPECT_EQ(model.clipCount(), 4);
    EXPECT_EQ(model.totalBytes(), 100);
    EXPECT_EQ(model.days[0].totalBytes(), 60);
    EXPECT_EQ(model.days[0].clipCount(), 3);
    std::vector<std::string> rels;
    for (const ReportClip& clip : model.allClips()) rels.push_back(clip.rel);
    EXPECT_EQ(rels, (std::vector<std::string>{"A/1.mov", "A/2.mov", "B/1.mov", "U/1.mov"}));

    // Byte totals stop at the range's end rather than wrap negative.
    model.days[1].reels[0].clips[0].sizeBytes = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(model.totalBytes(), std::numeric_limits<std::int64_t>::max());
}

TEST(CameraReportModel, RuntimeAndFramesAndWhenTheyAreComplete) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<ReportClip> clips;
        double seconds;
        bool runtimeComplete;
        std::int64_t frames;
        bool framesComplete;
    };
    const std::vector<Case> cases{
        {"DNG stills without durations",
         {timed({}, {}, {}, ClipSupport::dng), timed({}, {}, {}, ClipSupport::dng)},
         0,
         true,
         0,
         true},
        {"frame count 0 falls back to the rounded product", {timed(10.02, 23.976, 0)}, 10.02, true, 240, true},
        {"an audio clip without a duration",
         {timed(5, 25), timed({}, {}, {}, ClipSupport::audio)},
         5,
         false,
         125,
         false},
        {"a counted DNG makes up for a missing movie",
         {timed(2, 25, {}, ClipSupport::dng), timed({})},
         2,
         true,
         50,
         true},
        {"frame count wins over the product", {timed(10, 25, 7)}, 10, true, 7, true},
        // Damaged metadata never reaches an integer conversion: such a clip adds nothing.
        {"an infinite duration", {timed(inf, 25)}, 0, false, 0, false},
        {"a product past every integer", {timed(1e300, 1e300)}, 1e300, true, 0, false},
        {"a NaN rate", {timed(3, std::nan(""))}, 3, true, 0, false},
    };
    for (const Case& c : cases) {
        CameraReportModel model = test::oneReel(c.clips);
        const auto runtime = model.runtime();
        EXPECT_EQ(runtime.seconds, c.seconds) << c.what;
        EXPECT_EQ(runtime.complete, c.runtimeComplete) << c.what;
        const auto frames = model.totalFrames();
        EXPECT_EQ(frames.frames, c.frames) << c.what;
        EXPECT_EQ(frames.complete, c.framesComplete) << c.what;
    }
}

TEST(CameraReportModel, JsonRoundTripsAndRefusesMissingRequiredKeys) {
    ClipMetadata meta;
    meta.durationSec = 12.5;
    meta.cameraMake = "ARRI";
    meta.creationDate = momentFromEpoch(1'700'000'000);
    ReportClip clip = reportClip("A001/a \"<&>.mov", meta, ClipSupport::braw, 4096);
    clip.fileDate = momentFromEpoch(1'690'000'000);
    clip.noteTexts = {CameraReport::metadataCapNoteText(3)};
    clip.setLookNotApplied(true);
    CameraReportModel model = test::oneReel({clip, reportClip("A001/b.mov")});
    model.metadataCap = ReportCap{3, 2, 2};
    model.thumbnailCap = ReportCap{1, 1, 2};
    model.scanFailures =
        std::vector<MediaScan::ScanFailure>{{"CARD/PRIVATE", EngineText::verbatim("Permission denied")}};

    const auto back = CameraReportModel::fromJson(nlohmann::json::parse(model.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, model);

    const auto clipJson = nlohmann::json::parse(reportClip("A/x.mov").toJson().dump());
    EXPECT_FALSE(clipJson.contains("fileDate"));
    EXPECT_TRUE(ReportClip::fromJson(clipJson));
    for (const char* key : {"rel", "absPath", "name", "ext", "sizeBytes", "support", "meta", "noteTexts"}) {
        auto missing = clipJson;
        missing.erase(key);
        EXPECT_FALSE(ReportClip::fromJson(missing)) << key;
    }
    // Wrong types fail the whole read.
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, nlohmann::json>>{{"sizeBytes", "12"},
                                                             {"support", "betamax"},
                                                             {"noteTexts", nlohmann::json::object()},
                                                             {"fileDate", "yesterday"},
                                                             {"lookNotAppliedFlag", 1},
                                                             {"sizeBytes", 1.5}}) {
        auto wrong = clipJson;
        wrong[key] = value;
        EXPECT_FALSE(ReportClip::fromJson(wrong)) << key;
    }
    EXPECT_FALSE(CameraReportModel::fromJson(nlohmann::json::object()));
    EXPECT_FALSE(CameraReportModel::fromJson(nlohmann::json::parse(R"({"days":[],"metadataCap":{"limit":1}})")));
    EXPECT_FALSE(CameraReportModel::fromJson(nlohmann::json::parse(R"({"days":[{"day":"x"}]})")));
    const auto minimal = CameraReportModel::fromJson(nlohmann::json::parse(R"({"days":[],"extra":1})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, CameraReportModel{});
}

}  // namespace
}  // namespace marlox
