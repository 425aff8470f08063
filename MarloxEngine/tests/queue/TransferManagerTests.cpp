#include "queue/TransferManager.h"

#include <gtest/gtest.h>

#include <thread>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include "ManualExecutor.h"
#include "QueueTestSupport.h"
#include "TempDir.h"
#include "text/Bidi.h"

using namespace marlox;
using marlox::test::ManualExecutor;
using marlox::test::TempDir;

using marlox::test::Disposition;
using marlox::test::Queue;
using marlox::test::outcomeOf;
using marlox::test::plainOptions;
using marlox::test::ScriptedRunner;

// MARK: Enqueueing

TEST(TransferManagerEnqueue, OneSourceToTwoDrivesSharesCounterLabelAndGroup) {
    Queue env;
    env.q().setCounter(7);
    auto a1 = env.pair("A", "one");
    auto a2 = env.pair("A", "two");
    a2.source.label = "ignored, the first pair decides";
    auto b1 = env.pair("B", "one");
    TransferOptions options = plainOptions();
    options.folderFormat = "{Counter}_{Source Name}";
    // Interleaved: B's path first appears after A's.
    env.q().add({a1, b1, a2}, options);

    ASSERT_EQ(env.q().transfers().size(), 3u);
    const auto& ta1 = env.at(0);
    const auto& ta2 = env.at(1);
    const auto& tb1 = env.at(2);
    EXPECT_EQ(ta1.destRoot, a1.destRoot);
    EXPECT_EQ(ta2.destRoot, a2.destRoot);
    EXPECT_EQ(tb1.source.name, "B");
    EXPECT_EQ(ta1.destName, ta2.destName);
    EXPECT_NE(ta1.destName, tb1.destName);
    EXPECT_EQ(env.q().counter(), 9);
    EXPECT_EQ(env.q().organizeSpec(ta1.id)->context.counter, 7);
    EXPECT_EQ(env.q().organizeSpec(ta2.id)->context.counter, 7);
    EXPECT_EQ(env.q().organizeSpec(tb1.id)->context.counter, 8);
    EXPECT_EQ(env.q().organizeSpec(ta2.id)->context.label, "A");
    EXPECT_EQ(ta1.destPath, (std::filesystem::path(a1.destRoot) / ta1.destName).string());
    EXPECT_EQ(ta1.warningTexts, ta2.warningTexts);

    auto group = env.q().zidodevGroup(ta1.id);
    ASSERT_TRUE(group);
    EXPECT_EQ(group, env.q().zidodevGroup(ta2.id));
    ASSERT_EQ(group->destinations.size(), 2u);
    EXPECT_EQ(group->destinations[0].transferId, ta1.id);
    EXPECT_EQ(group->destinations[1].path, ta2.destPath);
    EXPECT_FALSE(env.q().zidodevGroup(tb1.id));

    EXPECT_EQ(env.eventNames(), (std::vector<std::string>{"transfer-added", "transfer-added", "transfer-added"}));
    EXPECT_EQ(env.events[0].payload.status, "queued");
    EXPECT_EQ(env.events[0].payload.transferId, ta1.id);
    EXPECT_EQ(env.events[0].payload.verificationMode, "verified");
    EXPECT_FALSE(env.events[0].payload.presetName);
    EXPECT_TRUE(env.transitions.empty());
    EXPECT_TRUE(env.q().isScheduling());
}

TEST(TransferManagerEnqueue, EmptyAddStillWakesTheSchedulerButFiresNoIdle) {
    Queue env;
    env.q().add({}, plainOptions());
    EXPECT_TRUE(env.q().isScheduling());
    EXPECT_TRUE(env.q().isPumping());
    env.settle();
    EXPECT_FALSE(env.q().isScheduling());
    EXPECT_FALSE(env.q().isPumping());
    EXPECT_TRUE(env.events.empty());
}

TEST(TransferManagerEnqueue, PresetsAndOverridesDecideTheRunOptions) {
    Queue env;
    Preset preset("P-1", "Daily");
    preset.folderFormat = "";
    preset.renameFormat = "{Source Name}_{File Counter}";
    preset.mode = CopyMode::pro;
    preset.modeAlgorithmPin = HashAlgorithm::sha1;
    preset.cardName = "Cam";

    struct Case {
        std::optional<CopyMode> overrideMode;
        std::optional<HashAlgorithm> overrideAlgo;
        CopyMode mode;
        HashAlgorithm algo;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, CopyMode::pro, HashAlgorithm::sha1},
        {std::nullopt, HashAlgorithm::md5, CopyMode::pro, HashAlgorithm::sha1},  // algo alone changes nothing
        {CopyMode::source, std::nullopt, CopyMode::source, HashAlgorithm::sha1},
        {CopyMode::source, HashAlgorithm::md5, CopyMode::source, HashAlgorithm::md5},
    };
    int n = 0;
    for (const Case& c : cases) {
        auto p = env.pair("C" + std::to_string(n), "d" + std::to_string(n));
        p.preset = preset;
        p.overrideMode = c.overrideMode;
        p.overrideAlgo = c.overrideAlgo;
        TransferOptions options = plainOptions();
        options.folderFormat = "{Source Name}-x";
        env.q().add({p}, options);
        const auto& t = env.at(static_cast<std::size_t>(n));
        const auto effective = env.q().effectiveOptions(t.id);
        EXPECT_EQ(effective.mode, c.mode) << n;
        EXPECT_EQ(effective.algo, c.algo) << n;
        EXPECT_EQ(effective.presetName, "Daily");
        // An empty preset folder format keeps the options' one; the rename format is the preset's.
        EXPECT_EQ(t.destName, "C" + std::to_string(n) + "-x");
        EXPECT_EQ(env.q().organizeSpec(t.id)->renameFormat, preset.renameFormat);
        EXPECT_EQ(env.q().organizeSpec(t.id)->context.label, "Cam");
        EXPECT_EQ(env.events.back().payload.presetName, "Daily");
        ++n;
    }
}

TEST(TransferManagerEnqueue, FolderNamesAreReservedAndClaimed) {
    Queue env;
    auto p = env.pair("A", "one");
    std::filesystem::create_directories(std::filesystem::path(p.destRoot) / "A");  // taken on disk
    env.q().add({p, env.pair("A", "one")}, plainOptions());
    ASSERT_EQ(env.q().transfers().size(), 2u);
    EXPECT_NE(env.at(0).destName, "A");
    EXPECT_NE(env.at(0).destName, env.at(1).destName);
    EXPECT_EQ(env.q().folderClaims().folderClaimHolder(env.at(0).destName, p.destRoot), env.at(0).id);
    EXPECT_EQ(env.q().folderClaims().folderClaimHolder(env.at(1).destName, p.destRoot), env.at(1).id);
}

TEST(TransferManagerEnqueue, PerFileFormatWritesIntoTheRootAndClaimsTheManifestName) {
    Queue env;
    auto p = env.pair("A", "one");
    TransferOptions options = plainOptions();
    options.folderFormat = "{Filename}";
    env.q().add({p}, options);
    const auto& t = env.at(0);
    EXPECT_EQ(t.destPath, p.destRoot);
    const auto spec = env.q().organizeSpec(t.id);
    ASSERT_TRUE(spec);
    EXPECT_EQ(env.q().folderClaims().folderClaimHolder(spec->manifestName, p.destRoot), t.id);
}

TEST(TransferManagerEnqueue, CascadeParentMustComeEarlierWithTheExactRoot) {
    Queue env;
    auto primary = env.pair("A", "one");
    auto secondary = env.pair("A", "two");
    secondary.cascadeParentDestRoot = primary.destRoot;
    secondary.cascadeViaName = "One";
    auto mismatched = env.pair("A", "three");
    mismatched.cascadeParentDestRoot = primary.destRoot + "/";
    auto early = env.pair("B", "one");
    early.cascadeParentDestRoot = env.path("drives/two");
    env.q().add({early, primary, secondary, mismatched, env.pair("B", "two")}, plainOptions());

    // Sources in order of first appearance: B's two transfers, then A's three.
    ASSERT_EQ(env.q().transfers().size(), 5u);
    EXPECT_FALSE(env.at(0).dependsOn);  // B→one was listed before its would-be parent
    EXPECT_EQ(env.at(3).dependsOn, env.at(2).id);
    EXPECT_EQ(env.at(3).cascadeVia, "One");
    EXPECT_FALSE(env.at(4).dependsOn);
}

TEST(TransferManagerEnqueue, CounterNeverBelowOne) {
    Queue env;
    for (std::int64_t value : {0, -5}) {
        env.q().setCounter(value);
        EXPECT_EQ(env.q().counter(), 1);
    }
    EXPECT_FALSE(env.q().postDelivery("nobody"));
    env.q().setPostDeliveryForPreview(PostDeliveryBadge::working, "x");
    EXPECT_EQ(env.q().postDelivery("x"), PostDeliveryBadge::working);
    env.q().setPostDeliveryForPreview(std::nullopt, "x");
    EXPECT_FALSE(env.q().postDelivery("x"));
}

TEST(TransferManagerEnqueue, SecondTransferOfOneSourceWithdrawsMoveConsent) {
    Queue env;
    TransferOptions options = plainOptions();
    options.crossVolumeMove = true;
    env.q().add({env.pair("A", "one")}, options);
    const auto first = env.at(0).id;
    EXPECT_TRUE(env.q().consentBox(first)->allowed());
    EXPECT_TRUE(env.q().effectiveOptions(first).crossVolumeMove);
    env.q().add({env.pair("A", "two")}, options);
    EXPECT_FALSE(env.q().consentBox(first)->allowed());
    EXPECT_FALSE(env.q().effectiveOptions(first).crossVolumeMove);
    EXPECT_FALSE(env.q().effectiveOptions("not queued").crossVolumeMove);
    EXPECT_TRUE(env.q().effectiveOptions("not queued").writeASCMHL);
}

// MARK: Scheduling

TEST(TransferManagerScheduler, StrategiesPickBatches) {
    struct Case {
        QueueStrategy strategy;
        std::vector<std::vector<std::string>> batches;
    };
    const Case cases[] = {
        {QueueStrategy::off, {{"A>one", "B>one", "A>two"}}},
        {QueueStrategy::singleSource, {{"A>one", "A>two"}, {"B>one"}}},
        {QueueStrategy::singleDestination, {{"A>one", "A>two"}, {"B>one"}}},
        {QueueStrategy::singleTransfer, {{"A>one"}, {"B>one"}, {"A>two"}}},
    };
    for (const Case& c : cases) {
        Queue env(/*gated=*/true);
        env.q().settings.strategy = c.strategy;
        // Three calls keep the list order A→one, B→one, A→two (one call would group by source).
        for (auto p : {env.pair("A", "one"), env.pair("B", "one"), env.pair("A", "two")}) env.q().add({p}, plainOptions());
        std::size_t started = 0;
        for (const auto& batch : c.batches) {
            env.executor->runUntilIdle();
            ASSERT_TRUE(env.runner->waitRunning(static_cast<int>(batch.size())));
            auto calls = env.callNames();
            std::vector<std::string> thisBatch(calls.begin() + static_cast<long>(started), calls.end());
            std::sort(thisBatch.begin(), thisBatch.end());
            auto expected = batch;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(thisBatch, expected) << c.strategy.rawValue();
            started = calls.size();
            env.runner->release(static_cast<int>(batch.size()));
            env.waitEnded(started);
        }
        env.settle();
        EXPECT_EQ(env.runner->calls().size(), 3u);
        EXPECT_EQ(env.eventNames().back(), "all-idle");
        EXPECT_FALSE(env.q().isPumping());
    }
}

TEST(TransferManagerScheduler, WorkAddedDuringABatchWaitsForTheWholeBatch) {
    Queue env(/*gated=*/true);
    env.q().settings.strategy = QueueStrategy::off;
    env.q().add({env.pair("A", "one"), env.pair("B", "two")}, plainOptions());
    env.executor->runUntilIdle();
    ASSERT_TRUE(env.runner->waitRunning(2));
    env.q().add({env.pair("C", "three")}, plainOptions());
    env.executor->runUntilIdle();
    env.runner->release(1);
    env.waitEnded(1);
    EXPECT_EQ(env.runner->calls().size(), 2u);  // C waits although a run has ended
    env.runner->release(2);
    env.settle();
    EXPECT_EQ(env.runner->calls().size(), 3u);
}

TEST(TransferManagerScheduler, RunningTransferReportsItsMilestonesAndOptions) {
    Queue env;
    env.sourceSizes[env.path("cards/A")] = 10;
    env.freeBytes[env.path("drives/one")] = 1000;
    TransferOutcome done = outcomeOf(Disposition::done, 8, 900);
    done.durationMs = 2500;
    env.runner->script(env.path("drives/one"), done);
    env.q().add({env.pair("A", "one")}, plainOptions());
    env.settle();

    const auto& t = env.at(0);
    EXPECT_EQ(t.state, TransferState::done);
    EXPECT_EQ(env.transitions,
              (std::vector<std::string>{"A>one queued>running copy>copy", "A>one running>done copy>verify"}));
    EXPECT_EQ(env.eventNames(), (std::vector<std::string>{"transfer-added", "transfer-done", "all-idle"}));
    EXPECT_EQ(env.events[1].payload.durationSec, 2.5);
    EXPECT_EQ(env.events[1].payload.bytesCopied, 900);
    EXPECT_EQ(env.finished, (std::vector<std::string>{"A>one"}));
    ASSERT_EQ(env.runner->calls().size(), 1u);
    const auto call = env.runner->calls()[0];
    EXPECT_EQ(call.folderName, t.destName);
    EXPECT_EQ(call.options.destinationCapacity, DestinationCapacity::free(1000));
    EXPECT_EQ(env.q().copiedBytes(t.id), 900);
    EXPECT_FALSE(env.q().cancelBox(t.id));
}

TEST(TransferManagerScheduler, SwappedCardFailsBeforeCopying) {
    Queue env;
    auto p = env.pair("A", "one");
    p.source.volumeUUID = "AAAA-1111";
    env.uuids[p.source.path] = " bbbb-2222 ";
    auto unrecorded = env.pair("B", "one");
    env.uuids[unrecorded.source.path] = "cccc";
    env.q().settings.strategy = QueueStrategy::off;
    env.q().add({p, unrecorded}, plainOptions());
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::failed);
    EXPECT_EQ(env.at(0).failure->english(), "The card mounted at this path now is not the one these copies were made from.");
    EXPECT_EQ(env.at(1).state, TransferState::done);  // its UUID was read at enqueue and still matches
    EXPECT_EQ(env.callNames(), (std::vector<std::string>{"B>one"}));
    // It goes from queued to failed without running; its end lands once its record is written.
    std::vector<std::string> ofA;
    for (const std::string& t : env.transitions)
        if (t.starts_with("A>")) ofA.push_back(t);
    EXPECT_EQ(ofA, (std::vector<std::string>{"A>one queued>failed copy>copy"}));
}

// MARK: Capacity

TEST(TransferManagerCapacity, UnscannedTransfersToTheSameDeviceClaimTheirSourceSize) {
    Queue env;
    const auto one = env.path("drives/one");
    const auto two = env.path("drives/two");
    env.devices[one] = "sdb";
    env.devices[two] = "sdb";
    env.freeBytes[one] = 1000;
    env.sourceSizes[env.path("cards/A")] = 600;
    env.sourceSizes[env.path("cards/B")] = 300;
    env.q().add({env.pair("A", "one"), env.pair("B", "two")}, plainOptions());
    const auto a = env.at(0).id;
    const auto b = env.at(1).id;
    // Neither has been scanned: B claims its whole source on the same device.
    EXPECT_EQ(env.q().destinationCapacity(one, a), DestinationCapacity::free(700));
    EXPECT_EQ(env.q().destinationCapacity(one, b), DestinationCapacity::free(400));
    env.devices[two] = "sdc";
    EXPECT_EQ(env.q().destinationCapacity(one, a), DestinationCapacity::free(1000));
    env.freeBytes[one] = 100;
    env.devices[two] = "sdb";
    EXPECT_EQ(env.q().destinationCapacity(one, a), DestinationCapacity::free(0));

    const auto bucket = env.q().destinationCapacity("s3://bucket/prefix", a);
    EXPECT_EQ(bucket.kind(), DestinationCapacity::Kind::unknowable);
    EXPECT_EQ(bucket.reason()->english(), "“s3://” destinations report no free space");
    EXPECT_EQ(env.q().destinationCapacity("relative/path", a).kind(), DestinationCapacity::Kind::unknowable);
}

// MARK: Cancel, resume, clear

TEST(TransferManagerCancel, QueuedTransferEndsOnceRecordedAndItsSecondaryDies) {
    Queue env(/*gated=*/true);
    const auto pairs = env.addCascadeBehindRunning();
    ASSERT_TRUE(pairs);
    const auto& primary = pairs->at(0);
    const auto primaryId = env.at(1).id;
    const auto secondaryId = env.at(2).id;
    env.events.clear();

    env.q().cancel(primaryId);
    env.settleRecords();
    EXPECT_EQ(env.at(1).state, TransferState::canceled);
    EXPECT_EQ(env.at(2).state, TransferState::failed);
    EXPECT_EQ(env.at(2).failure->english(), "Primary transfer did not complete");
    EXPECT_TRUE(env.q().isDeadDependent(secondaryId));
    EXPECT_EQ(env.finished, (std::vector<std::string>{"A>one", "A>two"}));
    EXPECT_EQ(env.eventNames(), (std::vector<std::string>{"transfer-failed"}));
    EXPECT_FALSE(env.q().folderClaims().isClaimedByOther(env.at(1).destName, primary.destRoot));

    // A running transfer only gets its flag; a done one does not change.
    env.q().cancel(env.at(0).id);
    EXPECT_EQ(env.at(0).state, TransferState::running);
    env.runner->release();
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::canceled);
    EXPECT_EQ(env.eventNames().back(), "all-idle");
    EXPECT_EQ(std::ranges::count(env.eventNames(), "all-idle"), 1);
    env.q().cancel(env.at(0).id);
    EXPECT_EQ(env.at(0).state, TransferState::canceled);
}

TEST(TransferManagerCancel, CancelAfterPickBeforeRunGivesACanceledOutcomeWithoutCopy) {
    Queue env;
    env.q().add({env.pair("A", "one")}, plainOptions());
    const auto id = env.at(0).id;
    // The scheduler picks and posts the run; cancel the flag before the run task begins.
    env.q().cancelBox(id)->cancel();
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::canceled);
    EXPECT_TRUE(env.runner->calls().empty());
}

TEST(TransferManagerResume, SwappedCardAndBusyFolderAreRefusedAndChangeNothing) {
    Queue env;
    auto p = env.pair("A", "one");
    p.source.volumeUUID = "CARD-1";
    env.runner->script(p.destRoot, TransferOutcome(Disposition::failed));
    env.q().add({p}, plainOptions());
    env.settle();
    const auto id = env.at(0).id;
    const auto before = env.at(0);
    ASSERT_EQ(before.state, TransferState::failed);
    EXPECT_EQ(before.failure->english(), "Transfer failed");
    EXPECT_FALSE(env.q().resume("unknown"));

    env.uuids[p.source.path] = "card-2";
    auto refusal = env.q().resume(id);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->english(), "The card mounted at this path now is not the one these copies were made from.");
    EXPECT_EQ(env.at(0), before);

    // Same card (case and spaces aside), but another queued transfer now holds the folder.
    env.uuids[p.source.path] = " card-1 ";
    TransferOptions options = plainOptions();
    options.folderFormat = before.destName;
    env.q().add({env.pair("B", "one")}, options);
    ASSERT_EQ(env.at(1).destName, before.destName);  // a failed transfer's claim does not count
    refusal = env.q().resume(id);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->english(), "“" + before.destName + "” is being written by another transfer now, so this one was "
              "not restarted: two transfers never write into one folder at once. Retry it once that transfer has finished.");
    EXPECT_EQ(env.at(0), before);

    // Once that transfer has ended (and left its folder on the drive), the restart is accepted
    // and the transfer gets a new folder.
    env.settle();
    std::filesystem::create_directories(std::filesystem::path(p.destRoot) / before.destName);
    EXPECT_FALSE(env.q().resume(id));
    EXPECT_NE(env.at(0).destName, before.destName);
    EXPECT_FALSE(env.q().resume(id));  // queued: nothing to restart
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::done);
    EXPECT_FALSE(env.q().resume(id));  // done: nothing to restart
}

TEST(TransferManagerResume, CanceledTransferIsQueuedAfreshWithItsDeadSecondaries) {
    Queue env(/*gated=*/true);
    const auto pairs = env.addCascadeBehindRunning({{"two", "one"}, {"three", "one"}});
    ASSERT_TRUE(pairs);
    const auto& primary = pairs->at(0);
    const auto& s1 = pairs->at(1);
    const auto& s2 = pairs->at(2);
    env.q().cancel(env.at(1).id);
    env.settleRecords();
    ASSERT_EQ(env.at(2).state, TransferState::failed);
    ASSERT_EQ(env.at(3).state, TransferState::failed);
    const auto oldBox = env.q().cancelBox(env.at(1).id);
    env.transitions.clear();

    EXPECT_FALSE(env.q().resume(env.at(1).id));
    for (std::size_t i : {1u, 2u, 3u}) {
        EXPECT_EQ(env.at(i).state, TransferState::queued) << i;
        EXPECT_FALSE(env.at(i).failure);
        EXPECT_EQ(env.at(i).stats.copiedBytes, 0);
    }
    EXPECT_NE(env.q().cancelBox(env.at(1).id), oldBox);
    EXPECT_FALSE(env.q().cancelBox(env.at(1).id)->cancelled());
    EXPECT_FALSE(env.q().isDeadDependent(env.at(2).id));
    EXPECT_EQ(env.transitions,
              (std::vector<std::string>{"A>one canceled>queued copy>copy", "A>two failed>queued copy>copy",
                                        "A>three failed>queued copy>copy"}));

    // The primary delivers; its secondaries then copy from its folder, in later batches.
    TransferOutcome delivered = outcomeOf(Disposition::done, 2, 20);
    delivered.transferredRels = {env.at(1).destName + "/CLIP/X.MOV", env.at(1).destName + "/CLIP/Y.MOV"};
    env.runner->script(primary.destRoot, delivered);
    env.runner->script(s1.destRoot, outcomeOf(Disposition::done, 2, 20));
    env.runner->script(s2.destRoot, outcomeOf(Disposition::done, 2, 20));
    env.runner->release(4);
    env.settle();
    for (std::size_t i : {0u, 1u, 2u, 3u}) EXPECT_EQ(env.at(i).state, TransferState::done) << i;
    const auto calls = env.runner->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].source, env.at(1).destPath);
    EXPECT_EQ(calls[2].options.only, (std::set<std::string>{"CLIP/X.MOV", "CLIP/Y.MOV"}));
    ASSERT_TRUE(calls[2].organize);
    EXPECT_TRUE(calls[2].organize->mirror);
    EXPECT_EQ(env.at(2).handoff->origin.name, "A");
    EXPECT_EQ(env.at(2).handoff->expectedFiles, 2);
}

TEST(TransferManagerClear, ClearsOnlyEndedTransfersAndKeepsTheirClaimHarmless) {
    Queue env;
    env.q().add({env.pair("A", "one")}, plainOptions());
    env.settle();
    env.q().clearFinished();
    EXPECT_TRUE(env.q().transfers().empty());
    EXPECT_FALSE(env.q().organizeSpec("x"));
    env.q().add({env.pair("A", "one")}, plainOptions());
    EXPECT_EQ(env.at(0).destName, "A");  // the cleared claim no longer blocks the name
    const auto before = env.q().transfers();
    env.q().clearFinished();
    EXPECT_EQ(env.q().transfers(), before);
}

TEST(TransferManagerClear, ClearedTransfersLeaveNoFactsBehind) {
    Queue env;
    env.q().add({env.pair("A", "one"), env.pair("A", "two")}, plainOptions());
    env.settle();
    std::vector<std::string> ids;
    for (const Transfer& t : env.q().transfers()) ids.push_back(t.id);
    ASSERT_EQ(ids.size(), 2u);
    auto facts = [&](const std::string& id) {
        return std::vector<bool>{env.q().organizeSpec(id).has_value(), env.q().queuedMode(id).has_value(),
                                 env.q().copiedBytes(id).has_value(),  env.q().writtenLog(id).has_value(),
                                 env.q().zidodevGroup(id).has_value(), env.q().reportLanguage(id).has_value()};
    };
    for (const std::string& id : ids) EXPECT_EQ(facts(id), std::vector<bool>(6, true)) << id;

    env.q().clearFinished();
    for (const std::string& id : ids) {
        EXPECT_EQ(facts(id), std::vector<bool>(6, false)) << id;
        EXPECT_FALSE(env.q().zidodevReceiptLog(id)) << id;
        EXPECT_EQ(env.q().cancelBox(id), nullptr) << id;
        EXPECT_EQ(env.q().consentBox(id), nullptr) << id;
        EXPECT_FALSE(env.q().postDelivery(id)) << id;
    }
}

// MARK: Finishing

TEST(TransferManagerFinish, OutcomeMergesIntoTheTransfer) {
    struct Case {
        const char* name;
        TransferOutcome outcome;
        TransferState state;
        std::int64_t copiedBytes;
        std::optional<std::string> failure;
        std::vector<std::string> events;
    };
    TransferOutcome doneSmaller = outcomeOf(Disposition::done, 8, 900);
    TransferOutcome failedSkipped = outcomeOf(Disposition::failed, 3, 500);
    failedSkipped.skipped = 2;
    TransferOutcome failedNoSkip = outcomeOf(Disposition::failed, 3, 500);
    failedNoSkip.failure = EngineText::verbatim("Disk full");
    TransferOutcome canceled = outcomeOf(Disposition::canceled, 1, 100);
    const Case cases[] = {
        {"done", doneSmaller, TransferState::done, 1000, std::nullopt, {"transfer-done", "all-idle"}},
        {"failed skipped", failedSkipped, TransferState::failed, 500, "Transfer failed", {"transfer-failed", "all-idle"}},
        {"failed", failedNoSkip, TransferState::failed, 800, "Disk full", {"transfer-failed", "all-idle"}},
        {"canceled", canceled, TransferState::canceled, 800, std::nullopt, {"all-idle"}},
    };
    for (const Case& c : cases) {
        Queue env(/*gated=*/true);
        auto p = env.pair("A", "one");
        env.runner->script(p.destRoot, c.outcome);
        CopyProgress progress("A", "CLIP/X.MOV", TransferPhase::copy, 5, 10, 800, 1000, 0, 1000, 50, 2, 0);
        env.runner->reportFirst(progress);
        ASSERT_TRUE(env.addRunning({p}));
        env.executor->advance(TransferManager::pumpPeriod);
        EXPECT_EQ(env.at(0).stats.copiedBytes, 800) << c.name;
        EXPECT_EQ(env.q().currentFile(env.at(0).id), (TransferManager::CurrentFile{"CLIP/X.MOV", 0})) << c.name;
        env.events.clear();
        env.runner->release();
        env.settle();
        const auto& t = env.at(0);
        EXPECT_EQ(t.state, c.state) << c.name;
        EXPECT_EQ(t.stats.totalFiles, 10) << c.name;
        EXPECT_EQ(t.stats.totalBytes, 1000) << c.name;
        EXPECT_EQ(t.stats.copiedBytes, c.copiedBytes) << c.name;
        EXPECT_EQ(t.stats.speed, 0) << c.name;
        EXPECT_EQ(t.failure ? std::optional(t.failure->english()) : std::nullopt, c.failure) << c.name;
        EXPECT_EQ(env.eventNames(), c.events) << c.name;

        // Finishing again changes nothing and fires nothing.
        const auto before = t;
        env.events.clear();
        env.q().finish(t.id, outcomeOf(Disposition::done, 1, 1));
        EXPECT_EQ(env.at(0), before);
        EXPECT_TRUE(env.events.empty());
    }
}

TEST(TransferManagerFinish, VerificationIssuesAreCappedAndComeBeforeTheEnd) {
    Queue env;
    auto p = env.pair("A", "one");
    TransferOutcome failed = outcomeOf(Disposition::failed, 0, 0);
    for (int i = 0; i < 30; ++i) failed.verifyFailures.emplace_back("F" + std::to_string(i), std::string("differs"));
    failed.unstableFailures.emplace_back("U", std::string("changed"));
    env.runner->script(p.destRoot, failed);
    env.q().add({p}, plainOptions());
    env.settle();
    std::vector<std::string> expected{"transfer-added"};
    for (int i = 0; i < 26; ++i) expected.push_back("verification-issue");
    expected.push_back("transfer-failed");
    expected.push_back("all-idle");
    EXPECT_EQ(env.eventNames(), expected);
    EXPECT_EQ(env.events[1].payload.issueIndex, 1);
    EXPECT_EQ(env.events[1].payload.issueCount, 30);
    EXPECT_EQ(env.events[1].payload.status, "verify-failed");
    EXPECT_EQ(env.events[1].payload.filePath, p.source.path + "/F0");
    EXPECT_EQ(env.events[25].payload.issueIndex, 25);
    EXPECT_EQ(env.events[26].payload.status, "source-unstable");
}

TEST(TransferManagerFinish, MoveNoteAndEnqueueNotesJoinTheWarnings) {
    Queue env;
    TransferOptions options = plainOptions();
    options.folderFormat = "{Content YYYY}";  // the empty card yields the no-date note
    options.moveWhenSameVolume = true;
    auto a1 = env.pair("A", "one");
    auto a2 = env.pair("A", "two");
    TransferOutcome done = outcomeOf(Disposition::done, 0, 0);
    env.q().add({a1, a2}, options);
    const auto notes = env.q().enqueueNotes(env.at(0).id);
    ASSERT_FALSE(notes.empty());
    done.warningTexts = {notes.back()};
    env.runner->script(a1.destRoot, done);
    env.settle();
    const auto& t = env.at(0);
    ASSERT_TRUE(env.q().suppressedMoveNote(t.id));
    // The outcome's warning, then the move note, then the enqueue notes not already there.
    ASSERT_GE(t.warningTexts.size(), 2u);
    EXPECT_EQ(t.warningTexts[0], notes.back());
    EXPECT_EQ(t.warningTexts[1], *env.q().suppressedMoveNote(t.id));
    EXPECT_EQ(std::ranges::count(t.warningTexts, notes.back()), 1);
}

TEST(TransferManagerFinish, CascadeShortfallFailsTheSecondary) {
    Queue env;
    auto primary = env.pair("A", "one");
    auto secondary = env.pair("A", "two");
    secondary.cascadeParentDestRoot = primary.destRoot;
    env.runner->script(primary.destRoot, outcomeOf(Disposition::done, 12, 120));
    env.runner->script(secondary.destRoot, outcomeOf(Disposition::done, 10, 100));
    env.q().add({primary, secondary}, plainOptions());
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::done);
    const auto& s = env.at(1);
    EXPECT_EQ(s.state, TransferState::failed);
    ASSERT_TRUE(s.failure);
    EXPECT_NE(s.failure->english().find("delivered 12 file(s) but only 10"), std::string::npos);
    EXPECT_EQ(s.warningTexts.back(), *s.failure);
    EXPECT_EQ(env.events.back().name, "all-idle");
    EXPECT_EQ(env.events[env.events.size() - 2].payload.errorMessage, s.failure->english());
}

TEST(TransferManagerFinish, MissingRecordCopyBesideFootageBecomesAWarning) {
    Queue env;
    env.q().settings.writesLogJSONToDestination = true;  // the scripted run leaves no delivered folder
    env.q().add({env.pair("A", "one")}, plainOptions());
    std::vector<std::string> finishedWarnings;
    env.q().onTransferFinished = [&](const Transfer& t) { finishedWarnings = t.warnings(); };
    env.settle();
    ASSERT_EQ(env.at(0).warningTexts.size(), 1u);
    EXPECT_EQ(env.at(0).warningTexts[0], Logs::destinationLogUnwritten());
    EXPECT_EQ(finishedWarnings.size(), 1u);
    const auto json = env.events[1].payload.transferLogJSONPath;
    ASSERT_TRUE(json);
    EXPECT_TRUE(std::filesystem::exists(*json));
    EXPECT_FALSE(env.events[1].payload.transferLogDestJSONPath);
}

// MARK: Progress pump

// A card reader that stops answering mid-file holds the copy's read: no report comes, and the
// last rate must not stand as if bytes still moved. Once nothing has moved for a while, the
// transfer shows no speed and an unknown time left, and it is still running, so it can be cancelled.
TEST(TransferManagerPump, ARunThatMovesNoByteForAWhileShowsNoSpeedAndNoTimeLeft) {
    Queue env(/*gated=*/true);
    env.runner->reportFirst(CopyProgress("A", "CLIPS/A001.MOV", TransferPhase::copy, 1, 4, 40'000'000, 100'000'000, 0,
                                         0, 127.8e6, 2.3, 0));
    ASSERT_TRUE(env.addRunning({env.pair("A", "one")}));
    env.executor->advance(TransferManager::pumpPeriod);
    EXPECT_EQ(env.at(0).stats.speed, 127.8e6);
    EXPECT_EQ(env.at(0).stats.eta, 2.3);

    const auto ticks = TransferManager::stalledAfter / TransferManager::pumpPeriod;
    for (int i = 1; i < ticks; ++i) env.executor->advance(TransferManager::pumpPeriod);
    EXPECT_EQ(env.at(0).stats.speed, 127.8e6) << "a short pause is not a stall";
    env.executor->advance(TransferManager::pumpPeriod * 2);
    EXPECT_EQ(env.at(0).stats.speed, 0);
    EXPECT_EQ(env.at(0).stats.eta, 0);
    EXPECT_EQ(env.at(0).stats.copiedBytes, 40'000'000);
    EXPECT_EQ(env.at(0).state, TransferState::running);

    env.q().cancel(env.at(0).id);
    env.runner->release();
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::canceled);
}

TEST(TransferManagerPump, VerifyReportTurnsRunningIntoVerifyingOnce) {
    Queue env(/*gated=*/true);
    // A copy that counts its verification in the copy counters.
    env.runner->reportFirst(CopyProgress("A", "", TransferPhase::verify, 3, 4, 40, 100, 0, 0, 10, 1, 0));
    ASSERT_TRUE(env.addRunning({env.pair("A", "one")}));
    int published = 0;
    env.q().onTransfersChanged = [&](const std::vector<Transfer>&) { ++published; };
    env.transitions.clear();

    env.executor->advance(TransferManager::pumpPeriod);
    const auto& t = env.at(0);
    EXPECT_EQ(t.state, TransferState::verifying);
    EXPECT_EQ(t.stats.verifiedBytes, 40);
    EXPECT_EQ(t.stats.verifyTotalBytes, 100);
    EXPECT_EQ(t.stats.copiedBytes, 100);
    EXPECT_EQ(t.stats.totalBytes, 100);
    EXPECT_EQ(t.stats.copiedFiles, 0);
    EXPECT_FALSE(env.q().currentFile(t.id));
    EXPECT_EQ(env.transitions, (std::vector<std::string>{"A>one running>verifying copy>verify"}));
    EXPECT_EQ(published, 1);

    // The same report again publishes nothing.
    env.executor->advance(TransferManager::pumpPeriod);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(env.transitions.size(), 1u);

    env.runner->release();
    env.settle();
    EXPECT_EQ(env.at(0).state, TransferState::done);
    env.executor->advance(TransferManager::pumpPeriod * 3);
    EXPECT_FALSE(env.q().isPumping());
    EXPECT_FALSE(env.q().cardIdentity("none"));
    EXPECT_FALSE(env.q().queuedMode("none"));
    EXPECT_EQ(env.q().queuedMode(t.id), CopyMode::verified);
}

TEST(TransferManagerPump, ACopyThatEndsBetweenTicksKeepsItsReadBackCoverage) {
    // The run reads its files back and ends before the pump ever sees its last report.
    for (const bool inCopyCounters : {false, true}) {
        Queue env(/*gated=*/true);
        env.runner->reportFirst(inCopyCounters
                                    ? CopyProgress("A", "", TransferPhase::verify, 4, 4, 300, 300, 0, 0, 10, 0, 0)
                                    : CopyProgress("A", "", TransferPhase::verify, 4, 4, 300, 300, 300, 300, 10, 0, 0));
        env.runner->script(env.pair("A", "one").destRoot, outcomeOf(Disposition::done, 4, 4));
        ASSERT_TRUE(env.addRunning({env.pair("A", "one")}));
        env.runner->release();
        env.settle();
        const auto& t = env.at(0);
        EXPECT_EQ(t.state, TransferState::done);
        EXPECT_EQ(t.stats.verifyTotalBytes, 300) << inCopyCounters;
        EXPECT_EQ(t.stats.verifiedBytes, 300) << inCopyCounters;
    }
}

TEST(TransferManagerLifetime, ReleasedManagerIgnoresTheResultOfARunningCopy) {
    Queue env(/*gated=*/true);
    ASSERT_TRUE(env.addRunning({env.pair("A", "one")}));
    // The queue waits for its copy thread as it goes; the copy ends meanwhile.
    std::thread copyEnds([&] { env.runner->release(); });
    env.manager.reset();
    copyEnds.join();
    ASSERT_TRUE(env.executor->waitForPost());  // the copy's result arrives and finds no manager
    env.executor->advance(TransferManager::pumpPeriod * 2);
    EXPECT_EQ(env.finished.size(), 0u);
}

// A dependent dies with its cancelled primary, but its record is still being written when the
// primary is restarted: once written, it follows the primary again rather than staying failed.
TEST(TransferManagerResume, ADependentWhosePrimaryIsRestartedWhileItsRecordIsWrittenFollowsIt) {
    Queue env(/*gated=*/true);
    const auto pairs = env.addCascadeBehindRunning();
    ASSERT_TRUE(pairs);
    const auto& primary = pairs->at(0);
    const auto& secondary = pairs->at(1);
    const std::string primaryId = env.at(1).id;

    // The record thread is held from the moment the primary is told cancelled, before the
    // dependent's record is queued.
    std::unique_ptr<marlox::test::RecordGate> gate;
    env.q().onTransferFinished = [&](const Transfer& t) {
        if (t.id == primaryId && !gate) gate = std::make_unique<marlox::test::RecordGate>(env.q());
    };
    env.q().cancel(primaryId);
    env.runUntil([&] { return env.at(1).state == TransferState::canceled; });
    ASSERT_TRUE(gate);
    EXPECT_EQ(env.at(2).state, TransferState::queued);  // dying, not yet told
    EXPECT_FALSE(env.q().resume(primaryId));
    gate->open();
    env.settleRecords();
    EXPECT_EQ(env.at(2).state, TransferState::queued);
    EXPECT_FALSE(env.q().isDeadDependent(env.at(2).id));
    EXPECT_FALSE(env.at(2).failure);

    TransferOutcome delivered = outcomeOf(Disposition::done, 1, 10);
    delivered.transferredRels = {env.at(1).destName + "/CLIP/X.MOV"};
    env.runner->script(primary.destRoot, delivered);
    env.runner->script(secondary.destRoot, outcomeOf(Disposition::done, 1, 10));
    env.runner->release(3);
    env.settle();
    for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(env.at(i).state, TransferState::done) << i;
}

TEST(TransferManagerCancel, ChainOfSecondariesFailsWithRecordsAndEvents) {
    Queue env(/*gated=*/true);
    const auto pairs = env.addCascadeBehindRunning({{"two", "one"}, {"three", "two"}});
    ASSERT_TRUE(pairs);
    ASSERT_EQ(env.at(3).dependsOn, env.at(2).id);
    env.events.clear();

    env.q().cancel(env.at(1).id);
    env.settleRecords();
    std::vector<std::string> records;
    for (std::size_t i = 1; i <= 3; ++i) {
        const auto written = env.q().writtenLog(env.at(i).id);
        ASSERT_TRUE(written && written->jsonPath);
        std::ifstream in(*written->jsonPath);
        records.push_back(nlohmann::json::parse(in).at("state").get<std::string>());
    }
    EXPECT_EQ(records, (std::vector<std::string>{"canceled", "failed", "failed"}));
    EXPECT_EQ(env.eventNames(), (std::vector<std::string>{"transfer-failed", "transfer-failed"}));
    EXPECT_EQ(env.events[0].payload.status, "failed");
    EXPECT_EQ(env.events[0].payload.errorMessage, "Primary transfer did not complete");

    // A dead secondary restarted on its own, while its primary stays canceled, dies again.
    EXPECT_FALSE(env.q().resume(env.at(2).id));
    EXPECT_EQ(env.at(2).state, TransferState::queued);
    env.runner->release();
    env.settle();
    EXPECT_EQ(env.at(2).state, TransferState::failed);
    EXPECT_EQ(env.at(2).failure->english(), "Primary transfer did not complete");
    EXPECT_EQ(env.runner->calls().size(), 1u);
    EXPECT_EQ(env.eventNames().back(), "all-idle");
}

TEST(TransferManagerResume, FailedSecondaryOfADonePrimaryIsHandedItsDeliveryAtOnce) {
    Queue env;
    auto primary = env.pair("A", "one");
    auto secondary = env.pair("A", "two");
    secondary.cascadeParentDestRoot = primary.destRoot;
    TransferOutcome delivered = outcomeOf(Disposition::done, 1, 10);
    delivered.transferredRels = {"A/CLIP/X.MOV"};
    env.runner->script(primary.destRoot, delivered);
    env.runner->script(secondary.destRoot, TransferOutcome(Disposition::failed));
    env.runner->script(secondary.destRoot, outcomeOf(Disposition::done, 1, 10));
    env.q().add({primary, secondary}, plainOptions());
    env.settle();
    ASSERT_EQ(env.at(0).state, TransferState::done);
    ASSERT_EQ(env.at(1).state, TransferState::failed);
    EXPECT_FALSE(env.q().isDeadDependent(env.at(1).id));  // it failed on its own

    EXPECT_FALSE(env.q().resume(env.at(1).id));
    EXPECT_EQ(env.at(1).state, TransferState::queued);
    ASSERT_TRUE(env.at(1).handoff);
    EXPECT_EQ(env.at(1).handoff->origin.path, primary.source.path);
    EXPECT_EQ(env.at(1).source.path, env.at(0).destPath);
    EXPECT_EQ(env.q().cascadeReadSet(env.at(1).id), (std::set<std::string>{"CLIP/X.MOV"}));
    env.settle();
    EXPECT_EQ(env.at(1).state, TransferState::done);
    // Events name the card the footage came from, not the primary's folder.
    EXPECT_EQ(env.events[env.events.size() - 2].payload.sourcePath, primary.source.path);
}
