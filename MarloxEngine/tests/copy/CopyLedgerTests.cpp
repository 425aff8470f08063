#include "copy/CopyLedger.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "destinations/DestinationFS.h"

using marlox::ChecksumEntry;
using marlox::CopyError;
using marlox::CopyLedger;
using marlox::EngineText;
using marlox::SimpleDestError;
using marlox::CopyEngine::SourceIdentity;

namespace {

EngineText said(const std::string& wording) { return EngineText::verbatim(wording); }

ChecksumEntry entry(const std::string& rel) { return {rel, "00ff", 1, 2}; }

std::vector<std::string> rels(const std::vector<ChecksumEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.rel);
    return out;
}

}  // namespace

TEST(CopyLedger, StartsEmpty) {
    const CopyLedger ledger;
    const auto snap = ledger.snapshot();
    EXPECT_EQ(snap.errors, 0);
    EXPECT_TRUE(snap.errorList.empty());
    EXPECT_TRUE(snap.failedFiles.empty());
    EXPECT_TRUE(snap.warnings.empty());
    EXPECT_TRUE(snap.unstable.empty());
    EXPECT_EQ(ledger.errorCount(), 0);
    EXPECT_EQ(ledger.verifiedByteCount(), 0);
    EXPECT_TRUE(ledger.orderedChecksums().empty());
    EXPECT_TRUE(ledger.orderedContentProven().empty());
    EXPECT_TRUE(ledger.verifiedOrderSet().empty());
}

TEST(CopyLedger, FailuresCountFilesOnlyWhenTheyHaveOne) {
    CopyLedger ledger;
    ledger.record(CopyError(".", said("not enough space"), "preflight"));
    EXPECT_EQ(ledger.errorCount(), 1);
    EXPECT_TRUE(ledger.snapshot().failedFiles.empty());

    // The same file failing at copy time and again later counts and lists twice.
    ledger.fail("A/1.mov", said("write failed"), "copy");
    ledger.fail("A/1.mov", said("read-back differs"), "verify");
    const auto snap = ledger.snapshot();
    EXPECT_EQ(snap.errors, 3);
    EXPECT_EQ(snap.failedFiles, (std::vector<std::string>{"A/1.mov", "A/1.mov"}));
    ASSERT_EQ(snap.errorList.size(), 3u);
    EXPECT_EQ(snap.errorList[0].phase, "preflight");
    EXPECT_EQ(snap.errorList[1], CopyError("A/1.mov", said("write failed"), "copy"));
    EXPECT_EQ(snap.errorList[2].phase, "verify");
}

TEST(CopyLedger, FailErrorTakesTheErrorsOwnTextElseItsDescription) {
    CopyLedger ledger;
    ledger.failError("a.mov", SimpleDestError(said("the destination refused a.mov")), "copy");
    ledger.failError("b.mov", std::runtime_error("No space left on device"), "copy");
    const auto snap = ledger.snapshot();
    ASSERT_EQ(snap.errorList.size(), 2u);
    EXPECT_EQ(snap.errorList[0].message(), "the destination refused a.mov");
    EXPECT_EQ(snap.errorList[1].message(), "No space left on device");
    EXPECT_EQ(snap.failedFiles, (std::vector<std::string>{"a.mov", "b.mov"}));
}

TEST(CopyLedger, KeepsWarningsAndUnstableSourcesInOrder) {
    CopyLedger ledger;
    ledger.warn(said("first"));
    ledger.markUnstable("A/2.mov", "second read differs");
    ledger.warn(said("second"));
    ledger.markStabilityUnproven("A/3.mov");
    ledger.markStabilityUnproven("A/1.mov");
    const auto snap = ledger.snapshot();
    EXPECT_EQ(marlox::english(snap.warnings), (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(snap.unstable.size(), 1u);
    EXPECT_EQ(snap.unstable[0].rel, "A/2.mov");
    EXPECT_EQ(snap.unstable[0].reason, "second read differs");
    EXPECT_EQ(snap.errors, 0);
    EXPECT_EQ(ledger.stabilityUnprovenRels(), (std::vector<std::string>{"A/3.mov", "A/1.mov"}));
}

TEST(CopyLedger, SortedReadsFollowOrderNotFinishing) {
    CopyLedger ledger;
    ledger.addChecksum(5, entry("five"));
    ledger.addChecksum(3, entry("three"));
    ledger.addChecksum(3, entry("three again"));  // equal orders keep their recording order
    ledger.addLegacy(9, entry("nine"));
    ledger.addLegacy(0, entry("zero"));
    EXPECT_EQ(rels(ledger.orderedChecksums()), (std::vector<std::string>{"three", "three again", "five"}));
    EXPECT_EQ(rels(ledger.orderedLegacy()), (std::vector<std::string>{"zero", "nine"}));

    // Sorting works on a copy: a later entry still sorts among the earlier ones.
    ledger.addChecksum(4, entry("four"));
    EXPECT_EQ(rels(ledger.orderedChecksums()), (std::vector<std::string>{"three", "three again", "four", "five"}));

    const SourceIdentity id{1, 2, 3, 4};
    ledger.addContentProven(7, "b", "/card/b", std::nullopt);
    ledger.addContentProven(2, "a", "/card/a", id);
    const auto proven = ledger.orderedContentProven();
    ASSERT_EQ(proven.size(), 2u);
    EXPECT_EQ(proven[0], (CopyLedger::ContentProven{"a", "/card/a", id}));
    EXPECT_EQ(proven[1], (CopyLedger::ContentProven{"b", "/card/b", std::nullopt}));
}

// The entries share one text buffer: every path and digest comes back whole, byte for byte,
// with its own size and time, also when neighbours share a leaf name or hold no digest.
TEST(CopyLedger, EntriesComeBackWholeAndTakingLeavesNone) {
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += "folder" + std::to_string(i) + "/";
    const std::vector<std::pair<std::int64_t, ChecksumEntry>> added = {
        {4, {"B/clip.mov", "b2", 20, 21}},
        {1, {"A/clip.mov", "a1a1a1a1a1a1a1a1a1a1", 10, 11}},
        {2, {std::string("bad\xff\xfe name.mov"), "", 0, 0}},
        {3, {deep + "clip.mov", "c3", 30, 31}},
        {0, {"", "z", 1, 2}},
    };
    CopyLedger ledger;
    for (const auto& [order, e] : added) ledger.addChecksum(order, e);
    const std::vector<std::size_t> byOrder = {4, 1, 2, 3, 0};
    for (const auto& read : {ledger.orderedChecksums(), ledger.takeOrderedChecksums()}) {
        ASSERT_EQ(read.size(), added.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            const ChecksumEntry& want = added[byOrder[i]].second;
            EXPECT_EQ(read[i].rel, want.rel) << i;
            EXPECT_EQ(read[i].hash, want.hash) << i;
            EXPECT_EQ(read[i].size, want.size) << i;
            EXPECT_EQ(read[i].mtimeMs, want.mtimeMs) << i;
        }
    }
    EXPECT_TRUE(ledger.orderedChecksums().empty());
    EXPECT_TRUE(ledger.takeOrderedChecksums().empty());
}

// A run that removes no originals keeps no proofs for a removal: two paths less per file.
TEST(CopyLedger, ProvenFilesAreKeptOnlyWhileARemovalMayFollow) {
    CopyLedger ledger;
    ledger.addContentProven(1, "a", "/card/a", std::nullopt);
    ledger.keepContentProven(false);
    ledger.addContentProven(2, "b", "/card/b", std::nullopt);
    EXPECT_TRUE(ledger.orderedContentProven().empty());
    ledger.keepContentProven(true);
    ledger.addContentProven(3, "c", "/card/c", std::nullopt);
    EXPECT_EQ(ledger.orderedContentProven(), (std::vector<CopyLedger::ContentProven>{{"c", "/card/c", std::nullopt}}));
}

TEST(CopyLedger, VerifiedBytesAndOrdersAccumulate) {
    CopyLedger ledger;
    ledger.addVerifiedBytes(5'000'000'000);
    ledger.addVerifiedBytes(7);
    ledger.markVerified(4);
    ledger.markVerified(1);
    ledger.markVerified(4);
    EXPECT_EQ(ledger.verifiedByteCount(), 5'000'000'007);
    EXPECT_EQ(ledger.verifiedOrderSet(), (std::set<std::int64_t>{1, 4}));
}

// The run's thread and the verifier's queue write at once while the run reads; every read is
// whole and nothing is lost.
TEST(CopyLedger, ConcurrentWritersAndReadersSeeWholePrefixes) {
    constexpr int kPerWriter = 2000;
    CopyLedger ledger;
    std::atomic<bool> writing{true};

    std::thread verifier([&] {
        for (int i = 0; i < kPerWriter; ++i) {
            ledger.warn(said("v" + std::to_string(i)));
            ledger.fail("v" + std::to_string(i), said("differs"), "verify");
            ledger.addChecksum(2 * i + 1, entry("odd"));
            ledger.addVerifiedBytes(1);
        }
    });
    std::thread run([&] {
        for (int i = 0; i < kPerWriter; ++i) {
            ledger.fail("r" + std::to_string(i), said("write failed"), "copy");
            ledger.addChecksum(2 * i, entry("even"));
        }
    });
    std::thread reader([&] {
        while (writing.load()) {
            const auto snap = ledger.snapshot();
            // Within one snapshot the count and the lists agree.
            ASSERT_EQ(snap.errors, static_cast<std::int64_t>(snap.errorList.size()));
            ASSERT_EQ(snap.failedFiles.size(), snap.errorList.size());
            // The verifier's warnings so far, whole and in order.
            for (std::size_t i = 0; i < snap.warnings.size(); ++i)
                ASSERT_EQ(snap.warnings[i].english(), "v" + std::to_string(i));
        }
    });
    verifier.join();
    run.join();
    writing = false;
    reader.join();

    const auto snap = ledger.snapshot();
    EXPECT_EQ(snap.errors, 2 * kPerWriter);
    EXPECT_EQ(snap.warnings.size(), static_cast<std::size_t>(kPerWriter));
    EXPECT_EQ(ledger.verifiedByteCount(), kPerWriter);
    // Each writer's own failures keep their order among the interleaving.
    int nextRun = 0, nextVerifier = 0;
    for (const auto& file : snap.failedFiles) {
        if (file[0] == 'r') EXPECT_EQ(file, "r" + std::to_string(nextRun++));
        else EXPECT_EQ(file, "v" + std::to_string(nextVerifier++));
    }
    EXPECT_EQ(nextRun, kPerWriter);
    EXPECT_EQ(nextVerifier, kPerWriter);
    const auto sorted = ledger.orderedChecksums();
    ASSERT_EQ(sorted.size(), static_cast<std::size_t>(2 * kPerWriter));
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].rel, i % 2 ? "odd" : "even");
}
