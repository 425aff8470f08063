#include "transfers/TransferPanel.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>

#include "Goldens.h"
#include "ScreensFixture.h"
#include "kit/Buttons.h"
#include "kit/Notes.h"
#include "kit/Pills.h"
#include "kit/Theme.h"
#include "kit/ZidodevTextField.h"
#include "transfers/PanelControls.h"
#include "transfers/SourceViews.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::transfersui;

TEST(CardDrafts, FollowTheMediumAtEachPath) {
    using S = CardDrafts::Source;
    CardDrafts d;
    d.sync({S{"/a", "uuid:1", ""}, S{"/b", "uuid:2", "B-cam"}});
    EXPECT_EQ(d.labels, (std::map<std::string, std::string>{{"/a", ""}, {"/b", "B-cam"}}));
    d.labels["/a"] = "Day 1";  // typed
    // Another source comes: A keeps its name, C is seeded.
    d.sync({S{"/a", "uuid:1", ""}, S{"/b", "uuid:2", "B-cam"}, S{"/c", "uuid:3", "C"}});
    EXPECT_EQ(d.labels.at("/a"), "Day 1");
    EXPECT_EQ(d.labels.at("/c"), "C");
    // Another card at A's path: the typed name goes, the row is seeded for the new card.
    d.sync({S{"/a", "uuid:9", "From preset"}, S{"/b", "uuid:2", "B-cam"}});
    EXPECT_EQ(d.labels.at("/a"), "From preset");
    EXPECT_FALSE(d.labels.count("/c"));
    EXPECT_FALSE(d.seeded.count("/c"));
    // A preset's card name changes: untouched drafts follow, edited ones stay.
    d.labels["/b"] = "Edited";
    d.reseedUntouched({S{"/a", "uuid:9", "New preset"}, S{"/b", "uuid:2", "New B"}});
    EXPECT_EQ(d.labels.at("/a"), "New preset");
    EXPECT_EQ(d.labels.at("/b"), "Edited");
    // Edited back to exactly the seeded text counts as untouched again.
    d.labels["/b"] = "B-cam";
    d.reseedUntouched({S{"/a", "uuid:9", "New preset"}, S{"/b", "uuid:2", "New B"}});
    EXPECT_EQ(d.labels.at("/b"), "New B");
}

struct PanelSetup {
    ScreensFixture f;
    AppModel* model = nullptr;
    std::filesystem::path cardA, cardB, destA, destB;
    PanelSetup() {
        cardA = f.card("A001", 1);
        cardB = f.card("B001", 1);
        destA = f.folder("T7");
        destB = f.folder("RAID");
        model = &f.makeScreens();
        f.mount({testVolume("A001", cardA), testVolume("B001", cardB), testVolume("T7", destA, VolumeKind::ssd),
                 testVolume("RAID", destB, VolumeKind::external)});
        model->setMode(CopyMode::pro);
        model->addSource(cardA.string());
        model->addSource(cardB.string());
        model->addDestination(destA.string());
        model->addDestination(destB.string());
    }
};

TEST(TransferPanel, HeaderChipsCountAndCards) {
    PanelSetup s;
    TransferPanel panel(*s.model, &ScreensFixture::now);
    grabWidget(panel, {1000, 420});
    const auto chips = TransferPanel::modeChips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].label, "FAST");
    EXPECT_EQ(chips[0].desc, "Size check");
    EXPECT_EQ(chips[2].label, "PRO");
    EXPECT_EQ(chips[2].desc, "Copy proven");
    EXPECT_TRUE(panel.chips()[2]->selected());
    panel.chips()[0]->click();
    EXPECT_EQ(s.model->mode(), CopyMode::verified);
    EXPECT_TRUE(panel.chips()[0]->selected());
    EXPECT_FALSE(panel.chips()[2]->selected());

    EXPECT_EQ(panel.cardsHeading(), "CARDS");
    EXPECT_EQ(panel.startButton()->text(), "Add 4 Transfers");
    EXPECT_EQ(panel.startButton()->toolTip(),
              "Start 4 transfers: this is the only step; there is nothing to confirm afterwards.");
    EXPECT_TRUE(panel.cardsScroll()->isHidden());
    EXPECT_TRUE(panel.detailsSection()->isHidden());
    EXPECT_EQ(panel.productionFieldNames(), (std::vector<std::string>{"Production", "Client", "Director", "DP", "Location"}));
    EXPECT_EQ(panel.previewCardName(), "A001");
    EXPECT_TRUE(panel.previewText().endsWith("/…"));
    EXPECT_TRUE(panel.previewTooltip().startsWith(
        "The line beside the folder icon is the FIRST card's. Each card lands where its own preset says:\n\nA001 · "
        "current settings · "));

    // A narrow window drops the title first, then the evidence lines and the full shoot date.
    panel.resize(420, 420);
    QApplication::processEvents();
    EXPECT_EQ(panel.headerVariant(), 2);
    EXPECT_TRUE(panel.shootDate()->compact());
}

TEST(TransferPanel, TierChipOnlyWhenACardRunsAtAnotherTier) {
    PanelSetup s;
    Preset fast("p-fast", "Dailies Fast");
    fast.mode = CopyMode::verified;
    s.model->prefs().update([&](OrganizePrefs& p) { p.presets = {fast}; });
    s.model->setPreset(std::string("p-fast"), s.cardA.string());
    TransferPanel panel(*s.model, &ScreensFixture::now);
    grabWidget(panel, {1000, 420});
    auto* chip = panel.tierChip(s.cardA.string());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), QString::fromStdString("Runs at FAST: the preset “" + Bidi::isolated("Dailies Fast") +
                                                      "” sets this card’s tier, not the PRO chosen above."));
    EXPECT_EQ(panel.tierChip(s.cardB.string()), nullptr);
    s.model->setMode(CopyMode::verified);
    EXPECT_EQ(panel.tierChip(s.cardA.string()), nullptr);
    // The verification rule matches the volume name and wins over the preset.
    s.model->prefs().update([](OrganizePrefs& p) { p.verifyOverride = {true, "A0*", CopyMode::pro}; });
    ASSERT_NE(panel.tierChip(s.cardA.string()), nullptr);
    EXPECT_EQ(panel.tierChip(s.cardA.string())->toolTip(),
              "Runs at PRO: a verification rule for this card name sets its tier, not the FAST chosen above.");
}

// The preset column is 112 points; a label that needs more widens it while the name field gives
// way, up to 176 points, past which a long preset name is cut in the middle.
TEST(TransferPanel, PresetMenuShowsItsWholeLabelWhileThereIsRoom) {
    PanelSetup s;
    s.model->prefs().update(
        [](OrganizePrefs& p) { p.presets = {Preset("p-a", "A"), Preset("p-long", std::string(60, 'L'))}; });
    s.model->setPreset(std::string("p-a"), s.cardB.string());
    TransferPanel panel(*s.model, &ScreensFixture::now);
    grabWidget(panel, {1000, 420});
    auto* current = panel.presetMenu(s.cardA.string());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->labelText(), "Current settings");
    const double needed = 20 + QFontMetricsF(kit::monoFont(11)).horizontalAdvance(current->labelText());
    EXPECT_GT(needed, 112) << "the case needs a label wider than the column";
    EXPECT_GE(current->width(), std::ceil(needed));
    EXPECT_EQ(panel.presetMenu(s.cardB.string())->width(), 112);
    s.model->setPreset(std::string("p-long"), s.cardB.string());
    grabWidget(panel, {1000, 420});
    EXPECT_EQ(panel.presetMenu(s.cardB.string())->width(), 176);
}

TEST(TransferPanel, ProductionFieldsAreStoredAfterAPauseOnceAndOnStart) {
    PanelSetup s;
    TransferPanel panel(*s.model, &ScreensFixture::now);
    grabWidget(panel, {1000, 420});
    auto* client = panel.productionField("Client");
    ASSERT_NE(client, nullptr);
    int saves = 0;
    QObject::connect(&s.model->prefs(), &Prefs::changed, [&] { ++saves; });
    for (const char* typed : {"Z", "Zi", "Zir", "Zira", "Ziraro"}) client->lineEdit()->setText(typed);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(panel.productionCommitPending());
    ASSERT_TRUE(waitUntil([&] { return !panel.productionCommitPending(); }, 5));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(s.model->prefs().data().cameraProduction.at("Client"), "Ziraro");
    // Typed back to the stored value: nothing is written, the draft is still cleared.
    client->lineEdit()->setText("Zirar");
    client->lineEdit()->setText("Ziraro");
    panel.commitProductionDrafts();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(panel.productionDrafts().empty());
    // Typed and started at once: stored before anything is queued.
    client->lineEdit()->setText("Another");
    panel.start();
    EXPECT_EQ(s.model->prefs().data().cameraProduction.at("Client"), "Another");
}

TEST(TransferPanel, MissingElementsBlockTheStartAndTheShortcut) {
    PanelSetup s;
    TransferElement scene{"e1", "Scene", "", TransferElement::Kind::text, {}, false};
    TransferElement unit{"e2", "Unit", "", TransferElement::Kind::dropdown, {"A", "B"}, false};
    s.model->prefs().update([&](OrganizePrefs& p) {
        p.elements = {scene, unit};
        p.folderFormat = "{Scene}/{Unit}/{Source Name}";
    });
    TransferPanel panel(*s.model, &ScreensFixture::now);
    grabWidget(panel, {1000, 520});
    EXPECT_FALSE(panel.detailsSection()->isHidden());
    EXPECT_EQ(panel.values().at("Unit"), "A");  // a dropdown starts on its first choice
    ASSERT_EQ(panel.missingElements().size(), 1u);
    EXPECT_EQ(panel.missingElements().front().name, "Scene");
    EXPECT_FALSE(panel.startButton()->isEnabled());
    ASSERT_NE(panel.missingNote(), nullptr);
    EXPECT_EQ(panel.missingNote()->paragraphs(),
              std::vector<QString>{"Add is unavailable until these have a value: Scene"});
    emit panel.startShortcut()->activated();
    EXPECT_TRUE(s.model->manager().transfers().empty());
    // Only blanks are still missing.
    static_cast<kit::ZidodevTextField*>(panel.detailInput("Scene"))->lineEdit()->setText("  \n");
    EXPECT_FALSE(panel.startButton()->isEnabled());
    static_cast<kit::ZidodevTextField*>(panel.detailInput("Scene"))->lineEdit()->setText("12A");
    EXPECT_TRUE(panel.startButton()->isEnabled());
    EXPECT_EQ(panel.missingNote(), nullptr);
    EXPECT_NE(panel.previewText().indexOf("12A/A/"), -1);
}

TEST(TransferPanel, OneShortcutAtATime) {
    PanelSetup s;
    QWidget window;
    auto* panel = new TransferPanel(*s.model, &ScreensFixture::now, &window);
    auto* bar = new TransferPanelBar(*s.model, &window);
    bar->hide();
    grabWidget(window, {1000, 600});
    EXPECT_TRUE(panel->startShortcut()->isEnabled());
    EXPECT_FALSE(bar->shortcut()->isEnabled());
    EXPECT_EQ(bar->countText(), "4 ready");
    EXPECT_EQ(bar->showButton()->toolTip(), "Show the transfer panel. 4 transfers ready.");
    panel->collapse();
    EXPECT_FALSE(s.model->transferPanelOpen());
    panel->hide();
    bar->show();
    EXPECT_FALSE(panel->startShortcut()->isEnabled());
    EXPECT_TRUE(bar->shortcut()->isEnabled());
    emit bar->shortcut()->activated();
    EXPECT_TRUE(s.model->transferPanelOpen());
    EXPECT_TRUE(s.model->manager().transfers().empty());
}

TEST(ShootDateControl, TodayYesterdayAndBackdated) {
    ScreensFixture f;
    auto& model = f.makeScreens();
    ShootDateControl control(model, &ScreensFixture::now);
    grabWidget(control);
    EXPECT_EQ(control.pillText(), "Today");
    EXPECT_EQ(control.toolTip(), "Files will be dated today (2026-01-01)");
    EXPECT_FALSE(control.backdated());
    control.togglePopover();
    EXPECT_TRUE(control.todayPill()->isActive());
    EXPECT_TRUE(control.useTodayButton()->isHidden());
    control.yesterdayPill()->click();
    EXPECT_TRUE(control.backdated());
    EXPECT_TRUE(control.yesterdayActive());
    EXPECT_EQ(control.pillText(), "Wed, Dec 31");
    EXPECT_EQ(control.toolTip(), "Files will be dated 2025-12-31 (backdated)");
    EXPECT_EQ(control.statusText()->text(), "Backdated: files dated 2025-12-31");
    EXPECT_FALSE(control.useTodayButton()->isHidden());
    control.setCompact(true);
    EXPECT_EQ(control.pillText(), "Dec 31");
    control.useTodayButton()->click();
    EXPECT_FALSE(control.backdated());
    EXPECT_EQ(control.pillText(), "Today");
    control.popover()->hide();
}

TEST(TransferPanel, GoldenTwoCardsTwoDrives) {
    PanelSetup s;
    TransferPanel panel(*s.model, &ScreensFixture::now);
    expectMatchesGolden(grabWidget(panel, {1000, 400}, kit::Theme::stage), "transfers/panel-two-cards.png");
}

}  // namespace
}  // namespace marlox::test
