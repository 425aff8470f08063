// Demo mode's scripted copies, run on the test's thread with no sleeps: the plan each pair gets,
// the progress it reports, where it holds or fails, and the outcome it makes up.
#include "model/ScriptedCopyRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "model/DemoVolumes.h"

namespace marlox::zidodev {
namespace {

using Directive = DemoTransferScript::Directive;
using Disposition = TransferOutcome::Disposition;

struct CopyRun {
    TransferOutcome outcome{Disposition::canceled};
    std::vector<CopyProgress> progress;
    int pollsAfterLastProgress = 0;
};

// One runner over a private tracker and script, without pauses.
struct Bench {
    DemoRunTracker tracker;
    DemoTransferScript script;
    ScriptedCopyRunner runner = [this] {
        ScriptedCopyRunner r = ScriptedCopyRunner::demo();
        r.pace = {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        r.tracker = &tracker;
        r.script = &script;
        return r;
    }();

    // `cancelAfter`: the run is cancelled once it has asked that many times after its last
    // progress report (a hold); none: never.
    CopyRun run(const std::string& card, const std::string& drive, std::optional<int> cancelAfter = std::nullopt,
            TransferOptions options = {}, bool cancelAtOnce = false) {
        CopyRun r;
        const auto shouldCancel = [&] {
            if (cancelAtOnce) return true;
            ++r.pollsAfterLastProgress;
            return cancelAfter && r.pollsAfterLastProgress > *cancelAfter;
        };
        r.outcome = runner.run(DemoData::volumePath(card), drive, card, options, std::nullopt, nullptr, shouldCancel,
                               [&](const CopyProgress& p) {
                                   r.progress.push_back(p);
                                   r.pollsAfterLastProgress = 0;
                               });
        return r;
    }
};

std::int64_t copySteps(const CopyRun& r) {
    return std::count_if(r.progress.begin(), r.progress.end(),
                         [](const CopyProgress& p) { return p.phase == TransferPhase::copy; });
}
std::int64_t verifySteps(const CopyRun& r) { return static_cast<std::int64_t>(r.progress.size()) - copySteps(r); }

const std::string nas = DemoData::volumePath("Studio NAS");
const std::string usb = DemoData::volumePath("FIELD USB");
const std::string t7 = DemoData::volumePath("Samsung T7");

TEST(ScriptedCopyRunner, TheShareFailsEachCardsFirstCopyAndItsRetryResumes) {
    Bench bench;
    const CopyRun first = bench.run("SONY A7S III", nas);
    ASSERT_EQ(first.outcome.disposition, Disposition::failed);
    const CopyProgress& last = first.progress.back();
    EXPECT_EQ(last.errors, 1);
    EXPECT_EQ(last.currentFile, "");
    const double reached = static_cast<double>(copySteps(first)) / 44;
    EXPECT_GE(reached, 0.55);
    EXPECT_LT(reached, 0.75 + 1.0 / 44);
    ASSERT_EQ(first.outcome.failedRels.size(), 1u);
    const std::int64_t n = last.copiedFiles;
    EXPECT_EQ(first.outcome.failedRels[0], fmt::format("DCIM/{:03d}MRLOX/clip_{}.mp4", n, n));
    EXPECT_EQ(first.outcome.errorMessage(), first.outcome.failedRels[0] + ": read error on Studio NAS");
    EXPECT_EQ(first.outcome.durationMs, 4200);

    const CopyRun retry = bench.run("SONY A7S III", nas);
    ASSERT_EQ(retry.outcome.disposition, Disposition::done);
    EXPECT_EQ(copySteps(retry), 12);
    EXPECT_EQ(verifySteps(retry), 16);
    EXPECT_GE(retry.outcome.skipped, 34);
    EXPECT_LE(retry.outcome.skipped, 93);
    EXPECT_EQ(retry.outcome.skippedRels.size(), 8u);
    EXPECT_EQ(retry.outcome.renamed, 0);

    // Another card fails once again; a folder below the share is an ordinary drive.
    EXPECT_EQ(bench.run("CANON CFEXPRESS", nas).outcome.disposition, Disposition::failed);
    const CopyRun below = bench.run("CANON CFEXPRESS", nas + "/Day 1");
    EXPECT_EQ(below.outcome.disposition, Disposition::done);
    EXPECT_EQ(copySteps(below), 44);
}

TEST(ScriptedCopyRunner, TheUsbStickFinishesWithTwoWarnings) {
    Bench bench;
    const CopyRun run = bench.run("CANON CFEXPRESS", usb);
    ASSERT_EQ(run.outcome.disposition, Disposition::done);
    ASSERT_EQ(run.outcome.warningTexts.size(), 2u);
    EXPECT_EQ(run.outcome.warningTexts[0].english(), "0-byte file: DCIM/101MRLOX/clip_empty.mp4");
    EXPECT_EQ(run.outcome.skipped, 3);
    EXPECT_EQ(run.outcome.renamed, 2);
    EXPECT_EQ(run.outcome.copiedBytes, run.outcome.totalBytes);
    EXPECT_EQ(run.outcome.durationMs, 5000);
}

TEST(ScriptedCopyRunner, DirectivesSteerTheirPairAndFoldersBelowItsDrive) {
    struct Case {
        const char* name;
        std::vector<DemoTransferScript::Entry> script;
        std::string drive;
        Disposition disposition;
        std::int64_t copySteps, verifySteps;
        std::size_t warnings;
    };
    const std::vector<Case> cases = {
        {"quick beats the failing share", {{"SONY A7S III", nas, Directive::quick()}}, nas, Disposition::done, 6, 4, 0},
        {"quick beats the warning stick", {{"SONY A7S III", usb, Directive::quick()}}, usb, Disposition::done, 6, 4, 0},
        {"the later of two decides",
         {{"SONY A7S III", t7, Directive::fail(0.5)}, {"SONY A7S III", t7, Directive::quick()}},
         t7, Disposition::done, 6, 4, 0},
        {"a folder below the drive", {{"SONY A7S III", usb, Directive::quick()}}, usb + "/Day 1", Disposition::done, 6, 4, 0},
        {"not a drive whose name begins alike", {{"SONY A7S III", usb, Directive::quick()}}, usb + " 2", Disposition::done,
         44, 16, 0},
        {"another card", {{"CANON CFEXPRESS", t7, Directive::quick()}}, t7, Disposition::done, 44, 16, 0},
        {"a directed failure", {{"SONY A7S III", t7, Directive::fail(0.4)}}, t7, Disposition::failed, 18, 0, 0},
        {"a hold beyond the end", {{"SONY A7S III", t7, Directive::hold(TransferPhase::copy, 1.5)}}, t7,
         Disposition::done, 44, 16, 0},
    };
    for (const auto& c : cases) {
        Bench bench;
        for (const auto& entry : c.script) bench.script.append(entry);
        const CopyRun run = bench.run("SONY A7S III", c.drive);
        EXPECT_EQ(run.outcome.disposition, c.disposition) << c.name;
        // A failure reports its failing step instead of that step's progress.
        EXPECT_EQ(copySteps(run), c.copySteps) << c.name;
        EXPECT_EQ(verifySteps(run), c.verifySteps) << c.name;
        EXPECT_EQ(run.outcome.warningTexts.size(), c.warnings) << c.name;
    }
    Bench bench;
    bench.script.append({"SONY A7S III", nas, Directive::quick()});
    bench.run("SONY A7S III", nas);
    EXPECT_EQ(bench.tracker.nextRun("SONY A7S III\u2192" + nas), 2) << "a directed run still counts";
}

TEST(ScriptedCopyRunner, AHeldRunWaitsUntilCancelled) {
    Bench bench;
    bench.script.append({"SONY A7S III", t7, Directive::hold(TransferPhase::copy, 0.5)});
    const CopyRun copy = bench.run("SONY A7S III", t7, /*cancelAfter=*/5);
    ASSERT_EQ(copy.outcome.disposition, Disposition::canceled);
    ASSERT_EQ(copy.progress.size(), 22u) << "held at step 22 of 44";
    EXPECT_EQ(copy.pollsAfterLastProgress, 6);
    const std::int64_t F = copy.outcome.totalFiles, T = copy.outcome.totalBytes;
    EXPECT_EQ(copy.outcome.copiedFiles, 22 * F / 44);
    EXPECT_EQ(copy.outcome.copiedBytes, static_cast<std::int64_t>(0.5 * static_cast<double>(T)));

    Bench verifying;
    verifying.script.append({"SONY A7S III", t7, Directive::hold(TransferPhase::verify, 1.0)});
    const CopyRun verify = verifying.run("SONY A7S III", t7, /*cancelAfter=*/5);
    ASSERT_EQ(verify.outcome.disposition, Disposition::canceled);
    EXPECT_EQ(verifySteps(verify), 16);
    EXPECT_EQ(verify.progress.back().copiedBytes, verify.progress.back().totalBytes);
    EXPECT_EQ(verify.outcome.copiedBytes, T);
    EXPECT_EQ(verify.outcome.copiedFiles, F);

    const CopyRun early = Bench().run("SONY A7S III", t7, std::nullopt, {}, /*cancelAtOnce=*/true);
    EXPECT_EQ(early.outcome.disposition, Disposition::canceled);
    EXPECT_TRUE(early.progress.empty());
    EXPECT_EQ(early.outcome.copiedFiles, F / 44);
    EXPECT_EQ(early.outcome.copiedBytes, 0);
}

TEST(ScriptedCopyRunner, NumbersComeFromTheNamesAndTheChecksumFromTheMode) {
    for (const std::string card : {"SONY A7S III", "CANON CFEXPRESS", "A", "RED KOMODO"}) {
        for (const std::string& drive : {t7, usb, std::string("/srv/x")}) {
            Bench bench;
            const CopyRun run = bench.run(card, drive + "-plain");
            const auto& p = run.progress.front();
            EXPECT_GE(p.totalFiles, 40);
            EXPECT_LE(p.totalFiles, 99);
            EXPECT_GE(p.currentFileBytes, 6'291'456);
            EXPECT_LE(p.currentFileBytes, 10'291'455);
            EXPECT_EQ(p.totalBytes, p.totalFiles * p.currentFileBytes);
            EXPECT_EQ(Bench().run(card, drive + "-plain").outcome.totalBytes, run.outcome.totalBytes) << "stable";
        }
    }
    TransferOptions pro;
    pro.mode = CopyMode::pro;
    pro.algo = HashAlgorithm::xxh64;
    EXPECT_EQ(Bench().run("A", t7, std::nullopt, pro).outcome.checksumAlgo, "xxh64");
    EXPECT_EQ(Bench().run("A", t7).outcome.checksumAlgo, std::nullopt) << "verified computes no hashes";
}

}  // namespace
}  // namespace marlox::zidodev
