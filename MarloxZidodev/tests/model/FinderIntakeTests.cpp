// Records the file manager hands over, on a real model and verification flow: the verify sheet
// opens only where a tool may open, refusals and the busy sentence reach the inbox, and a
// running check is never replaced.
#include <gtest/gtest.h>

#include <QUrl>

#include "ModelFixture.h"
#include "RecordingToolHost.h"
#include "VerifyFolders.h"
#include "model/FinderIntake.h"
#include "model/VerifyFlow.h"
#include "model/VerifyIntakeInbox.h"
#include "model/VerifyStores.h"

namespace marlox::test {
namespace {

using namespace zidodev;

struct IntakeFixture : ModelFixture {
    RecordingToolHost host;
    std::unique_ptr<VerifyFlow> flow;
    std::unique_ptr<FinderIntake> intake;
    std::vector<FinderIntake::Alert> alerts;
    int activations = 0;
    int settled = 0;

    IntakeFixture() {
        VerifyStores::shared().clear();
        VerifyIntakeInbox::shared().setNote(std::nullopt);
        make();
        flow = std::make_unique<VerifyFlow>(host);
        FinderIntake::Hooks hooks;
        hooks.activate = [this] { ++activations; };
        hooks.alert = [this](const FinderIntake::Alert& alert) { alerts.push_back(alert); };
        intake = std::make_unique<FinderIntake>(*model, *flow, std::move(hooks));
        QObject::connect(intake.get(), &FinderIntake::settled, [this] { ++settled; });
    }
    ~IntakeFixture() {
        flow->cancelVerify();
        VerifyIntakeInbox::shared().setNote(std::nullopt);
    }
    void open(const std::filesystem::path& path) {
        const int before = settled;
        intake->openFromFinder(QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString());
        ASSERT_TRUE(waitUntil([&] { return settled > before; }));
    }
    const std::optional<std::string>& note() { return VerifyIntakeInbox::shared().note(); }
};

const std::string busySentence =
    "A check is running, so nothing was started. Drop it again once this one has finished.";

TEST(FinderIntake, AnotherToolSheetOrAWindowDialogKeepsTheRecordOutWithAnAlert) {
    IntakeFixture f;
    const auto folder = sealedFolder(f.dir, "A001", VerifyFolder::SealFormat::classicMHL);
    std::filesystem::path mhl;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".mhl") mhl = e.path();
    ASSERT_FALSE(mhl.empty());
    VerifyIntakeInbox::shared().setNote("An earlier refusal.");

    f.model->showSheet(AppModel::ActiveSheet::settings, true);
    f.open(mhl);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "\u2068" + mhl.filename().string() + "\u2069 was not opened yet");
    EXPECT_EQ(f.alerts[0].information, "Another window of Marlox Vudoduz is open. Finish or close it, then open the "
                                       "record again; Verify will check the folder it describes.");
    EXPECT_EQ(f.model->activeSheet(), AppModel::ActiveSheet::settings);
    EXPECT_EQ(f.note(), "An earlier refusal.");
    EXPECT_TRUE(f.flow->phase().is<VerifyFolderPhase::Idle>());

    // A pending confirmation or disk sheet in the window counts the same: no sheet over it.
    f.model->showSheet(AppModel::ActiveSheet::settings, false);
    AppModel::Dialogs dialogs;
    dialogs.safeEraseConfirm = true;
    f.model->setDialogs(dialogs);
    f.open(mhl);
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_FALSE(f.model->activeSheet());
    EXPECT_TRUE(f.flow->phase().is<VerifyFolderPhase::Idle>());
    EXPECT_EQ(f.activations, 2);
}

TEST(FinderIntake, AFolderOpensTheVerifySheetWithTheRefusal) {
    IntakeFixture f;
    const auto folder = f.folder("Footage");
    f.open(folder);
    EXPECT_TRUE(f.alerts.empty());
    EXPECT_EQ(f.model->activeSheet(), AppModel::ActiveSheet::verifyFolder);
    const auto expected = DropIntake::finderOpen(QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString().toStdString());
    ASSERT_TRUE(expected.refusal());
    EXPECT_EQ(f.note(), *expected.refusal());
    EXPECT_TRUE(f.flow->phase().is<VerifyFolderPhase::Idle>());
}

TEST(FinderIntake, ARecordWhileACheckRunsLeavesTheCheckAndSaysSo) {
    IntakeFixture f;
    const auto folder = sealedFolder(f.dir, "A001", VerifyFolder::SealFormat::ascmhl);
    const auto chain = folder / "ascmhl" / "ascmhl_chain.xml";
    ASSERT_TRUE(std::filesystem::exists(chain));
    f.model->showSheet(AppModel::ActiveSheet::verifyFolder, true);
    f.flow->setPhase(VerifyFolderPhase::Discovering{"/elsewhere"});
    f.open(chain);
    EXPECT_EQ(f.note(), busySentence);
    ASSERT_TRUE(f.flow->phase().is<VerifyFolderPhase::Discovering>());
    EXPECT_EQ(f.flow->phase().as<VerifyFolderPhase::Discovering>()->folder, "/elsewhere");
    EXPECT_EQ(f.model->activeSheet(), AppModel::ActiveSheet::verifyFolder);

    // Once it has ended, the record starts and the note is cleared.
    f.flow->setPhase(VerifyFolderPhase::Idle{});
    f.open(chain);
    EXPECT_FALSE(f.note());
    EXPECT_FALSE(f.flow->phase().is<VerifyFolderPhase::Idle>());
    ASSERT_TRUE(waitUntil([&] { return !f.flow->phase().isBusy(); }));
}

TEST(FinderIntake, ALoneFileAfterAFinishedCheckStartsTheFingerprintCheck) {
    IntakeFixture f;
    const auto clip = f.dir.write("loose/A001C001.mov", std::string(4096, 'x'));
    f.flow->setPhase(VerifyFolderPhase::Failed{"/earlier", "It failed."});
    VerifyIntakeInbox::shared().setNote("An earlier refusal.");
    f.intake->startVerification({DropIntake::VerifyTarget::Kind::loneFile, clip});
    EXPECT_FALSE(f.note());
    EXPECT_TRUE(f.flow->phase().is<VerifyFolderPhase::SurveyingFingerprints>());
    ASSERT_TRUE(waitUntil([&] { return !f.flow->phase().isBusy(); }));
}

}  // namespace
}  // namespace marlox::test
