#include "model/TransferOutcome.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"
#include "model/SpacePreflight.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::CopyError;
using marlox::CopyMode;
using marlox::CopyResult;
using marlox::DeliveredName;
using marlox::EngineText;
using marlox::ExcludedEntry;
using marlox::HashAlgorithm;
using marlox::Language;
using marlox::ReportLanguage;
using marlox::TransferOutcome;
using marlox::UnstableSource;
using marlox::VerificationFailure;
using Disposition = TransferOutcome::Disposition;

namespace {

const std::string fsi = "\u2068", pdi = "\u2069";

CopyResult result(bool success, bool canceled) {
    return CopyResult{.success = success,
                      .canceled = canceled,
                      .sourceName = "A001",
                      .sourcePath = "/media/dit/A001",
                      .destPath = "/media/dit/RAID/Day1",
                      .totalFiles = 3,
                      .copiedFiles = 2,
                      .totalBytes = 300,
                      .copiedBytes = 200,
                      .errors = 0,
                      .errorList = {},
                      .failedFiles = {},
                      .skipped = {},
                      .renamed = {},
                      .transferred = {},
                      .warningTexts = {},
                      .reused = 0,
                      .reusedRels = {},
                      .unstable = {},
                      .mode = CopyMode::pro,
                      .checksumEntries = {},
                      .copyMs = 1,
                      .verifyMs = 2,
                      .durationMs = 3};
}

}  // namespace

TEST(TransferOutcome, Disposition) {
    EXPECT_EQ(TransferOutcome(result(true, true)).disposition, Disposition::canceled);
    EXPECT_EQ(TransferOutcome(result(false, true)).disposition, Disposition::canceled);
    EXPECT_EQ(TransferOutcome(result(true, false)).disposition, Disposition::done);
    const TransferOutcome failed(result(false, false));
    EXPECT_EQ(failed.disposition, Disposition::failed);
    EXPECT_FALSE(failed.failure);  // no errors at all, so nothing to name
}

TEST(TransferOutcome, AnErrorOfTheWholeRunIsTheFailureSentenceItself) {
    const auto refusal = marlox::SpacePreflight::verdict(10'000'000'000, 0, marlox::DestinationCapacity::free(1'000),
                                                         "/media/dit/T7");
    ASSERT_TRUE(refusal.messageText);
    const std::vector<CopyError> cases{
        CopyError(std::string(CopyError::wholeRun), *refusal.messageText, std::string(CopyError::Phase::preflight)),
        CopyError(std::string(CopyError::wholeRun), std::string("the originals were not moved"),
                  std::string(CopyError::Phase::move)),
    };
    for (const auto& error : cases) {
        CopyResult refused = result(false, false);
        refused.errors = 1;
        refused.errorList = {error};
        const TransferOutcome outcome(refused);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.errorMessage(), error.text.english());
        EXPECT_FALSE(outcome.errorMessage()->starts_with(".")) << *outcome.errorMessage();
    }
    EXPECT_TRUE(refusal.messageText->english().starts_with("NOT ENOUGH SPACE: nothing was copied. "));
}

TEST(TransferOutcome, FailureSentence) {
    marlox::test::ScopedStrings strings(marlox::test::ScopedStrings::Tables{
        {"en", {}},
        {"fr", {{"%@: %@", "%@ : %@"}, {"Write failed", "\u00c9criture \u00e9chou\u00e9e"},
                {"%lld file error(s)", "%lld erreur(s) de fichier"}}}});
    const ReportLanguage french(Language::fr);

    CopyResult counted = result(false, false);
    counted.errors = 3;
    const TransferOutcome byCount(counted);
    ASSERT_TRUE(byCount.failure);
    EXPECT_EQ(byCount.failure->key(), "%lld file error(s)");
    EXPECT_EQ(byCount.errorMessage(), "3 file error(s)");
    EXPECT_EQ(byCount.failure->text(french), "3 erreur(s) de fichier");

    CopyResult listed = result(false, false);
    listed.errors = 2;
    listed.errorList = {CopyError("CLIP/A.mov", EngineText("Write failed", {}), "copy"),
                        CopyError("CLIP/B.mov", std::string("Checksum mismatch"), "verify")};
    listed.failedFiles = {"CLIP/A.mov", "CLIP/B.mov"};
    const TransferOutcome byList(listed);
    ASSERT_TRUE(byList.failure);
    EXPECT_EQ(byList.failure->key(), "%@: %@");
    EXPECT_EQ(byList.errorMessage(), "CLIP/A.mov: Write failed");
    // The nested error text follows the document language; the file name is isolated.
    EXPECT_EQ(byList.failure->text(french), fsi + "CLIP/A.mov" + pdi + " : \u00c9criture \u00e9chou\u00e9e");
    EXPECT_EQ(byList.verifyFailures,
              (std::vector<VerificationFailure>{VerificationFailure("CLIP/B.mov", std::string("Checksum mismatch"))}));
    EXPECT_EQ(byList.failedRels, listed.failedFiles);
}

TEST(TransferOutcome, ListsCountsAndNames) {
    CopyResult r = result(true, false);
    r.skipped = {"s1.mov", "s2.mov"};
    r.skippedDestinationRels = {"Day1/s1.mov", "Day1/s2.mov"};
    r.renamed = {"Day1/a 2.mov"};
    r.transferred = {"Day1/a 2.mov", "Day1/b.mov"};
    r.reused = 4;
    r.onlyMissing = {"gone.mov"};
    r.unstable = {"u.mov"};
    r.unstableDetail = {UnstableSource{"u.mov", "the card returned DIFFERENT bytes on a second read"}};
    r.warningTexts = {EngineText::verbatim("w1")};
    r.algorithm = HashAlgorithm::xxh128;
    r.legacyKind = ChecksumKind::c4;
    r.fingerprintKind = ChecksumKind::xxh64;
    r.fingerprintsWritten = 2;
    r.checksumFile = "Day1.xxh3";
    r.legacyChecksumFile = "Day1.c4";
    r.manifestRequested = false;
    r.moved = true;
    r.movedAcrossVolumes = true;
    r.sourceConsumptionHalted = true;
    r.ignoredBundles = {"Bundle.fcpbundle"};
    r.excludedFiles = 1;
    r.excludedBytes = 9;
    r.excludedEntries = {ExcludedEntry{".DS_Store", 9}};
    r.scanFailures = {CopyError("DCIM", std::string("unreadable"), "scan")};
    for (int i = 0; i < 501; ++i) {
        r.checksumEntries.push_back(ChecksumEntry{"f" + std::to_string(i), "00", i, 0});
        r.deliveredNames.push_back(DeliveredName{"Day1/f" + std::to_string(i), "f" + std::to_string(i)});
    }

    const TransferOutcome o(r);
    EXPECT_EQ(o.disposition, Disposition::done);
    EXPECT_EQ(o.copiedFiles, 2);
    EXPECT_EQ(o.totalFiles, 3);
    EXPECT_EQ(o.copiedBytes, 200);
    EXPECT_EQ(o.totalBytes, 300);
    EXPECT_EQ(o.skipped, 2);
    EXPECT_EQ(o.renamed, 1);
    EXPECT_EQ(o.reused, 4);
    EXPECT_EQ(o.destPathFinal, "/media/dit/RAID/Day1");
    EXPECT_EQ(o.transferredRels, r.transferred);
    EXPECT_EQ(o.skippedRels, r.skipped);
    EXPECT_EQ(o.skippedDestinationRels, r.skippedDestinationRels);
    EXPECT_EQ(o.renamedRels, r.renamed);
    EXPECT_EQ(o.onlyMissing, r.onlyMissing);
    EXPECT_EQ(o.unstableRels, r.unstable);
    EXPECT_EQ(o.warnings(), (std::vector<std::string>{"w1"}));
    EXPECT_EQ(o.checksumAlgo, "xxh128");
    EXPECT_EQ(o.legacyChecksumAlgo, "c4");
    EXPECT_EQ(o.fingerprintKind, "xxh64");
    EXPECT_EQ(o.checksumFile, "Day1.xxh3");
    EXPECT_EQ(o.legacyChecksumFile, "Day1.c4");
    EXPECT_FALSE(o.manifestRequested);
    EXPECT_TRUE(o.moved);
    EXPECT_TRUE(o.movedAcrossVolumes);
    EXPECT_TRUE(o.sourceConsumptionHalted);
    EXPECT_EQ(o.ignoredBundles, r.ignoredBundles);
    EXPECT_EQ(o.excludedFiles, 1);
    EXPECT_EQ(o.excludedBytes, 9);
    EXPECT_EQ(o.excludedRels(), (std::vector<std::string>{".DS_Store"}));
    EXPECT_TRUE(o.scanIncomplete);
    EXPECT_EQ(o.copyMs, 1);
    EXPECT_EQ(o.verifyMs, 2);
    EXPECT_EQ(o.durationMs, 3);
    EXPECT_TRUE(o.fingerprintsAttempted());

    ASSERT_EQ(o.checksumEntries.size(), 500u);
    EXPECT_EQ(o.checksumEntries.back().rel, "f499");
    ASSERT_EQ(o.deliveredNames.size(), 500u);
    // Every delivered name, then the skipped files paired with their destination paths.
    ASSERT_EQ(o.nameMap.size(), 503u);
    EXPECT_EQ(o.nameMap[500], (DeliveredName{"Day1/f500", "f500"}));
    EXPECT_EQ(o.nameMap[501], (DeliveredName{"Day1/s1.mov", "s1.mov"}));
    EXPECT_EQ(o.nameMap[502], (DeliveredName{"Day1/s2.mov", "s2.mov"}));

    ASSERT_EQ(o.unstableFailures.size(), 1u);
    EXPECT_EQ(o.unstableFailures[0].file, "u.mov");
    EXPECT_TRUE(o.unstableFailures[0].text.isVerbatim());
    EXPECT_EQ(o.unstableFailures[0].message(), "the card returned DIFFERENT bytes on a second read");
}

TEST(TransferOutcome, EdgesOfTheConversion) {
    CopyResult r = result(true, false);
    r.skipped = {"s1.mov", "s2.mov"};
    r.skippedDestinationRels = {"Day1/s1.mov"};
    r.deliveredNames = {DeliveredName{"Day1/a.mov", "a.mov"}};
    for (int i = 0; i < 500; ++i) r.checksumEntries.push_back(ChecksumEntry{"f", "00", i, 0});
    const TransferOutcome o(r);
    EXPECT_EQ(o.nameMap, r.deliveredNames);  // the skipped lists do not pair up
    EXPECT_EQ(o.checksumEntries.size(), 500u);
    EXPECT_FALSE(o.checksumAlgo);
    EXPECT_FALSE(o.legacyChecksumAlgo);
    EXPECT_FALSE(o.fingerprintKind);
    EXPECT_FALSE(o.fingerprintsAttempted());
    EXPECT_FALSE(o.scanIncomplete);
}

TEST(TransferOutcome, FieldByFieldConstructor) {
    const TransferOutcome defaults(Disposition::canceled);
    EXPECT_EQ(defaults.disposition, Disposition::canceled);
    EXPECT_TRUE(defaults.manifestRequested);
    EXPECT_FALSE(defaults.failure);
    EXPECT_TRUE(defaults.warningTexts.empty());
    EXPECT_FALSE(defaults.fingerprintsAttempted());

    const TransferOutcome fromArguments(TransferOutcome::Arguments{.disposition = Disposition::failed});
    EXPECT_TRUE(fromArguments.manifestRequested);
    EXPECT_FALSE(fromArguments.failure);
    EXPECT_TRUE(fromArguments.nameMap.empty());

    const TransferOutcome both(TransferOutcome::Arguments{.disposition = Disposition::failed,
                                                          .errorMessage = "plain",
                                                          .failure = EngineText("Write failed", {}),
                                                          .warnings = {"dropped"},
                                                          .warningTexts = std::vector<EngineText>{}});
    EXPECT_EQ(both.errorMessage(), "Write failed");
    EXPECT_TRUE(both.warningTexts.empty());

    const TransferOutcome strings(TransferOutcome::Arguments{.disposition = Disposition::failed,
                                                             .errorMessage = "No space on RAID",
                                                             .warnings = {"w1", "w2"},
                                                             .fingerprintVolumeNote = "no xattrs"});
    ASSERT_TRUE(strings.failure);
    EXPECT_TRUE(strings.failure->isVerbatim());
    EXPECT_EQ(strings.errorMessage(), "No space on RAID");
    EXPECT_EQ(strings.warnings(), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_EQ(strings.fingerprintVolumeNote(), "no xattrs");
    // Only a volume note, no counts: fingerprints were still attempted.
    EXPECT_TRUE(strings.fingerprintsAttempted());

    TransferOutcome edited(Disposition::done);
    edited.setWarnings({"a"});
    edited.setWarnings({});
    EXPECT_TRUE(edited.warningTexts.empty());
    edited.setErrorMessage("late failure");
    EXPECT_TRUE(edited.failure->isVerbatim());
    edited.setErrorMessage(std::nullopt);
    EXPECT_FALSE(edited.failure);
    edited.setFingerprintVolumeNote("note");
    EXPECT_TRUE(edited.fingerprintsAttempted());
    edited.setFingerprintVolumeNote(std::nullopt);
    EXPECT_FALSE(edited.fingerprintVolumeNoteText);
    edited.fingerprintsSkipped = 1;
    EXPECT_TRUE(edited.fingerprintsAttempted());
}
