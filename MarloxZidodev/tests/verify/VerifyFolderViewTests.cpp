// The Verify · Seal · Compare sheet offscreen on real folders: each job's screens in each
// verdict state, the drop routing, the footer and a whole-sheet golden per main state.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

#include "Goldens.h"
#include "VerifyFolders.h"
#include "VerifySheetHarness.h"
#include "kit/BrandFonts.h"
#include "kit/TextBridge.h"
#include "model/VerifyIntakeInbox.h"
#include "verify/VerifyFolderView.h"
#include "verify/VerifyScreens.h"

using namespace marlox;
using namespace marlox::zidodev;
using marlox::test::spinUntil;
namespace VF = marlox::VerifyFolder;

namespace {

using test::button;
using test::shows;

class VerifySheetTest : public test::VerifySheetHarness {
protected:
    // The goldens are set in the brand faces. The chain's generation eligibility comes back from
    // the background and rebuilds the screens, and widgets a rebuild puts into the shown sheet
    // appear one turn of the event loop later: the picture waits for both.
    void expectGolden(const std::string& name, double share = 0.002) {
        if (!kit::registerBundledFonts()) return;
        if (const auto* finished = flow.phase().as<VerifyFolderPhase::Finished>())
            ASSERT_TRUE(spinUntil([&] { return sheet.recordModel().eligibility(finished->result).has_value(); }));
        sheet.refresh();
        QCoreApplication::processEvents();
        test::expectMatchesGolden(test::grabWidget(sheet, sheet.size()), name, share);
    }
    // The finished result shown again at a fixed path and duration: the picture then depends
    // neither on the temporary folder's name nor on how fast this machine reads (the clock that
    // dates the record is pinned for every test).
    void showAtGoldenPath() {
        const auto* finished = flow.phase().as<VerifyFolderPhase::Finished>();
        ASSERT_TRUE(finished);
        VF::Result result = finished->result;
        const std::string shown = "/media/dit/SHUTTLE A/A001";
        if (result.manifestPath.starts_with(result.folder))
            result.manifestPath = shown + result.manifestPath.substr(result.folder.size());
        result.folder = shown;
        result.durationMs = 1200;
        flow.setPhase(VerifyFolderPhase::Finished{result});
        settle();
    }
    void shot(const std::string& name) {
        sheet.refresh();
        const QImage image = test::grabWidget(sheet, sheet.size());
        if (const char* dir = std::getenv("MARLOX_SHOT_DIR")) image.save(QString(dir) + "/" + kit::qs(name));
    }
};

TEST_F(VerifySheetTest, IdleShowsBothDoorsAndNoFooterOrStartOver) {
    EXPECT_TRUE(shows(sheet.workContent(), "Drop a folder, .mhl or checksum list here"));
    EXPECT_TRUE(button(sheet.workContent(), "chooseFolder"));
    EXPECT_TRUE(button(sheet.workContent(), "chooseFingerprints"));
    EXPECT_FALSE(sheet.footer());
    EXPECT_FALSE(sheet.headerAccessory());
    shot("verify-idle.png");
    expectGolden("verify/sheet-idle.png");
}

TEST_F(VerifySheetTest, APassedThenFailedVerificationFromTheSheet) {
    const auto folder = test::sealedFolder(dir, "A001");
    verifyFromSheet(folder);
    EXPECT_TRUE(shows(sheet.workContent(), "VERIFIED"));
    EXPECT_TRUE(shows(sheet.workContent(), "3 of 3 recorded files re-read and matched their xxHash64 digest."));
    EXPECT_TRUE(shows(sheet.workContent(), "KEEP A RECORD OF THIS VERIFICATION"));
    ASSERT_TRUE(sheet.footer());
    EXPECT_TRUE(button(sheet.footer(), "emailSummary"));
    EXPECT_EQ(button(sheet.footer(), "verifyAnother")->text(), "Verify another");
    shot("verify-pass.png");
    showAtGoldenPath();
    expectGolden("verify/sheet-pass.png");

    test::flipByte(folder / "CLIP/A001C003.mov");
    std::filesystem::remove(folder / "CLIP/A001C001.mov");
    dir.write("A001/CLIP/notes.txt", "added later");
    verifyFromSheet(folder);
    EXPECT_TRUE(shows(sheet.workContent(), "NOT VERIFIED"));
    EXPECT_TRUE(shows(sheet.workContent(), "1 files no longer hold the bytes the manifest recorded."));
    EXPECT_TRUE(shows(sheet.workContent(), "1 files the manifest expected are not in this folder."));
    button(sheet.workContent(), "tally-corrupted")->click();
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "CLIP/A001C003.mov  \u00B7  expected "));
    button(sheet.workContent(), "copyList")->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("CLIP/A001C003.mov"));
    button(sheet.workContent(), "tally-extra")->click();
    settle();
    EXPECT_EQ(sheet.openList(), VerifyFolderView::ListKind::extra);
    EXPECT_TRUE(shows(sheet.workContent(), "CLIP/notes.txt"));
    shot("verify-mismatch.png");
    showAtGoldenPath();
    EXPECT_EQ(sheet.openList(), VerifyFolderView::ListKind::extra);
    expectGolden("verify/sheet-mismatch.png");
}

TEST_F(VerifySheetTest, ANoManifestFolderShowsCouldNotVerifyWithItsRecordPanel) {
    test::writeClips(dir, "PLAIN");
    host.picks.push_back({dir / "PLAIN"});
    button(sheet.workContent(), "chooseFolder")->click();
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Failed>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "Could not verify: no check was made"));
    EXPECT_TRUE(shows(sheet.workContent(), "no check was made: the record says so, and why"));
    EXPECT_FALSE(shows(sheet.workContent(), "Re-reads every file")) << "no description under a failure";
    ASSERT_TRUE(sheet.footer());
    EXPECT_FALSE(button(sheet.footer(), "emailSummary"));
    shot("verify-nomanifest.png");
}

TEST_F(VerifySheetTest, RenamedAndFingerprintOnlyFolders) {
    const auto folder = test::sealedFolder(dir, "R");
    std::filesystem::rename(folder / "CLIP/A001C002.mov", folder / "CLIP/A001C002_renamed.mov");
    verifyFromSheet(folder);
    EXPECT_TRUE(shows(sheet.workContent(), "under a different name"));
    button(sheet.workContent(), "tally-renamed")->click();
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "CLIP/A001C002.mov  \u2192  CLIP/A001C002_renamed.mov   ("));

    test::writeClips(dir, "MARKS");
    if (!test::fingerprint(dir / "MARKS/CLIP/A001C001.mov")) GTEST_SKIP() << "no user extended attributes here";
    test::fingerprint(dir / "MARKS/CLIP/A001C002.mov");
    host.picks.push_back({dir / "MARKS"});
    sheet.verifyAnother();  // after a manifest result: the folder chooser
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Failed>(); }));
    settle();
    host.picks.push_back({dir / "MARKS"});
    button(sheet.workContent(), "Check stored fingerprints instead…")->click();
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::DiscoveredFingerprints>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "Check 2 files"));
    EXPECT_TRUE(shows(sheet.workContent(), "67%"));
    EXPECT_TRUE(shows(sheet.workContent(), "1 file(s) here carry no fingerprint and will NOT be checked."));
    shot("verify-survey.png");
    button(sheet.workContent(), "startCheck")->click();
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::FinishedFingerprints>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "Against the files' own stored fingerprints, not a manifest."));
    EXPECT_TRUE(shows(sheet.workContent(), "VERIFIED AGAINST STORED FINGERPRINTS"));
    EXPECT_EQ(button(sheet.footer(), "verifyAnother")->text(), "Verify another");
    shot("verify-fingerprints.png");
}

TEST_F(VerifySheetTest, SealBatchAndCompareFromTheSheet) {
    test::writeClips(dir, "ARCHIVE");
    sheet.selectJob(VerifyPlusJob::seal);
    settle();
    EXPECT_FALSE(button(sheet.workContent(), "sealThisFolder")->isEnabled());
    host.picks.push_back({dir / "ARCHIVE"});
    button(sheet.workContent(), "Choose a folder…")->click();
    settle();
    EXPECT_TRUE(button(sheet.workContent(), "sealThisFolder")->isEnabled());
    shot("seal-setup.png");
    button(sheet.workContent(), "sealThisFolder")->click();
    ASSERT_EQ(host.stored.size(), 3u) << "format, digest and directory hashes are stored before the seal";
    ASSERT_TRUE(spinUntil([&] { return sheet.plus().phase().is<VerifyPlusPhase::Sealed>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "SEALED"));
    EXPECT_TRUE(shows(sheet.workContent(), "0001"));
    EXPECT_FALSE(sheet.footer()) << "a seal has no footer";
    EXPECT_TRUE(sheet.headerAccessory());
    shot("seal-result.png");

    sheet.selectJob(VerifyPlusJob::batch);
    settle();
    test::writeClips(dir, "LOOSE");
    host.picks.push_back({dir / "ARCHIVE", dir / "LOOSE"});
    button(sheet.workContent(), "Add folders…")->click();
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "2 queued"));
    sheet.plus().setBatchSeals(true);
    sheet.plus().setSealReseal(VF::ResealPolicy::replace);
    sheet.plus().setSealFormat(VF::SealFormat::checksumList);
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "Replace the record")) << "the policy in force shows before a batch seal";
    EXPECT_TRUE(shows(sheet.workContent(), "OVERWRITES the existing record in place"));
    shot("batch-setup.png");
    sheet.plus().setBatchSeals(false);
    button(sheet.workContent(), "runBatch")->click();
    ASSERT_TRUE(spinUntil([&] { return sheet.plus().phase().is<VerifyPlusPhase::Batched>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "ATTENTION NEEDED"));
    EXPECT_TRUE(shows(sheet.workContent(), "1 of 2 folders succeeded \u00B7 1 failed."));
    shot("batch-result.png");

    sheet.selectJob(VerifyPlusJob::compare);
    test::writeClips(dir, "COPY");
    sheet.plus().setCompareReference(dir / "ARCHIVE");
    sheet.plus().setCompareCandidate(dir / "COPY");
    settle();
    button(sheet.workContent(), "compare")->click();
    ASSERT_TRUE(spinUntil([&] { return sheet.plus().phase().is<VerifyPlusPhase::Compared>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "COMPLETE"));
    EXPECT_TRUE(shows(sheet.workContent(), "compared by content (xxHash128)"));
    ASSERT_TRUE(sheet.footer());
    EXPECT_EQ(button(sheet.footer(), "verifyAnother")->text(), "Compare another pair");
    EXPECT_FALSE(button(sheet.footer(), "emailSummary"));
    shot("compare-result.png");
    button(sheet.footer(), "verifyAnother")->click();
    EXPECT_TRUE(sheet.plus().phase().is<VerifyPlusPhase::Idle>());
    EXPECT_TRUE(sheet.plus().compareReference());
}

TEST_F(VerifySheetTest, DropsAreRoutedOrRefusedWithTheEnginesSentence) {
    sheet.selectJob(VerifyPlusJob::seal);
    sheet.setMailNote("old note");
    sheet.handleDropAnswer(DropIntake::verify({"file:///a", "file:///b"}));
    EXPECT_EQ(sheet.plus().job(), VerifyPlusJob::verify);
    EXPECT_FALSE(sheet.mailNote());
    ASSERT_TRUE(VerifyIntakeInbox::shared().note());
    EXPECT_EQ(*VerifyIntakeInbox::shared().note(),
              "2 items were dropped. Drop one folder or one record at a time; to check several folders in one go, "
              "use Batch.");
    settle();
    ASSERT_TRUE(sheet.workContent()->findChild<QWidget*>("inboxNote"));

    const auto folder = test::sealedFolder(dir, "DROP");
    sheet.handleDrop({"file://" + folder.string()});
    ASSERT_TRUE(spinUntil([&] { return flow.phase().is<VerifyFolderPhase::Discovered>(); }));
    EXPECT_FALSE(VerifyIntakeInbox::shared().note());
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "Verify 3 files"));
    EXPECT_TRUE(sheet.canStartOver());
    sheet.startOver();
    EXPECT_TRUE(flow.phase().is<VerifyFolderPhase::Idle>());
}

TEST_F(VerifySheetTest, ListLinesFollowTheirFormats) {
    using verifyui::manifestListLines;
    using K = VerifyFolderView::ListKind;
    VF::Result r;
    r.corrupted = {{"a.mov", std::string(32, 'e'), std::nullopt, 1, std::nullopt},
                   {"b.mov", std::nullopt, std::nullopt, 1, std::string("\u2068gone\u2069")},
                   {"c.mov", std::string(16, 'f'), std::string(17, 'd'), 1, std::nullopt}};
    r.renamed = {{"x.mov", "y.mov", "", 3}};
    r.unreadable = {{"u.mov", std::nullopt, std::nullopt, 0, std::nullopt}};
    const auto corrupted = manifestListLines(K::corrupted, r);
    EXPECT_EQ(corrupted[0], "a.mov  \u00B7  expected eeeeeeeeeeeeeeee\u2026 \u00B7 found \u2014");
    EXPECT_EQ(corrupted[1], "b.mov  \u00B7  gone");
    EXPECT_EQ(corrupted[2], "c.mov  \u00B7  expected ffffffffffffffff \u00B7 found dddddddddddddddd\u2026");
    EXPECT_EQ(manifestListLines(K::renamed, r)[0], "x.mov  \u2192  y.mov   (\u2014)");
    EXPECT_EQ(manifestListLines(K::unreadable, r)[0], "u.mov  \u00B7  could not be read");
    EXPECT_TRUE(manifestListLines(K::fpVerified, r).empty());
    EXPECT_EQ(VerifyFolderView::listKindFromRawValue("fpNoFingerprint"), K::fpNoFingerprint);
    EXPECT_FALSE(VerifyFolderView::listKindFromRawValue("FPNOFINGERPRINT"));
    VF::FingerprintResult f;
    f.mismatched = {{"m.mov", "s1", std::nullopt, std::nullopt, 1, "2026-03-11T09:41:07Z", std::nullopt}};
    EXPECT_EQ(verifyui::fingerprintListLines(K::fpMismatched, f)[0],
              "m.mov\n    stored s1\n    now    ?\n    written 2026-03-11T09:41:07Z");
}

TEST_F(VerifySheetTest, AListShowsAtMostThreeHundredRowsButCopiesThemAll) {
    std::vector<std::string> lines;
    for (int i = 0; i < 301; ++i) lines.push_back("file" + std::to_string(i));
    std::unique_ptr<QWidget> panel(verifyui::listPanel("MATCHED", lines));
    EXPECT_TRUE(shows(panel.get(), "… and 1 more. Use “Copy list” for the full set."));
    lines.pop_back();
    std::unique_ptr<QWidget> exact(verifyui::listPanel("MATCHED", lines));
    EXPECT_FALSE(shows(exact.get(), "more."));
    button(exact.get(), "copyList")->click();
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 299);
    EXPECT_FALSE(QApplication::clipboard()->text().endsWith('\n'));
}

TEST_F(VerifySheetTest, TheProgressViewClampsAndSaysStarting) {
    verifyui::ProgressView view("Sealing A", {}, "caption", [] {});
    EXPECT_EQ(view.fraction(), 0);
    EXPECT_EQ(view.counterText(), "0 / 0");
    EXPECT_EQ(view.currentFileText(), "Starting…");
    view.setProgress({"C001.mov", 3, 4, 900, 600});
    EXPECT_EQ(view.fraction(), 1);
    EXPECT_EQ(view.currentFileText(), "C001.mov");
}

}  // namespace
