#include "media/ClipGrouping.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "ScopedTimeZone.h"
#include "media/Sequences.h"

namespace MediaScan = marlox::MediaScan;
using marlox::CameraReportModel;
using marlox::ClipSupport;
using marlox::ReportClip;

namespace {

ReportClip row(std::string rel, std::int64_t size = 1, std::optional<double> epoch = std::nullopt) {
    ReportClip clip;
    clip.rel = rel;
    clip.absPath = "/Volumes/" + rel;
    clip.name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    const auto dot = clip.name.rfind('.');
    clip.ext = dot == std::string::npos ? "" : clip.name.substr(dot + 1);
    clip.sizeBytes = size;
    if (epoch) clip.fileDate = marlox::momentFromEpoch(*epoch);
    clip.support = ClipSupport::avfoundation;
    return clip;
}

std::vector<ReportClip> frames(const std::string& folder, int first, int last, std::set<int> skip = {}) {
    std::vector<ReportClip> rows;
    for (int f = first; f <= last; ++f)
        if (!skip.contains(f)) {
            auto clip = row(fmt::format("{}/shot_{:04}.dpx", folder, f), 10, 1000.0 * f);
            clip.support = ClipSupport::imageSequence;
            rows.push_back(clip);
        }
    return rows;
}

TEST(ClipGroupingReel, Table) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"CARD/A001_0101AB.RDM/A001_C001_0101AB.RDC/A001_C001_0101AB_001.R3D", "A001"},
        {"CARD/x.rdm/clip.R3D", "x"},
        {"CARD/ROLL.RDC/clip.R3D", "ROLL"},
        {"CARD/CLIPS001/A002C003_220101_R1AB.mov", "A002"},
        {"CARD/DCIM/100MEDIA/DJI_0001.MP4", "100MEDIA"},
        {"CARD/PRIVATE/M4ROOT/CLIP/C0001.MP4", "CARD"},
        {"CARD/b002/clip.wav", "B002"},
        {"clip.mov", "clip.mov"},
        {"CARD/clip.mov", "CARD"},          // the outermost folder is never taken by the folder rule
        {"CARD/dcim/x/CLIP/f.mov", "x"},    // generic names compare upper-cased
        {"", "Reel"},
        {"CARD//A003//f.mov", "A003"},      // empty components are left out
    };
    for (const auto& [rel, reel] : cases) {
        ReportClip clip = row(rel);
        EXPECT_EQ(MediaScan::reelName(clip), reel) << rel;
    }
}

TEST(ClipGroupingCollapse, EmptyAndNoSequences) {
    EXPECT_TRUE(MediaScan::collapseSequences({}).empty());
    const std::vector<ReportClip> plain{row("C/a.mov"), row("C/b.mov")};
    EXPECT_EQ(MediaScan::collapseSequences(plain), plain);
}

TEST(ClipGroupingCollapse, WholeSequenceBecomesOneRow) {
    auto rows = frames("R/plates", 1, 100);
    rows.insert(rows.begin() + 10, row("R/a.mov"));
    const auto collapsed = MediaScan::collapseSequences(rows);
    ASSERT_EQ(collapsed.size(), 2u);
    const auto& seq = collapsed[0];
    EXPECT_EQ(seq.rel, "R/plates/shot_0001.dpx");
    EXPECT_EQ(seq.absPath, "/Volumes/R/plates/shot_0001.dpx");
    EXPECT_EQ(seq.name, "shot_[0001-0100].dpx");
    EXPECT_EQ(seq.ext, "dpx");
    EXPECT_EQ(seq.sizeBytes, 1000);
    EXPECT_EQ(seq.fileDate, rows[0].fileDate);
    EXPECT_EQ(seq.support, ClipSupport::imageSequence);
    marlox::ClipMetadata meta;
    meta.frameCount = 100;
    EXPECT_EQ(seq.meta, meta);
    EXPECT_TRUE(seq.noteTexts.empty());
    EXPECT_EQ(collapsed[1].rel, "R/a.mov");
}

TEST(ClipGroupingCollapse, HoleGivesCoverageNote) {
    const auto collapsed = MediaScan::collapseSequences(frames("R", 1, 100, {37}));
    ASSERT_EQ(collapsed.size(), 1u);
    EXPECT_EQ(collapsed[0].meta.frameCount, 99);
    ASSERT_EQ(collapsed[0].noteTexts.size(), 1u);
    std::vector<std::int64_t> present;
    for (int f = 1; f <= 100; ++f)
        if (f != 37) present.push_back(f);
    const marlox::Sequences::FrameSequence sequence({"R", "shot_", 4, "dpx"}, present, 990);
    const std::set<std::int64_t> own(present.begin(), present.end());
    EXPECT_EQ(collapsed[0].noteTexts[0], sequence.coverageText(own));
}

TEST(ClipGroupingCollapse, RepresentativeIsTheLowestFrameAtTheFirstRowsPlace) {
    auto rows = frames("R", 5, 9);
    std::swap(rows[0], rows[3]);  // 8, 6, 7, 5, 9
    const auto collapsed = MediaScan::collapseSequences(rows);
    ASSERT_EQ(collapsed.size(), 1u);
    EXPECT_EQ(collapsed[0].rel, "R/shot_0005.dpx");
    EXPECT_EQ(collapsed[0].fileDate, marlox::momentFromEpoch(5000.0));
}

TEST(ClipGroupingCollapse, FoldersSeparateSequencesAndLooseFramesStay) {
    auto rows = frames("A", 1, 3);
    const auto b = frames("B", 1, 3);
    rows.insert(rows.end(), b.begin(), b.end());
    const auto loose = frames("C", 1, 2);
    rows.insert(rows.end(), loose.begin(), loose.end());
    const auto collapsed = MediaScan::collapseSequences(rows);
    ASSERT_EQ(collapsed.size(), 4u);
    EXPECT_EQ(collapsed[0].name, "shot_[0001-0003].dpx");
    EXPECT_EQ(collapsed[0].rel, "A/shot_0001.dpx");
    EXPECT_EQ(collapsed[1].rel, "B/shot_0001.dpx");
    EXPECT_EQ(collapsed[2], loose[0]);
    EXPECT_EQ(collapsed[3], loose[1]);
}

TEST(ClipGroupingGroup, EmptyListGivesNoDays) {
    const auto model = MediaScan::group({});
    EXPECT_EQ(model, CameraReportModel{});
}

TEST(ClipGroupingGroup, DaysReelsAndRowOrder) {
    marlox::test::ScopedTimeZone zone("Europe/Berlin");
    const double jan2 = 1767312000;  // 2026-01-02 00:00 UTC, 01:00 in Berlin
    const double jan1Late = jan2 - 1800;  // 23:30 UTC on Jan 1, already Jan 2 in Berlin
    const double jan1 = jan2 - 86400;
    const std::vector<ReportClip> clips{
        row("CARD/nodate.mov"),
        row("CARD/A001/A001C010.mov", 1, jan2),
        row("CARD/A001/A001C9.mov", 1, jan2),
        row("CARD/b001/x.mov", 1, jan1Late),
        row("CARD/B001/y.mov", 1, jan2),
        row("CARD/A001/one/A001C1.mov", 1, jan1),
        row("CARD/A001/two/A001C1.mov", 1, jan1),
    };
    const auto model = MediaScan::group(clips);
    ASSERT_EQ(model.days.size(), 3u);
    EXPECT_EQ(model.days[0].day, "2026-01-01");
    EXPECT_EQ(model.days[1].day, "2026-01-02");
    EXPECT_EQ(model.days[2].day, "Undated");
    EXPECT_FALSE(model.scanFailures);

    const auto& day2 = model.days[1].reels;
    ASSERT_EQ(day2.size(), 2u);
    EXPECT_EQ(day2[0].name, "A001");
    EXPECT_EQ(day2[1].name, "B001");  // "b001" upper-cased joins "B001"
    ASSERT_EQ(day2[0].clips.size(), 2u);
    EXPECT_EQ(day2[0].clips[0].name, "A001C9.mov");
    EXPECT_EQ(day2[0].clips[1].name, "A001C010.mov");
    ASSERT_EQ(day2[1].clips.size(), 2u);
    EXPECT_EQ(day2[1].clips[0].name, "x.mov");

    const auto& day1 = model.days[0].reels;
    ASSERT_EQ(day1.size(), 1u);
    ASSERT_EQ(day1[0].clips.size(), 2u);
    EXPECT_EQ(day1[0].clips[0].rel, "CARD/A001/one/A001C1.mov");  // equal names keep input order
    EXPECT_EQ(day1[0].clips[1].rel, "CARD/A001/two/A001C1.mov");

    ASSERT_EQ(model.days[2].reels.size(), 1u);
    EXPECT_EQ(model.days[2].reels[0].name, "CARD");
}

TEST(ClipGroupingGroup, ReelNamesSortByCodePoint) {
    const auto model = MediaScan::group({row("C/zeta/DCIM/a.mov"), row("C/Zulu/DCIM/a.mov"), row("C/alpha/DCIM/a.mov")});
    ASSERT_EQ(model.days.size(), 1u);
    std::vector<std::string> reels;
    for (const auto& reel : model.days[0].reels) reels.push_back(reel.name);
    EXPECT_EQ(reels, (std::vector<std::string>{"Zulu", "alpha", "zeta"}));
}

}  // namespace
