// One road through the Verify · Seal · Compare sheet on what an offload really leaves behind: a
// card-like folder offloaded by the copy engine, verified from the sheet, damaged and verified
// again, a plain folder sealed, and the card compared with its copies. Every step goes through
// the sheet's own buttons; the engine does all file work.
#include <gtest/gtest.h>

#include "Footage.h"
#include "VerifyFolders.h"
#include "VerifySheetHarness.h"
#include "copy/CopyRun.h"

using namespace marlox;
using namespace marlox::zidodev;
using marlox::test::spinUntil;
namespace fs = std::filesystem;

namespace {

using test::button;
using test::shows;

void makeCard(const test::TempDir& card) {
    card.write("DCIM/100CANON/A001C001.MOV", test::footage(300'000, 1));
    card.write("DCIM/100CANON/A001C002.MOV", test::footage(70'000, 2));
    card.write("DCIM/100CANON/A001C003.MOV", test::footage(70'001, 3));
    card.write("PRIVATE/AUDIO/take.wav", test::footage(5'000, 4));
    card.write("notes.txt", "slate 1");
}

// What a person gets from a Pro offload: the copy read back, its lists and its ASC MHL history.
fs::path offload(const test::TempDir& card, const test::TempDir& dest, CopyMode mode) {
    const CopyEngine::CopyRequest request{.source = card.path(),
                                          .destRoot = dest.path(),
                                          .folderName = "A001",
                                          .mode = mode,
                                          .algo = HashAlgorithm::xxh128,
                                          .writeHashFile = true,
                                          .writeASCMHL = mode == CopyMode::pro};
    const auto result = CopyEngine::performCopy(request);
    EXPECT_TRUE(result.success) << result.errors << " errors";
    EXPECT_EQ(result.copiedFiles, 5);
    return dest / "A001";
}

class VerifyEndToEnd : public test::VerifySheetHarness {
protected:
    void compareFromSheet(const fs::path& reference, const fs::path& candidate) {
        sheet.selectJob(VerifyPlusJob::compare);
        if (sheet.plus().phase().is<VerifyPlusPhase::Compared>()) sheet.startOver();
        settle();
        host.picks.push_back({reference});
        button(sheet.workContent()->findChild<QWidget*>("referenceSlot"), "slotButton")->click();
        settle();
        host.picks.push_back({candidate});
        button(sheet.workContent()->findChild<QWidget*>("candidateSlot"), "slotButton")->click();
        settle();
        button(sheet.workContent(), "compare")->click();
        ASSERT_TRUE(spinUntil([&] { return sheet.plus().phase().is<VerifyPlusPhase::Compared>(); }));
        settle();
    }
};

TEST_F(VerifyEndToEnd, OffloadVerifyDamageSealAndCompare) {
    test::TempDir card, dest, second, plain;
    makeCard(card);
    const fs::path copy = offload(card, dest, CopyMode::pro);
    ASSERT_TRUE(fs::is_directory(copy / "ascmhl"));

    // The offload as delivered: every file re-read and matched against the chain it carries.
    verifyFromSheet(copy);
    const auto& passed = flow.phase().as<VerifyFolderPhase::Finished>()->result;
    EXPECT_TRUE(passed.passed());
    EXPECT_EQ(passed.matched.size(), 5u);
    EXPECT_TRUE(shows(sheet.workContent(), "VERIFIED"));
    EXPECT_FALSE(shows(sheet.workContent(), "NOT VERIFIED"));
    EXPECT_TRUE(shows(sheet.workContent(), "5 of 5 recorded files re-read and matched"));
    ASSERT_TRUE(sheet.footer());

    // One bit of one clip goes bad on the shuttle drive.
    test::flipByte(copy / "DCIM/100CANON/A001C002.MOV", 40'000);
    verifyFromSheet(copy);
    const auto& failed = flow.phase().as<VerifyFolderPhase::Finished>()->result;
    EXPECT_FALSE(failed.passed());
    ASSERT_EQ(failed.corrupted.size(), 1u);
    EXPECT_EQ(failed.corrupted[0].rel, "DCIM/100CANON/A001C002.MOV");
    EXPECT_TRUE(shows(sheet.workContent(), "NOT VERIFIED"));
    button(sheet.workContent(), "tally-corrupted")->click();
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "DCIM/100CANON/A001C002.MOV  \u00B7  expected "));

    // A folder with no record gets one: the seal writes the first generation of its chain.
    plain.write("SOUND/T001.wav", test::footage(9'000, 7));
    plain.write("SOUND/T002.wav", test::footage(9'001, 8));
    sheet.selectJob(VerifyPlusJob::seal);
    settle();
    host.picks.push_back({plain.path()});
    button(sheet.workContent(), "Choose a folder…")->click();
    settle();
    button(sheet.workContent(), "sealThisFolder")->click();
    ASSERT_TRUE(spinUntil([&] { return sheet.plus().phase().is<VerifyPlusPhase::Sealed>(); }));
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "SEALED"));
    EXPECT_TRUE(fs::is_directory(plain / "ascmhl"));
    sheet.selectJob(VerifyPlusJob::verify);
    settle();
    verifyFromSheet(plain.path());
    EXPECT_TRUE(flow.phase().as<VerifyFolderPhase::Finished>()->result.passed()) << "the seal verifies";

    // The card against a second, clean offload, then against the damaged one.
    const fs::path clean = offload(card, second, CopyMode::source);
    compareFromSheet(card.path(), clean);
    const auto* same = sheet.plus().phase().as<VerifyPlusPhase::Compared>();
    EXPECT_TRUE(same->result.passed());
    EXPECT_EQ(same->result.matched.size(), 5u);
    EXPECT_TRUE(shows(sheet.workContent(), "COMPLETE"));
    EXPECT_FALSE(shows(sheet.workContent(), "NOT COMPLETE"));

    compareFromSheet(card.path(), copy);
    const auto* differs = sheet.plus().phase().as<VerifyPlusPhase::Compared>();
    EXPECT_FALSE(differs->result.passed());
    ASSERT_EQ(differs->result.differing.size(), 1u);
    EXPECT_TRUE(shows(sheet.workContent(), "NOT COMPLETE"));
    button(sheet.workContent(), "Differing")->click();
    settle();
    EXPECT_TRUE(shows(sheet.workContent(), "DCIM/100CANON/A001C002.MOV"));
    EXPECT_EQ(host.anyRunning(), 0) << "nothing is left counted as running";
}

}  // namespace
