#include "model/CopyResult.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"

using marlox::CopyError;
using marlox::CopyMode;
using marlox::CopyResult;
using marlox::EngineText;
using marlox::ExcludedEntry;

namespace {

// Only the members a builder must give.
CopyResult minimalResult() {
    return CopyResult{.success = true,
                      .canceled = false,
                      .sourceName = "A001",
                      .sourcePath = "/media/dit/A001",
                      .destPath = "/media/dit/RAID/Day1",
                      .totalFiles = 2,
                      .copiedFiles = 2,
                      .totalBytes = 300,
                      .copiedBytes = 300,
                      .errors = 0,
                      .errorList = {},
                      .failedFiles = {},
                      .skipped = {},
                      .renamed = {},
                      .transferred = {"a.mov", "b.mov"},
                      .warningTexts = {},
                      .reused = 0,
                      .reusedRels = {},
                      .unstable = {},
                      .mode = CopyMode::pro,
                      .checksumEntries = {},
                      .copyMs = 12.5,
                      .verifyMs = 3.25,
                      .durationMs = 16};
}

}  // namespace

TEST(CopyResult, DefaultsOfAMinimalResult) {
    const CopyResult r = minimalResult();
    EXPECT_TRUE(r.manifestRequested);
    EXPECT_TRUE(r.skippedDestinationRels.empty());
    EXPECT_TRUE(r.unstableDetail.empty());
    EXPECT_TRUE(r.ignoredBundles.empty());
    EXPECT_TRUE(r.deliveredNames.empty());
    EXPECT_TRUE(r.excludedEntries.empty());
    EXPECT_TRUE(r.scanFailures.empty());
    EXPECT_TRUE(r.onlyMissing.empty());
    EXPECT_TRUE(r.escapedManifestPaths.empty());
    EXPECT_TRUE(r.consumedSource.empty());
    EXPECT_TRUE(r.legacyChecksumEntries.empty());
    EXPECT_EQ(r.excludedFiles, 0);
    EXPECT_EQ(r.excludedBytes, 0);
    EXPECT_EQ(r.fingerprintsWritten, 0);
    EXPECT_EQ(r.fingerprintFailures, 0);
    EXPECT_EQ(r.fingerprintsSkipped, 0);
    EXPECT_FALSE(r.moved);
    EXPECT_FALSE(r.sourceConsumptionHalted);
    EXPECT_FALSE(r.movedAcrossVolumes);
    EXPECT_FALSE(r.algorithm);
    EXPECT_FALSE(r.legacyAlgorithm);
    EXPECT_FALSE(r.legacyKind);
    EXPECT_FALSE(r.fingerprintKind);
    EXPECT_FALSE(r.checksumFile);
    EXPECT_FALSE(r.mhlFile);
    EXPECT_FALSE(r.ascmhlFile);
    EXPECT_FALSE(r.legacyChecksumFile);
    EXPECT_FALSE(r.fingerprintVolumeNoteText);
    EXPECT_FALSE(r.fingerprintVolumeNote());
    EXPECT_FALSE(r.scanIncomplete());
    EXPECT_EQ(r.mode, CopyMode::pro);
}

TEST(CopyResult, ScanIncompleteFollowsScanFailuresOnly) {
    CopyResult r = minimalResult();
    r.errorList = {CopyError("a.mov", std::string("write failed"), "copy")};
    r.errors = 1;
    EXPECT_FALSE(r.scanIncomplete());
    r.scanFailures = {CopyError("DCIM/100", std::string("Permission denied"), "scan")};
    EXPECT_TRUE(r.scanIncomplete());
}

TEST(CopyResult, ExcludedListIsCappedWhileCountsCoverAll) {
    // What the copy engine does with every excluded file: count it, list the first 500.
    CopyResult r = minimalResult();
    for (int i = 0; i < 1200; ++i) {
        r.excludedFiles += 1;
        r.excludedBytes += 10 + i;
        if (r.excludedEntries.size() < CopyResult::maxExcludedEntries)
            r.excludedEntries.push_back(ExcludedEntry{"skip/" + std::to_string(i) + ".tmp", 10 + i});
    }
    EXPECT_EQ(r.excludedFiles, 1200);
    EXPECT_EQ(r.excludedBytes, 1200 * 10 + 1199 * 1200 / 2);
    EXPECT_EQ(r.excludedEntries.size(), 500u);
    const auto rels = r.excludedRels();
    ASSERT_EQ(rels.size(), 500u);
    EXPECT_EQ(rels.front(), "skip/0.tmp");
    EXPECT_EQ(rels.back(), "skip/499.tmp");
}

TEST(CopyResult, WarningsAndVolumeNoteReadInEnglish) {
    marlox::test::ScopedStrings strings(marlox::test::ScopedStrings::Tables{
                                            {"en", {}}, {"fr", {{"Checksum list withheld", "Liste retenue"}}}},
                                        "fr");
    CopyResult r = minimalResult();
    r.warningTexts = {EngineText("Checksum list withheld", {})};
    r.fingerprintVolumeNoteText = EngineText("Checksum list withheld", {});
    EXPECT_EQ(r.warnings(), (std::vector<std::string>{"Checksum list withheld"}));
    EXPECT_EQ(r.fingerprintVolumeNote(), "Checksum list withheld");

    r.setWarnings({"first %@", "second"});
    ASSERT_EQ(r.warningTexts.size(), 2u);
    EXPECT_TRUE(r.warningTexts[0].isVerbatim());
    EXPECT_TRUE(r.warningTexts[1].isVerbatim());
    EXPECT_EQ(r.warnings(), (std::vector<std::string>{"first %@", "second"}));

    r.setFingerprintVolumeNote("exFAT keeps no extended attributes");
    ASSERT_TRUE(r.fingerprintVolumeNoteText);
    EXPECT_TRUE(r.fingerprintVolumeNoteText->isVerbatim());
    EXPECT_EQ(r.fingerprintVolumeNote(), "exFAT keeps no extended attributes");
    r.setFingerprintVolumeNote(std::nullopt);
    EXPECT_FALSE(r.fingerprintVolumeNoteText);
}
