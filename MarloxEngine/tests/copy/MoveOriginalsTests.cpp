#include "copy/MoveOriginals.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "copy/CopyLedger.h"
#include "destinations/LocalFS.h"

using marlox::CopyLedger;
using marlox::CopyMode;
using marlox::CopyResult;
using marlox::LocalFS;
using marlox::CopyEngine::MoveFacts;
using marlox::CopyEngine::MoveState;
using marlox::CopyEngine::RemovalRun;
using marlox::CopyEngine::ScanFile;
using marlox::CopyEngine::SourceIdentity;
using marlox::test::TempDir;
namespace CopyEngine = marlox::CopyEngine;
namespace fs = std::filesystem;

namespace {

const MoveFacts sameVolume{false, 7, 7, true};
const MoveFacts otherVolume{false, 7, 8, true};
const MoveFacts readOnlyCard{true, 7, 8, true};

std::vector<std::string> englishOf(const std::vector<marlox::EngineText>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.english());
    return out;
}

CopyResult emptyResult() {
    return CopyResult{.success = true, .canceled = false, .sourceName = "", .sourcePath = "", .destPath = "",
                      .totalFiles = 0, .copiedFiles = 0, .totalBytes = 0, .copiedBytes = 0, .errors = 0,
                      .errorList = {}, .failedFiles = {}, .skipped = {}, .renamed = {}, .transferred = {},
                      .warningTexts = {}, .reused = 0, .reusedRels = {}, .unstable = {}, .mode = CopyMode::pro,
                      .checksumEntries = {}, .copyMs = 0, .verifyMs = 0, .durationMs = 0};
}

// Cards whose files were copied and proven by content.
struct ProvenCard {
    TempDir card;
    CopyLedger ledger;
    RemovalRun run;

    void add(const std::string& rel) {
        const fs::path src = card.write(rel, "bytes of " + rel);
        run.proven.push_back({rel, src.string(), SourceIdentity::read(src.string())});
    }
};

}  // namespace

TEST(MoveSetUp, DecisionByModeVolumesAndSource) {
    const std::string fastRefusal =
        "Move refused: FAST does not read the destination back and compare it to the source, so there is no content "
        "proof on the strength of which the originals could be deleted. Use Pro to Move across volumes.";
    const std::string sourceRefusal =
        "Move refused: SOURCE does not read the destination back and compare it to the source, so there is no "
        "content proof on the strength of which the originals could be deleted. Use Pro to Move across volumes.";
    const std::string readOnlyRefusal =
        "Move refused: the source is read-only, so its originals could not be deleted after the copy";
    const struct Case {
        const char* name;
        bool sameVolumeAsked, crossVolumeAsked;
        CopyMode mode;
        MoveFacts facts;
        bool rename, afterProof;
        std::string failure;
        std::string warningStart;
    } cases[] = {
        {"same-volume asked, volumes differ: plain copy", true, false, CopyMode::pro, otherVolume, false, false, "", ""},
        {"same-volume asked on one volume", true, false, CopyMode::verified, sameVolume, true, false, "", ""},
        {"cross-volume asked on one volume renames", false, true, CopyMode::verified, sameVolume, true, false, "", ""},
        {"destination cannot rename", true, false, CopyMode::pro, {false, 7, 7, false}, false, false, "", ""},
        {"unknown device", true, false, CopyMode::pro, {false, std::nullopt, 7, true}, false, false, "", ""},
        {"read-only card on one volume: no rename", true, false, CopyMode::pro, {true, 7, 7, true}, false, false, "",
         ""},
        {"cross-volume pro", false, true, CopyMode::pro, otherVolume, false, true, "", ""},
        {"cross-volume pro, read-only card", false, true, CopyMode::pro, readOnlyCard, false, false, readOnlyRefusal,
         "Move REFUSED and nothing was deleted: the source is read-only."},
        {"cross-volume source", false, true, CopyMode::source, otherVolume, false, false, sourceRefusal,
         "Move REFUSED and nothing was deleted: SOURCE cannot prove"},
        {"cross-volume fast", true, true, CopyMode::verified, otherVolume, false, false, fastRefusal,
         "Move REFUSED and nothing was deleted: FAST cannot prove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyLedger ledger;
        const MoveState state = CopyEngine::setUpMove(c.sameVolumeAsked, c.crossVolumeAsked, c.mode, c.facts, ledger);
        EXPECT_EQ(state.sameVolumeMove, c.rename);
        EXPECT_EQ(state.consumeAfterProof, c.afterProof);
        const auto snapshot = ledger.snapshot();
        if (c.failure.empty()) {
            EXPECT_EQ(snapshot.errors, 0);
            EXPECT_TRUE(snapshot.warnings.empty());
        } else {
            ASSERT_EQ(snapshot.errorList.size(), 1u);
            EXPECT_EQ(snapshot.errorList[0].file, ".");
            EXPECT_EQ(snapshot.errorList[0].phase, "move");
            EXPECT_EQ(snapshot.errorList[0].text.english(), c.failure);
            ASSERT_EQ(snapshot.warnings.size(), 1u);
            EXPECT_TRUE(snapshot.warnings[0].english().starts_with(c.warningStart)) << snapshot.warnings[0].english();
            EXPECT_TRUE(snapshot.warnings[0].english().ends_with("The files were copied; the source still holds them."));
        }
    }
}

TEST(MoveSetUp, FactsOfTwoFoldersOnOneVolume) {
    TempDir source, destination;
    LocalFS fs(destination.path());
    const MoveFacts facts = CopyEngine::gatherMoveFacts(source.path(), destination / "not yet/made", fs);
    EXPECT_FALSE(facts.sourceReadOnly);
    ASSERT_TRUE(facts.sourceDevice && facts.destinationDevice);
    EXPECT_EQ(*facts.sourceDevice, *facts.destinationDevice);
    EXPECT_TRUE(facts.destinationRenames);
}

TEST(ConsumptionGate, WarnsOnceWithTheRightWording) {
    CopyLedger ledger;
    bool halted = false;
    EXPECT_TRUE(CopyEngine::consumptionGate([] { return true; }, halted, {}, ledger));
    EXPECT_TRUE(CopyEngine::consumptionGate({}, halted, {}, ledger)) << "a run without the closure may consume";
    EXPECT_FALSE(CopyEngine::consumptionGate([] { return false; }, halted, {}, ledger));
    EXPECT_FALSE(CopyEngine::consumptionGate([] { return false; }, halted, {"a"}, ledger));
    EXPECT_TRUE(halted);
    const auto warnings = englishOf(ledger.snapshot().warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Nothing was removed from the source: another transfer in this session"));

    CopyLedger later;
    bool laterHalted = false;
    EXPECT_FALSE(CopyEngine::consumptionGate([] { return false; }, laterHalted, {"a", "b"}, later));
    EXPECT_TRUE(englishOf(later.snapshot().warnings)
                    .at(0)
                    .starts_with("Stopped removing files from the source part-way through: another transfer"));
}

// Same-volume move: three renames, then the caller withdraws its permission; the rest is copied.
TEST(MoveByRename, RenamesUntilThePermissionIsWithdrawn) {
    TempDir card, destRoot;
    LocalFS destination(destRoot.path());
    CopyLedger ledger;
    MoveState state = CopyEngine::setUpMove(true, false, CopyMode::pro,
                                            CopyEngine::gatherMoveFacts(card.path(), destRoot.path(), destination),
                                            ledger);
    ASSERT_TRUE(state.sameVolumeMove);
    int asked = 0;
    const auto mayConsume = [&] { return ++asked <= 3; };
    std::vector<std::string> copied;
    for (int i = 0; i < 5; ++i) {
        const std::string rel = "CLIP/C" + std::to_string(i) + ".mov";
        card.write(rel, "clip " + rel);
        const ScanFile file{CopyEngine::sourceRoot(card.path().string()), rel, 5, 0};
        if (!CopyEngine::renamesThisFile(state, mayConsume, ledger)) {
            copied.push_back(rel);
            continue;
        }
        const auto placed = CopyEngine::renameIntoPlace(file, i, "Day/" + rel, rel, destination, state, ledger);
        ASSERT_TRUE(placed.has_value());
        EXPECT_TRUE(placed->viaMove);
        EXPECT_FALSE(placed->srcHash || placed->srcIdentity);
        EXPECT_FALSE(fs::exists(file.src()));
        EXPECT_EQ(marlox::test::readFile(destRoot / ("Day/" + rel)), "clip " + rel);
    }
    EXPECT_EQ(state.consumed, (std::vector<std::string>{"CLIP/C0.mov", "CLIP/C1.mov", "CLIP/C2.mov"}));
    EXPECT_EQ(copied, (std::vector<std::string>{"CLIP/C3.mov", "CLIP/C4.mov"}));
    EXPECT_EQ(asked, 4) << "the gate is not asked again once renaming is off";
    const auto warnings = englishOf(ledger.snapshot().warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Stopped removing files from the source part-way through"));

    CopyResult result = emptyResult();
    CopyEngine::fillMoveResult(state, result);
    EXPECT_TRUE(result.moved);
    EXPECT_EQ(result.consumedSource, state.consumed);
    EXPECT_TRUE(result.sourceConsumptionHalted);
    EXPECT_FALSE(result.movedAcrossVolumes);
}

TEST(MoveByRename, RefusedRenameIsAMoveFailureOfTheFile) {
    TempDir card, destRoot;
    LocalFS destination(destRoot.path());
    CopyLedger ledger;
    MoveState state;
    state.sameVolumeMove = true;
    destRoot.write("Day/A.mov/occupied", "a folder holds the path");
    card.write("A.mov", "a");
    const ScanFile file{CopyEngine::sourceRoot(card.path().string()), "A.mov", 1, 0};
    EXPECT_FALSE(CopyEngine::renameIntoPlace(file, 0, "Day/A.mov", "A.mov", destination, state, ledger));
    EXPECT_TRUE(fs::exists(file.src()));
    EXPECT_TRUE(state.consumed.empty());
    const auto snapshot = ledger.snapshot();
    ASSERT_EQ(snapshot.errorList.size(), 1u);
    EXPECT_EQ(snapshot.errorList[0].file, "A.mov");
    EXPECT_EQ(snapshot.errorList[0].phase, "move");
}

TEST(RemovalAfterProof, DeletesProvenUnchangedFilesOnly) {
    ProvenCard c;
    for (const char* rel : {"A.mov", "B.mov", "C.mov", "D.mov", "E.mov"}) c.add(rel);
    // B changed on the card after it was copied; C was replaced by another file; D became a link;
    // E had no identity taken.
    c.card.write("B.mov", "bytes of B.mov, and more");
    fs::remove(c.card / "C.mov");
    c.card.write("C.mov", "bytes of C.mov");
    // Same size; a freed inode number may come back, so the time tells the files apart.
    fs::last_write_time(c.card / "C.mov", fs::last_write_time(c.card / "C.mov") + std::chrono::seconds(10));
    fs::remove(c.card / "D.mov");
    fs::create_symlink(c.card / "A.mov", c.card / "D.mov");
    c.run.proven[4].identity.reset();
    c.ledger.markStabilityUnproven("U.mov");

    MoveState state;
    state.consumeAfterProof = true;
    CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);

    EXPECT_EQ(state.consumed, std::vector<std::string>{"A.mov"});
    EXPECT_FALSE(fs::exists(c.card / "A.mov"));
    EXPECT_TRUE(fs::exists(c.card / "B.mov"));
    EXPECT_TRUE(fs::exists(c.card / "E.mov"));
    const auto warnings = englishOf(c.ledger.snapshot().warnings);
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_TRUE(warnings[0].starts_with("Move copied and verified this file but did not remove the original, because "
                                        "the double read-back could not prove"));
    EXPECT_TRUE(warnings[0].ends_with("The source still holds it: U.mov"));
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_NE(warnings[i].find("has changed since it was copied"), std::string::npos) << warnings[i];
        EXPECT_TRUE(warnings[i].ends_with(std::string(1, "BCDE"[i - 1]) + ".mov")) << warnings[i];
    }
    CopyResult result = emptyResult();
    CopyEngine::fillMoveResult(state, result);
    EXPECT_TRUE(result.moved && result.movedAcrossVolumes);
    EXPECT_FALSE(result.sourceConsumptionHalted);
}

TEST(RemovalAfterProof, NothingAfterAnErrorOrCancellation) {
    {
        ProvenCard c;
        c.add("A.mov");
        c.ledger.fail("B.mov", marlox::EngineText::verbatim("checksum mismatch"), "verify");
        MoveState state;
        CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);
        EXPECT_TRUE(fs::exists(c.card / "A.mov"));
        EXPECT_EQ(englishOf(c.ledger.snapshot().warnings),
                  std::vector<std::string>{"Move did not remove anything from the source: the transfer finished with "
                                           "1 error(s), so the delivery is not proven. The source still holds every "
                                           "file."});
    }
    {
        ProvenCard c;
        c.add("A.mov");
        c.run.canceled = true;
        MoveState state;
        CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);
        EXPECT_TRUE(fs::exists(c.card / "A.mov"));
        EXPECT_TRUE(englishOf(c.ledger.snapshot().warnings)
                        .at(0)
                        .starts_with("Move did not remove anything from the source: the transfer was canceled before"));
    }
}

TEST(RemovalAfterProof, CancelDuringTheCleanUpAfterTwoDeletions) {
    ProvenCard c;
    for (const char* rel : {"A.mov", "B.mov", "C.mov", "D.mov"}) c.add(rel);
    int asked = 0;
    c.run.shouldCancel = [&] { return ++asked > 2; };
    MoveState state;
    CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);
    EXPECT_EQ(state.consumed, (std::vector<std::string>{"A.mov", "B.mov"}));
    EXPECT_TRUE(state.halted);
    EXPECT_TRUE(fs::exists(c.card / "C.mov"));
    EXPECT_TRUE(englishOf(c.ledger.snapshot().warnings)
                    .at(0)
                    .starts_with("Stopped removing files from the source part-way through: the transfer was canceled "
                                 "during the clean-up."));
}

TEST(RemovalAfterProof, CancelBeforeTheFirstDeletionAndWithdrawnPermission) {
    {
        ProvenCard c;
        c.add("A.mov");
        c.run.shouldCancel = [] { return true; };
        MoveState state;
        CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);
        EXPECT_TRUE(state.consumed.empty());
        EXPECT_TRUE(englishOf(c.ledger.snapshot().warnings)
                        .at(0)
                        .starts_with("Nothing was removed from the source: the transfer was canceled after the "
                                     "delivery was proven"));
    }
    {
        ProvenCard c;
        for (const char* rel : {"A.mov", "B.mov"}) c.add(rel);
        int asked = 0;
        c.run.mayConsumeSource = [&] { return ++asked < 2; };
        MoveState state;
        CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);
        EXPECT_EQ(state.consumed, std::vector<std::string>{"A.mov"});
        EXPECT_TRUE(fs::exists(c.card / "B.mov"));
        EXPECT_TRUE(state.halted);
        EXPECT_EQ(c.ledger.snapshot().warnings.size(), 1u);
    }
}

TEST(RemovalAfterProof, FailedDeletionIsAWarning) {
    ProvenCard c;
    c.add("A.mov");
    c.run.removeFile = [](const fs::path&) { return std::make_error_code(std::errc::read_only_file_system); };
    MoveState state;
    CopyEngine::removeOriginalsAfterProof(state, c.run, c.ledger);
    EXPECT_TRUE(state.consumed.empty());
    EXPECT_EQ(c.ledger.errorCount(), 0);
    const auto warnings = englishOf(c.ledger.snapshot().warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with(
        "Move copied and verified this file but could not remove the original, so the source still holds it: A.mov ("))
        << warnings[0];
}

TEST(SourceIdentity, TellsTheVeryFileFromAReplacement) {
    TempDir card;
    const fs::path file = card.write("A.mov", "abc");
    const auto id = SourceIdentity::read(file.string());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->size, 3);
    EXPECT_EQ(SourceIdentity::read(file.string()), id);

    fs::create_symlink(file, card / "link.mov");
    EXPECT_FALSE(SourceIdentity::read((card / "link.mov").string())) << "a link is not followed";
    EXPECT_FALSE(SourceIdentity::read(card.path().string())) << "a folder has no identity";
    EXPECT_FALSE(SourceIdentity::read((card / "missing").string()));

    // Seconds whose nanosecond count does not fit in 64 bits (the year 2300): no identity,
    // rather than an overflowed count.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {10'413'792'000, 0}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        GTEST_SKIP() << "this volume cannot store a date in 2300";
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    if (st.st_mtim.tv_sec != 10'413'792'000) GTEST_SKIP() << "this volume clamps dates before 2300";
    EXPECT_FALSE(SourceIdentity::read(file.string()));
}
