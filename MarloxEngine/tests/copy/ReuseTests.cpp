#include "copy/Reuse.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "LocalFSTestSupport.h"
#include "TempDir.h"
#include "copy/CopyLedger.h"
#include "destinations/LocalFS.h"
#include "hashlists/Manifest.h"

using marlox::ChecksumEntry;
using marlox::ChecksumKind;
using marlox::CopyLedger;
using marlox::CopyMode;
using marlox::DestinationFS;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::Moment;
using marlox::CopyEngine::LandedFolders;
using marlox::CopyEngine::PresentEntry;
using marlox::CopyEngine::PresentProofRun;
using marlox::CopyEngine::PresentRun;
using marlox::CopyEngine::ScanFile;
using marlox::CopyEngine::SkipProof;
using marlox::CopyEngine::SkipProofRun;
using marlox::CopyEngine::SourceIdentity;
using marlox::CopyEngine::SourceProof;
using marlox::test::footage;
using marlox::test::TempDir;
namespace CopyEngine = marlox::CopyEngine;
namespace Hashing = marlox::Hashing;
namespace fs = std::filesystem;

namespace {

using marlox::test::digestOf;

constexpr std::int64_t MiB = 1 << 20;

// A local destination that counts its read-backs and can refuse to flush chosen folders.
class CountingDestination final : public DestinationFS {
public:
    explicit CountingDestination(fs::path root) : inner(std::move(root)) {}
    LocalFS inner;
    int readBacks = 0;
    std::set<std::string> unflushable;
    std::vector<std::string> flushed;

    std::string displayPath(std::string_view d) const override { return inner.displayPath(d); }
    bool reusesManifest() const override { return reuses; }
    bool mtimeReliable() const override { return true; }
    void mkdir(std::string_view rel, std::optional<std::int64_t> t) override { inner.mkdir(rel, t); }
    bool exists(std::string_view rel) override { return inner.exists(rel); }
    std::optional<marlox::DestStat> stat(std::string_view rel) override { return inner.stat(rel); }
    void writeFile(std::string_view rel, const fs::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const marlox::HasherPtr& h, const marlox::CancelCheck& c, const marlox::ByteCallback& b) override {
        inner.writeFile(rel, src, size, mtimeMs, h, c, b);
    }
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override {
        ++readBacks;
        return inner.readBackHash(rel, algo);
    }
    marlox::DataWrite writeData(std::string_view rel, std::string_view bytes) override {
        return inner.writeData(rel, bytes);
    }
    void syncDirectory(std::string_view rel) override {
        flushed.emplace_back(rel);
        if (unflushable.contains(std::string(rel))) throw marlox::SimpleDestError(marlox::EngineText::verbatim("no"));
    }
    bool reuses = true;
};

struct Card {
    TempDir source;
    TempDir destRoot;
    CountingDestination destination{destRoot.path()};

    ScanFile file(const std::string& rel, const std::string& bytes, std::int64_t mtimeMs = 1'700'000'000'000) {
        const fs::path src = source.write(rel, bytes);
        return {CopyEngine::sourceRoot(source.path().string()), rel, static_cast<std::int64_t>(bytes.size()), mtimeMs};
    }
    SkipProofRun proofRun(std::optional<ChecksumKind> legacy = std::nullopt) {
        SkipProofRun run;
        run.destination = &destination;
        run.algo = HashAlgorithm::xxh128;
        run.legacyKind = legacy;
        run.sourceReadBytes = 8 * MiB;
        return run;
    }
};

// The run's lists a present file goes into.
struct Lists {
    CopyLedger ledger;
    std::vector<PresentEntry> present;
    std::vector<std::string> skipped, skippedDest, consumed;
    LandedFolders landed;
    std::int64_t provenBytes = 0;
    std::vector<std::string> reports;

    PresentRun run(CopyMode mode, DestinationFS& destination) {
        PresentRun r;
        r.mode = mode;
        r.layoutBase = "Day 1";
        r.destination = &destination;
        r.ledger = &ledger;
        r.presentEntries = &present;
        r.skipped = &skipped;
        r.skippedDestinationRels = &skippedDest;
        r.consumedSource = &consumed;
        r.landed = &landed;
        r.provenBytes = &provenBytes;
        r.report = [this](const std::string& rel, std::int64_t) { reports.push_back(rel); };
        return r;
    }
};

}  // namespace

TEST(SkipProof, HoldsOnlyForTwoEqualDigests) {
    EXPECT_TRUE((SkipProof{"a", std::nullopt, "a"}.holds()));
    EXPECT_FALSE((SkipProof{"a", "a", "b"}.holds()));
    EXPECT_FALSE((SkipProof{std::nullopt, std::nullopt, std::nullopt}.holds()));
    EXPECT_FALSE((SkipProof{"a", std::nullopt, std::nullopt}.holds()));
}

TEST(SkipProof, ReadsTheSourceOnceForEveryCandidate) {
    Card card;
    const std::string bytes = footage(300'000, 2);
    const ScanFile file = card.file("A001.mov", bytes);
    card.destRoot.write("Day 1/A001.mov", bytes);
    card.destRoot.write("Day 1/A001 2.mov", footage(300'000, 3));

    SkipProofRun run = card.proofRun(ChecksumKind::md5);
    run.takeIdentity = true;
    int provingReports = 0;
    run.reportProving = [&](const std::string& rel, std::int64_t size) {
        EXPECT_EQ(rel, "A001.mov");
        EXPECT_EQ(size, 300'000);
        ++provingReports;
    };
    SourceProof proof;
    std::optional<SourceIdentity> identity;
    const SkipProof first = CopyEngine::skipProof("Day 1/A001 2.mov", file, run, proof, identity);
    EXPECT_FALSE(first.holds());
    EXPECT_EQ(first.source, digestOf(ChecksumKind::xxh128, bytes));
    EXPECT_EQ(first.companion, digestOf(ChecksumKind::md5, bytes));
    EXPECT_EQ(identity, SourceIdentity::read(file.src()));
    ASSERT_TRUE(identity.has_value());

    // The source is gone now: the second candidate is proven from the digests already taken.
    fs::remove(file.src());
    const SkipProof second = CopyEngine::skipProof("Day 1/A001.mov", file, run, proof, identity);
    EXPECT_TRUE(second.holds());
    EXPECT_EQ(second.companion, first.companion);
    EXPECT_EQ(provingReports, 1);
    EXPECT_EQ(card.destination.readBacks, 2);
}

TEST(SkipProof, UnreadableSourceNeverProvesAndIsNotReadAgain) {
    Card card;
    ScanFile file = card.file("A002.mov", "x");
    fs::remove(file.src());
    card.destRoot.write("A002.mov", "x");
    card.destRoot.write("A002 2.mov", "x");
    const SkipProofRun run = card.proofRun();
    SourceProof proof;
    std::optional<SourceIdentity> identity;
    EXPECT_FALSE(CopyEngine::skipProof("A002.mov", file, run, proof, identity).holds());
    const int readBacksAfterFirst = card.destination.readBacks;
    // Even with the file back, this run keeps it unreadable and reads nothing more.
    card.source.write("A002.mov", "x");
    EXPECT_EQ(CopyEngine::skipProof("A002 2.mov", file, run, proof, identity), SkipProof{});
    EXPECT_EQ(card.destination.readBacks, readBacksAfterFirst);
    EXPECT_FALSE(identity.has_value()) << "identities are taken only for a run consuming its source";
}

TEST(SkipProof, EmptyFilesProveEachOther) {
    Card card;
    const ScanFile file = card.file("EMPTY.wav", "");
    card.destRoot.write("EMPTY.wav", "");
    SourceProof proof;
    std::optional<SourceIdentity> identity;
    EXPECT_TRUE(CopyEngine::skipProof("EMPTY.wav", file, card.proofRun(), proof, identity).holds());
}

TEST(AcceptPresent, RecordsWhatEachModeAsks) {
    for (CopyMode mode : {CopyMode::verified, CopyMode::source, CopyMode::pro}) {
        SCOPED_TRACE(mode.rawValue());
        Card card;
        Lists lists;
        const ScanFile file = card.file("CLIP/A003.mov", "abc");
        const SkipProof proof{"d1", "m1", "d1"};
        CopyEngine::acceptPresent("Day 1/CLIP/A003.MOV", proof, file, std::nullopt, lists.run(mode, card.destination));

        EXPECT_EQ(lists.skipped, std::vector<std::string>{"CLIP/A003.mov"});
        EXPECT_EQ(lists.skippedDest, std::vector<std::string>{"Day 1/CLIP/A003.MOV"});
        EXPECT_EQ(lists.provenBytes, 3);
        EXPECT_EQ(lists.reports, std::vector<std::string>{"CLIP/A003.mov"});
        EXPECT_EQ(lists.landed.landed(), std::set<std::string>{"Day 1/CLIP"});
        EXPECT_TRUE(lists.consumed.empty());
        EXPECT_TRUE(fs::exists(file.src()));
        if (mode.hashes()) {
            EXPECT_EQ(lists.present, (std::vector<PresentEntry>{{"CLIP/A003.MOV", 3, file.mtimeMs, "d1", std::nullopt,
                                                                  file.src(), "CLIP/A003.mov", std::nullopt}}));
        } else {
            EXPECT_TRUE(lists.present.empty());
        }
    }
}

TEST(AcceptPresent, SameVolumeMoveRemovesTheOriginalAtOnce) {
    Card card;
    Lists lists;
    const ScanFile file = card.file("A004.mov", "abc");
    PresentRun run = lists.run(CopyMode::source, card.destination);
    run.sameVolumeMoveActive = true;
    run.legacyListKept = true;
    CopyEngine::acceptPresent("Day 1/A004.mov", {"d", "m", "d"}, file, std::nullopt, run);
    EXPECT_FALSE(fs::exists(file.src()));
    EXPECT_EQ(lists.consumed, std::vector<std::string>{"A004.mov"});
    ASSERT_EQ(lists.present.size(), 1u);
    EXPECT_EQ(lists.present[0].legacyHash, std::optional<std::string>("m"));
}

TEST(AcceptPresent, OriginalThatCannotBeRemovedStaysWithAWarning) {
    Card card;
    Lists lists;
    // An empty folder has taken the file's place: removing a file must not remove it.
    fs::create_directory(card.source / "A005.mov");
    const ScanFile file{CopyEngine::sourceRoot(card.source.path().string()), "A005.mov", 3, 0};
    PresentRun run = lists.run(CopyMode::pro, card.destination);
    run.sameVolumeMoveActive = true;
    CopyEngine::acceptPresent("Day 1/A005.mov", {"d", std::nullopt, "d"}, file, std::nullopt, run);
    EXPECT_TRUE(lists.consumed.empty());
    EXPECT_TRUE(fs::is_directory(card.source / "A005.mov"));
    EXPECT_EQ(lists.skipped, std::vector<std::string>{"A005.mov"});
    const auto warnings = lists.ledger.snapshot().warnings;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].english().starts_with(
        "This file was already at the destination and proven identical, but the original could not be removed, so "
        "the source still holds it: A005.mov ("))
        << warnings[0].english();
}

TEST(LandedFolders, FlushesAFolderWhenTheRunMovesOnAndReportsFailuresOnce) {
    TempDir root;
    CountingDestination destination(root.path());
    destination.unflushable = {"A"};
    LandedFolders landed;
    for (const char* rel : {"A/1", "A/2", "B/1", "A/3", "top", "B/2"}) landed.note(rel, destination);
    EXPECT_EQ(destination.flushed, (std::vector<std::string>{"A", "B", "A", ""}));
    EXPECT_EQ(landed.failedInOrder(), std::vector<std::string>{"A"});
    EXPECT_EQ(landed.landed(), (std::set<std::string>{"A", "B", ""}));
    EXPECT_EQ(landed.finish(destination), std::vector<std::string>{"A"});
}

TEST(PresentPasses, ChecksumAndLegacyEntriesAfterTheRunsOwn) {
    const std::vector<ChecksumEntry> run = {{"CLIP/B.mov", "h-b", 2, 20}};
    const std::vector<PresentEntry> present = {
        {"CLIP/A.mov", 1, 10, "h-a", "m-a", "/s/A.mov", "A.mov", std::nullopt},
        {"clip/b.MOV", 2, 20, "h-b2", "m-b2", "/s/B.mov", "B.mov", std::nullopt},  // same name as a written file
        {"CLIP/C.mov", 3, 30, "h-c", std::nullopt, "/s/C.mov", "C.mov", std::nullopt},
    };
    EXPECT_EQ(CopyEngine::withPresentChecksums(run, present),
              (std::vector<ChecksumEntry>{{"CLIP/B.mov", "h-b", 2, 20}, {"CLIP/A.mov", "h-a", 1, 10},
                                          {"CLIP/C.mov", "h-c", 3, 30}}));
    EXPECT_EQ(CopyEngine::withPresentLegacy({}, present),
              (std::vector<ChecksumEntry>{{"CLIP/A.mov", "m-a", 1, 10}, {"clip/b.MOV", "m-b2", 2, 20}}));
}

TEST(PresentPasses, ProvenFilesForTheMovesCleanUp) {
    TempDir source;
    const std::string same = footage(5000, 1);
    const std::string before = footage(5000, 2);
    const fs::path stable = source.write("S.mov", same);
    const fs::path changed = source.write("U.mov", footage(5000, 3));  // the card now gives other bytes
    const auto h = [](const std::string& b) { return digestOf(ChecksumKind::xxh128, b); };
    const std::vector<PresentEntry> present = {
        {"S.mov", 5000, 0, h(same), std::nullopt, stable.string(), "S.mov", SourceIdentity::read(stable.string())},
        {"U.mov", 5000, 0, h(before), std::nullopt, changed.string(), "U.mov", std::nullopt},
        {"W.mov", 5000, 0, h(same), std::nullopt, (source / "W.mov").string(), "W.mov", std::nullopt},
        {"G.mov", 5000, 0, h(same), std::nullopt, (source / "gone.mov").string(), "G.mov", std::nullopt},
    };
    const std::vector<std::string> placed = {"w.MOV"};

    const struct Case {
        const char* name;
        CopyMode mode;
        bool consume, doubleReadback;
        std::vector<std::string> proven;
        std::size_t warnings, unstable;
    } cases[] = {
        {"fast proves nothing", CopyMode::verified, true, true, {}, 0, 0},
        {"source proves nothing", CopyMode::source, true, true, {}, 0, 0},
        {"pro without consuming", CopyMode::pro, false, true, {"S.mov", "U.mov", "G.mov"}, 0, 0},
        {"pro consuming, one read", CopyMode::pro, true, false, {"S.mov", "U.mov", "G.mov"}, 1, 0},
        {"pro consuming, second read", CopyMode::pro, true, true, {"S.mov"}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyLedger ledger;
        const PresentProofRun run{c.mode, c.consume, c.doubleReadback, HashAlgorithm::xxh128, 8 * MiB,
                                  [] { return false; }, &ledger};
        const auto out = CopyEngine::provenPresentFiles(present, placed, run);
        EXPECT_FALSE(out.canceled);
        std::vector<std::string> rels;
        for (const auto& p : out.proven) rels.push_back(p.rel);
        EXPECT_EQ(rels, c.proven);
        const auto snapshot = ledger.snapshot();
        EXPECT_EQ(snapshot.warnings.size(), c.warnings);
        EXPECT_EQ(snapshot.unstable.size(), c.unstable);
        if (c.unstable) {
            EXPECT_EQ(snapshot.unstable[0].reason, "the card returned DIFFERENT bytes on a second read");
            EXPECT_EQ(ledger.stabilityUnprovenRels(), (std::vector<std::string>{"U.mov", "G.mov"}));
        }
        if (c.consume && c.mode == CopyMode::pro) {
            // W.mov's name was written by the run, so its proof no longer holds.
            const auto named = std::count_if(snapshot.warnings.begin(), snapshot.warnings.end(), [](const auto& w) {
                return w.english().starts_with("Move did not remove this original") && w.english().ends_with("W.mov");
            });
            EXPECT_EQ(named, 1);
        }
    }
    CopyLedger ledger;
    const auto canceled = CopyEngine::provenPresentFiles(
        present, {}, {CopyMode::pro, true, true, HashAlgorithm::xxh128, 8 * MiB, [] { return true; }, &ledger});
    EXPECT_TRUE(canceled.canceled);
    EXPECT_TRUE(canceled.proven.empty());
}

TEST(SourceHashList, TakenOnlyWhenEveryConditionHolds) {
    TempDir root;
    CountingDestination local(root.path());
    CountingDestination bucket(root.path());
    bucket.reuses = false;
    EXPECT_TRUE(CopyEngine::reusesSourceHashList(CopyMode::pro, true, false, false, local));
    EXPECT_FALSE(CopyEngine::reusesSourceHashList(CopyMode::source, true, false, false, local));
    EXPECT_FALSE(CopyEngine::reusesSourceHashList(CopyMode::verified, true, false, false, local));
    EXPECT_FALSE(CopyEngine::reusesSourceHashList(CopyMode::pro, false, false, false, local));
    EXPECT_FALSE(CopyEngine::reusesSourceHashList(CopyMode::pro, true, true, false, local)) << "legacy list";
    EXPECT_FALSE(CopyEngine::reusesSourceHashList(CopyMode::pro, true, false, true, local)) << "rename";
    EXPECT_FALSE(CopyEngine::reusesSourceHashList(CopyMode::pro, true, false, false, bucket)) << "object store";
}

TEST(SourceHashList, EntriesOfTheRunsAlgorithmInTheSameWholeSecond) {
    TempDir card;
    const std::vector<ChecksumEntry> entries = {{"CLIP/A.mov", "00000000000000aa", 10, 12'300},
                                                {"CLIP/B.mov", "00000000000000bb", 20, 12'900}};
    const auto body = marlox::Manifest::makeMHLBody(HashAlgorithm::xxh64, entries, Moment(), Moment());
    ASSERT_TRUE(body.has_value());
    card.write("CARD.mhl", body->text);

    EXPECT_TRUE(CopyEngine::loadSourceHashTable(card.path(), HashAlgorithm::xxh128).empty());
    const auto table = CopyEngine::loadSourceHashTable(card.path(), HashAlgorithm::xxh64);
    ASSERT_EQ(table.size(), 2u);
    const struct Case {
        ScanFile file;
        std::optional<std::string> digest;
    } cases[] = {
        {{nullptr, "CLIP/A.mov", 10, 12'900}, "00000000000000aa"},
        {{nullptr, "CLIP/B.mov", 20, 13'100}, std::nullopt},
        {{nullptr, "CLIP/A.mov", 11, 12'300}, std::nullopt},
        {{nullptr, "clip/A.mov", 10, 12'300}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyEngine::listedDigest(table, c.file), c.digest) << c.file.rel << " " << c.file.mtimeMs;
    EXPECT_TRUE(CopyEngine::loadSourceHashTable(card / "missing", HashAlgorithm::xxh64).empty());
}
