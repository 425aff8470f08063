#include "reports/CameraTableExport.h"

#include <gtest/gtest.h>

#include <string>

#include "ScopedStrings.h"

using marlox::CameraTableExport;

namespace {

CameraTableExport counts(std::int64_t without, std::int64_t foreign, std::int64_t unreadable, std::int64_t downgraded,
                         std::int64_t sequences = 0) {
    CameraTableExport table;
    table.rowCount = 10;
    table.frameRate = 24000.0 / 1001.0;
    table.clipsWithoutTimecode = without;
    table.clipsAtForeignRate = foreign;
    table.clipsWithDowngradedDropFrame = downgraded;
    table.clipsWithUnreadableTimecode = unreadable;
    table.imageSequencesExcluded = sequences;
    return table;
}

}  // namespace

TEST(CameraTableExport, DisclosureSaysWhichCellsAreEmptyAndWhy) {
    EXPECT_EQ(counts(0, 0, 0, 0).disclosure(), std::nullopt);
    EXPECT_EQ(counts(0, 0, 0, 0, 5).disclosure(), std::nullopt);  // sequences are rows in a table

    const auto all = counts(3, 2, 1, 4).disclosure();
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->starts_with("3 of 10 clips carried no start timecode in the source, so their Start, End and "
                                 "Duration cells are empty."))
        << *all;
    const auto foreign = all->find(" 2 clips carried a start timecode at a frame rate other than this export's 23.976 fps");
    const auto unreadable = all->find(" 1 clips carried a start timecode that is not a valid timecode");
    const auto downgraded = all->find(" 4 clips carried a drop-frame timecode");
    EXPECT_NE(foreign, std::string::npos);
    EXPECT_LT(foreign, unreadable);
    EXPECT_LT(unreadable, downgraded);
    EXPECT_NE(downgraded, std::string::npos);
    EXPECT_TRUE(all->ends_with("rather than as a drop-frame value the rate cannot carry."));

    EXPECT_TRUE(counts(0, 0, 0, 4).disclosure()->starts_with("4 clips carried a drop-frame timecode"));
}

TEST(CameraTableExport, NLEDisclosure) {
    EXPECT_EQ(counts(0, 0, 7, 0).nleDisclosure(), std::nullopt);  // unreadable starts count as missing there
    EXPECT_TRUE(counts(1, 0, 0, 0).nleDisclosure()->starts_with(
        "1 of 10 clips carried no start timecode in the source, so it starts at zero in this project file."));
    EXPECT_TRUE(counts(2, 0, 0, 0).nleDisclosure()->starts_with(
        "2 of 10 clips carried no start timecode in the source, so they start at zero in this project file."));
    const auto all = counts(2, 3, 0, 4, 5).nleDisclosure();
    ASSERT_TRUE(all);
    const auto foreign = all->find(" 3 clips carried a start timecode at frame rates other than this project's");
    const auto downgraded = all->find(" 4 clips carried a drop-frame timecode");
    const auto sequences = all->find(" 5 image sequences are not included");
    EXPECT_NE(foreign, std::string::npos);
    EXPECT_LT(foreign, downgraded);
    EXPECT_LT(downgraded, sequences);
    EXPECT_NE(sequences, std::string::npos);
}

// The sentences are looked up in the interface language when they are made.
TEST(CameraTableExport, SentencesComeFromTheCatalogue) {
    const std::string key =
        "%lld image sequences are not included: a frame-sequence asset needs a sequence-aware import this export "
        "does not fabricate. Emitting one as a single file would point the NLE at the first frame and call it the "
        "whole run.";
    marlox::test::ScopedStrings strings({{"fr", {{key, "%lld séquences d'images ne sont pas incluses."}}}}, "fr");
    EXPECT_EQ(counts(0, 0, 0, 0, 2).nleDisclosure(), "2 séquences d'images ne sont pas incluses.");
}
