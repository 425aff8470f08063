// The verification flow on real folders with the real engine, and with a controllable stand-in
// for the races: replaced and abandoned checks, the progress pump, stop and the demo refusal.
#include <atomic>
#include <future>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "RecordingToolHost.h"
#include "VerifyFolders.h"
#include "model/VerifyFlow.h"
#include "model/VerifyStores.h"

using namespace marlox;
using namespace marlox::zidodev;
using marlox::test::spinUntil;

namespace {

class VerifyFlowTest : public testing::Test {
protected:
    void SetUp() override { VerifyStores::shared().clear(); }
    test::RecordingToolHost host;
    test::TempDir dir;
};

bool settled(const VerifyFlow& flow) { return !flow.phase().isBusy() && !flow.cancelBox(); }

TEST_F(VerifyFlowTest, VerifiesAFolderThenFindsTheFlippedByte) {
    const auto folder = test::sealedFolder(dir, "A001");
    VerifyFlow flow(host);
    flow.startVerify(folder);
    EXPECT_TRUE(flow.phase().is<VerifyFolderPhase::Discovering>());
    EXPECT_EQ(host.runningCount(RunningTool::verifyFolder), 1);
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Discovered>(); }));
    EXPECT_EQ(host.runningCount(RunningTool::verifyFolder), 0);
    const auto discovered = *flow.phase().as<VerifyFolderPhase::Discovered>();
    EXPECT_EQ(discovered.manifest.expectedFileCount(), 3);

    flow.runVerify(discovered.folder, discovered.manifest);
    const auto* running = flow.phase().as<VerifyFolderPhase::Running>();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->progress.filesTotal, 3);
    EXPECT_EQ(running->progress.currentFile, "");
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Finished>(); }));
    const auto& result = flow.phase().as<VerifyFolderPhase::Finished>()->result;
    EXPECT_TRUE(result.passed());
    EXPECT_TRUE(VerifyStores::shared().storedFinishTime(recordKey("m", result.folder, result.durationMs)));

    test::flipByte(folder / "CLIP/A001C002.mov");
    flow.runVerify(discovered.folder, discovered.manifest);
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Finished>(); }));
    const auto& failed = flow.phase().as<VerifyFolderPhase::Finished>()->result;
    EXPECT_FALSE(failed.passed());
    ASSERT_EQ(failed.corrupted.size(), 1u);
    EXPECT_EQ(failed.corrupted[0].rel, "CLIP/A001C002.mov");
    EXPECT_EQ(host.anyRunning(), 0);
}

TEST_F(VerifyFlowTest, AFolderWithoutRecordsFailsWithItsSentenceUntilItIsSealed) {
    test::writeClips(dir, "PLAIN");
    VerifyFlow flow(host);
    flow.startVerify(dir / "PLAIN");
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Failed>(); }));
    const auto* failed = flow.phase().as<VerifyFolderPhase::Failed>();
    EXPECT_EQ(failed->folder, (dir / "PLAIN").string());
    EXPECT_NE(failed->reason.find("No manifest was found in"), std::string::npos) << failed->reason;
    const auto* context = VerifyStores::shared().failure((dir / "PLAIN").string());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->check, VerifyRecord::Check::manifest);

    test::sealedFolder(dir, "PLAIN");
    flow.startVerify(dir / "PLAIN");
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Discovered>(); }));
    EXPECT_FALSE(VerifyStores::shared().failure((dir / "PLAIN").string()));
}

TEST_F(VerifyFlowTest, ARecordFileLeadsToItsFolderAndALoneFileToItsFingerprint) {
    const auto folder = test::sealedFolder(dir, "B002");
    std::filesystem::path list;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) list = entry.path();
    ASSERT_FALSE(list.empty());
    VerifyFlow flow(host);
    EXPECT_EQ(flow.route({DropIntake::VerifyTarget::Kind::record, list}), "");
    EXPECT_EQ(flow.phase().as<VerifyFolderPhase::Discovering>()->folder, folder.string());
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Discovered>(); }));
    EXPECT_EQ(flow.phase().as<VerifyFolderPhase::Discovered>()->folder, folder.string());

    const auto clip = folder / "CLIP/A001C001.mov";
    if (!test::fingerprint(clip)) GTEST_SKIP() << "this file system keeps no user extended attributes";
    flow.route({DropIntake::VerifyTarget::Kind::loneFile, clip});
    ASSERT_TRUE(flow.phase().is<VerifyFolderPhase::SurveyingFingerprints>());
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::DiscoveredFingerprints>(); }));
    const auto survey = *flow.phase().as<VerifyFolderPhase::DiscoveredFingerprints>();
    EXPECT_EQ(survey.survey.filesWithFingerprint, 1);
    flow.runFingerprintCheck(survey.target, survey.survey);
    EXPECT_EQ(flow.phase().as<VerifyFolderPhase::RunningFingerprints>()->progress.bytesTotal,
              survey.survey.bytesToRead);
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::FinishedFingerprints>(); }));
    EXPECT_TRUE(flow.phase().as<VerifyFolderPhase::FinishedFingerprints>()->result.passed());
}

TEST_F(VerifyFlowTest, ARecordWhoseDiscoveryFailsIsNotedUnderTheRecordsOwnPath) {
    const auto list = dir.write("C/broken.xxhash", "not a checksum list at all\n");
    VerifyFlow flow(host);
    flow.startVerifyRecord(list);
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Failed>(); }));
    EXPECT_EQ(flow.phase().as<VerifyFolderPhase::Failed>()->folder, list.string());
    EXPECT_TRUE(VerifyStores::shared().failure(list.string()));
}

// A stand-in engine whose run posts many progress values, then waits until released.
struct HeldEngine {
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::shared_ptr<std::atomic<bool>> sawCancel = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> posted = std::make_shared<std::atomic<int>>(0);

    std::shared_ptr<const VerifyEngine> engine() const {
        auto engine = VerifyEngine::real();
        engine.discoverManifest = [released = released](const auto&) {
            released.wait();
            return VerifyFolder::DiscoveredManifest{};
        };
        engine.verify = [released = released, sawCancel = sawCancel, posted = posted](
                            const auto& folder, const auto&, bool, auto, const auto& shouldCancel,
                            const auto& onProgress) {
            for (int i = 1; i <= 50; ++i) {
                onProgress({"file" + std::to_string(i), i, 50, i * 10, 500});
                ++*posted;
            }
            released.wait();
            VerifyFolder::Result result;
            result.folder = folder.string();
            result.canceled = shouldCancel();
            *sawCancel = result.canceled;
            result.durationMs = 12;
            return result;
        };
        return std::make_shared<const VerifyEngine>(engine);
    }
};

TEST_F(VerifyFlowTest, ThePumpHandsOnOnlyTheNewestProgressOncePerTick) {
    HeldEngine held;
    VerifyFlow flow(host, held.engine());
    flow.runVerify("/x/A001", {});
    ASSERT_TRUE(spinUntil([&] { return held.posted->load() == 50; }));
    QSignalSpy changes(&flow, &VerifyFlow::phaseChanged);
    flow.pumpOnce();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(flow.phase().as<VerifyFolderPhase::Running>()->progress.currentFile, "file50");
    flow.pumpOnce();
    EXPECT_EQ(changes.count(), 1) << "nothing new was posted";
    EXPECT_EQ(VerifyFlow::pumpIntervalMs, 100);  // at most ten updates a second
    held.release->set_value();
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Finished>(); }));
    flow.pumpOnce();
    EXPECT_TRUE(flow.phase().is<VerifyFolderPhase::Finished>()) << "a late tick never overwrites the result";
}

TEST_F(VerifyFlowTest, StopEndsTheRunAsACanceledResultWithAFinishTime) {
    HeldEngine held;
    VerifyFlow flow(host, held.engine());
    flow.runVerify("/x/A001", {});
    flow.stopVerify();
    EXPECT_TRUE(flow.phase().is<VerifyFolderPhase::Running>());
    held.release->set_value();
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Finished>(); }));
    EXPECT_TRUE(flow.phase().as<VerifyFolderPhase::Finished>()->result.canceled);
    EXPECT_TRUE(VerifyStores::shared().storedFinishTime("m|/x/A001|12.0"));
}

TEST_F(VerifyFlowTest, AbandonedAndReplacedChecksLeaveNoTrace) {
    HeldEngine held;
    VerifyFlow flow(host, held.engine());
    flow.runVerify("/x/OLD", {});
    const auto oldBox = flow.cancelBox();
    flow.startVerify("/x/NEW");  // replaces the run: it is told to stop
    EXPECT_TRUE(oldBox->cancelled());
    flow.cancelVerify();  // abandons the discovery
    EXPECT_TRUE(flow.phase().is<VerifyFolderPhase::Idle>());
    EXPECT_EQ(host.runningCount(RunningTool::verifyFolder), 0);
    held.release->set_value();
    QTest::qWait(50);  // let both late outcomes arrive
    ASSERT_TRUE(spinUntil([&] { return held.sawCancel->load(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(flow.phase().is<VerifyFolderPhase::Idle>());
    EXPECT_FALSE(VerifyStores::shared().storedFinishTime("m|/x/OLD|12.0"));
    EXPECT_FALSE(VerifyStores::shared().failure("/x/NEW"));
}

TEST_F(VerifyFlowTest, ABusyCheckRefusesADropAndDemoRefusesTheRun) {
    HeldEngine held;
    VerifyFlow flow(host, held.engine());
    flow.startVerify("/x/BUSY");
    EXPECT_EQ(flow.route({DropIntake::VerifyTarget::Kind::folder, "/x/OTHER"}),
              "A check is running, so nothing was started. Drop it again once this one has finished.");
    EXPECT_EQ(flow.phase().as<VerifyFolderPhase::Discovering>()->folder, "/x/BUSY");
    flow.cancelVerify();
    held.release->set_value();

    host.demo = true;
    VerifyStores::shared().setFailure("/x/DEMO", {});
    flow.runVerify("/x/DEMO", {});
    const auto* failed = flow.phase().as<VerifyFolderPhase::Failed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->reason, "Demo mode cannot run a real verification.");
    EXPECT_FALSE(flow.cancelBox());
    EXPECT_FALSE(VerifyStores::shared().failure("/x/DEMO"));
}

TEST(VerifyFolderPhaseTest, EqualityIgnoresBytesInsideOneFileAndAllButAResultsIdentity) {
    using P = VerifyFolderPhase;
    const VerifyFolder::Progress a{"f1", 1, 9, 100, 900}, moved{"f1", 1, 9, 400, 900}, next{"f2", 2, 9, 400, 900};
    EXPECT_EQ(P(P::Running{"/f", {}, a}), P(P::Running{"/f", {}, moved}));
    EXPECT_NE(P(P::Running{"/f", {}, a}), P(P::Running{"/f", {}, next}));
    VerifyFolder::Result passed, failed;
    passed.folder = failed.folder = "/f";
    passed.durationMs = failed.durationMs = 10;
    failed.missing.push_back({"x"});
    EXPECT_EQ(P(P::Finished{passed}), P(P::Finished{failed}));
    failed.durationMs = 11;
    EXPECT_NE(P(P::Finished{passed}), P(P::Finished{failed}));
    EXPECT_NE(P(P::Discovering{"/f"}), P(P::SurveyingFingerprints{"/f"}));
    EXPECT_EQ(P(P::Idle{}), P());
    EXPECT_EQ(P(P::Finished{passed}).currentTarget(), "/f");
    EXPECT_FALSE(P().currentTarget());
}

TEST(VerifyKeysTest, DurationsReadBackExactlyAndKeepOneDecimalWhenWhole) {
    const std::pair<double, const char*> cases[] = {{1523, "1523.0"}, {1234.5, "1234.5"}, {0, "0.0"},
                                                    {0.1, "0.1"},     {980, "980.0"},     {432000, "432000.0"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(keyNumber(value), text);
    EXPECT_EQ(recordKey("m", "/Volumes/CARD/A001", 1523), "m|/Volumes/CARD/A001|1523.0");
}

}  // namespace
