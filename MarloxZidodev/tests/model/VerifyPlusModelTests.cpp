// The seal, batch and compare jobs on real folders: results, rows in finishing order, the
// running-tool count kept while a job's thread still works, reset, replacement and demo mode.
#include <future>

#include <gtest/gtest.h>

#include "RecordingToolHost.h"
#include "VerifyFolders.h"
#include "model/VerifyPlusModel.h"
#include "model/VerifyStores.h"

using namespace marlox;
using namespace marlox::zidodev;
using marlox::test::spinUntil;
namespace VF = marlox::VerifyFolder;

namespace {

class VerifyPlusModelTest : public testing::Test {
protected:
    void SetUp() override { VerifyStores::shared().clear(); }
    bool finished(const VerifyPlusModel& model) { return !model.isRunning() && host.anyRunning() == 0; }
    test::RecordingToolHost host;
    test::TempDir dir;
};

TEST_F(VerifyPlusModelTest, SealsAPlainFolderAndCountsAsRunningUntilTheSealReturns) {
    test::writeClips(dir, "ARCHIVE");
    VerifyPlusModel model(host);
    model.setSealFolder(dir / "ARCHIVE");
    model.startSeal();
    ASSERT_TRUE(model.isRunning());
    EXPECT_EQ(model.phase().as<VerifyPlusPhase::Running>()->label, "ARCHIVE");
    EXPECT_EQ(host.runningCount(RunningTool::verifyPlus), 1);
    ASSERT_TRUE(spinUntil([&] { return finished(model); }));
    const auto* sealed = model.phase().as<VerifyPlusPhase::Sealed>();
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->result.filesSealed, 3);
    EXPECT_EQ(sealed->result.generationIndex, 1);
    EXPECT_TRUE(std::filesystem::exists(sealed->result.manifestPath));
    EXPECT_FALSE(model.cancelBox());

    model.startSeal();  // refused: the folder is sealed already and the policy is refuse
    ASSERT_TRUE(spinUntil([&] { return finished(model); }));
    ASSERT_TRUE(model.phase().is<VerifyPlusPhase::Failed>());
}

TEST_F(VerifyPlusModelTest, ABatchListsEachFolderAsItFinishes) {
    const auto a = test::sealedFolder(dir, "A");
    const auto b = test::sealedFolder(dir, "B");
    test::writeClips(dir, "C");
    VerifyPlusModel model(host);
    model.addToBatch({a, b, dir / "C", dir / "B/./"});
    ASSERT_EQ(model.batchFolders().size(), 3u) << "the same folder in another form is queued once";
    model.startBatch();
    EXPECT_TRUE(model.batchRows().empty());
    ASSERT_TRUE(spinUntil([&] { return finished(model); }));
    const auto* batched = model.phase().as<VerifyPlusPhase::Batched>();
    ASSERT_TRUE(batched);
    EXPECT_EQ(batched->report.succeeded(), 2);
    EXPECT_EQ(batched->report.failed(), 1);
    ASSERT_EQ(model.batchRows().size(), 3u);
    EXPECT_EQ(model.batchRows()[2].folder, (dir / "C").string());
}

TEST_F(VerifyPlusModelTest, ComparesTwoCopiesAndNotesTheFinishTime) {
    test::writeClips(dir, "REF");
    test::writeClips(dir, "COPY");
    dir.write("COPY/extra.txt", "later");
    VerifyPlusModel model(host);
    model.setCompareReference(dir / "REF");
    model.startCompare();
    EXPECT_TRUE(model.phase().is<VerifyPlusPhase::Idle>()) << "one folder is not enough";
    model.setCompareCandidate(dir / "COPY");
    model.startCompare();
    ASSERT_TRUE(spinUntil([&] { return finished(model); }));
    const auto* compared = model.phase().as<VerifyPlusPhase::Compared>();
    ASSERT_TRUE(compared);
    EXPECT_TRUE(compared->result.passed());
    EXPECT_EQ(compared->result.extra.size(), 1u);
    EXPECT_TRUE(VerifyStores::shared().storedFinishTime(
        recordKey("c", compared->result.candidate, compared->result.durationMs)));
}

TEST_F(VerifyPlusModelTest, ResetAndANewStartDropTheOldJobButItCountsUntilItsThreadEnds) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto engine = VerifyEngine::real();
    engine.seal = [released](const auto& folder, const auto&, const auto& shouldCancel, const auto&) {
        released.wait();
        if (shouldCancel()) throw VF::SealFailure(VF::SealFailure::Canceled{folder.string()});
        VF::SealResult result;
        result.folder = folder.string();
        return result;
    };
    VerifyPlusModel model(host, std::make_shared<const VerifyEngine>(engine));
    model.setSealFolder("/x/ONE");
    model.startSeal();
    const auto first = model.cancelBox();
    model.startSeal();
    EXPECT_TRUE(first->cancelled()) << "a new start cancels the job it replaces";
    model.reset();
    EXPECT_TRUE(model.phase().is<VerifyPlusPhase::Idle>());
    EXPECT_EQ(host.runningCount(RunningTool::verifyPlus), 2) << "both threads may still be writing";
    release->set_value();
    ASSERT_TRUE(spinUntil([&] { return host.runningCount(RunningTool::verifyPlus) == 0; }));
    EXPECT_TRUE(model.phase().is<VerifyPlusPhase::Idle>());
}

TEST_F(VerifyPlusModelTest, DemoStartsFailWithTheirSentence) {
    host.demo = true;
    VerifyPlusModel model(host);
    model.setSealFolder("/x/A");
    model.setBatchFolders({"/x/A"});
    model.setCompareReference("/x/A");
    model.setCompareCandidate("/x/B");
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { model.startSeal(); }, "Demo mode cannot run a real seal."},
        {[&] { model.setBatchSeals(true), model.startBatch(); }, "Demo mode cannot run a real seal."},
        {[&] { model.setBatchSeals(false), model.startBatch(); }, "Demo mode cannot run a real verification."},
        {[&] { model.startCompare(); }, "Demo mode cannot run a real comparison."},
    };
    for (const auto& [start, sentence] : cases) {
        start();
        ASSERT_TRUE(model.phase().is<VerifyPlusPhase::Failed>());
        EXPECT_EQ(model.phase().as<VerifyPlusPhase::Failed>()->message, sentence);
    }
    EXPECT_EQ(host.anyRunning(), 0);
}

TEST_F(VerifyPlusModelTest, StoredSealSettingsLoadWithFallbacks) {
    struct Case {
        std::string format;
        ChecksumKind stored;
        VF::SealFormat format2;
        ChecksumKind kind;
    };
    const Case cases[] = {
        {"classicMHL", ChecksumKind::md5, VF::SealFormat::classicMHL, ChecksumKind::md5},
        {"checksumList", ChecksumKind::c4, VF::SealFormat::checksumList, ChecksumKind::c4},
        {"ascmhl", ChecksumKind::sha1, VF::SealFormat::ascmhl, ChecksumKind::sha1},
        {"", ChecksumKind::xxh64, VF::SealFormat::ascmhl, ChecksumKind::xxh64},
        {"bogus", ChecksumKind::xxh64, VF::SealFormat::ascmhl, ChecksumKind::xxh64},
        {"classicMHL", ChecksumKind::xxh128, VF::SealFormat::classicMHL, VF::offeredKinds(VF::SealFormat::classicMHL)[0]},
    };
    for (const auto& c : cases) {
        VerifyPlusModel model(host);
        VerifyToolSettings settings;
        settings.sealFormat = c.format;
        settings.sealChecksum = c.stored;
        settings.compareByContent = false;
        model.loadSettings(settings);
        EXPECT_EQ(model.sealFormat(), c.format2) << c.format;
        EXPECT_EQ(model.sealKind(), c.kind) << c.format;
        EXPECT_TRUE(VF::supports(model.sealFormat(), model.sealKind()));
        EXPECT_FALSE(model.compareByContent());
    }
}

}  // namespace
