// A wrangler's road through the screens on the real queue: a card-like folder and a destination
// folder dropped on the zones, the card named in the panel, started, and watched to the proven end.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ScreensFixture.h"
#include "kit/Buttons.h"
#include "kit/ZidodevTextField.h"
#include "transfers/DropZones.h"
#include "transfers/TransferPanel.h"
#include "transfers/TransferRow.h"
#include "transfers/TransfersView.h"
#include "transfers/VerdictViews.h"

namespace marlox::test {
namespace {

using namespace zidodev;
using namespace zidodev::transfersui;

TEST(OffloadThroughScreens, ACardDroppedNamedAndStartedEndsProvenAndSafeToErase) {
    ScreensFixture f;
    const auto card = f.card("A001");
    const auto dest = f.folder("T7");
    auto& model = f.makeScreens();
    f.mount({testVolume("A001", card), testVolume("T7", dest, VolumeKind::ssd)});
    model.setMode(CopyMode::pro);

    DropZone sources(AppModel::Role::source, *f.context, *f.cards);
    DropZone destinations(AppModel::Role::destination, *f.context, *f.cards);
    sources.resize(300, 400);
    destinations.resize(300, 400);
    ASSERT_TRUE(dropDisk(sources, card.string()));
    ASSERT_TRUE(dropDisk(destinations, dest.string()));
    EXPECT_EQ(sources.countText(), "1");
    EXPECT_EQ(destinations.countText(), "1");

    TransferPanel panel(model, &ScreensFixture::now);
    panel.resize(900, 420);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.startButton()->text(), "Add 1 Transfers");
    auto* name = panel.nameField(card.string());
    ASSERT_NE(name, nullptr);
    name->lineEdit()->setText("Day 1 · A cam");
    EXPECT_EQ(panel.drafts().labels.at(card.string()), "Day 1 · A cam");

    TransfersView list(model, *f.cards, f.desktopActions);
    list.resize(900, 500);
    list.show();

    panel.startButton()->click();
    // The destinations are probed on workers before anything is queued.
    ASSERT_TRUE(waitUntil([&] { return !model.manager().transfers().empty(); }));
    ASSERT_EQ(model.manager().transfers().size(), 1u);
    EXPECT_FALSE(model.transferPanelOpen());
    EXPECT_EQ(model.label(card.string()), "Day 1 · A cam");

    // The card view and its row are the same widgets from the first progress to the end.
    const auto key = f.cards->cards().front().key;
    auto* cardView = list.card(key);
    ASSERT_NE(cardView, nullptr);
    const std::string id = model.manager().transfers().front().id;
    auto* row = cardView->row(id);
    ASSERT_NE(row, nullptr);

    ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(list.card(key), cardView);
    EXPECT_EQ(cardView->row(id), row);
    EXPECT_EQ(model.manager().transfers().front().state, TransferState::done);
    EXPECT_TRUE(model.manager().transfers().front().warningTexts.empty());
    EXPECT_EQ(row->statusText(), "✓ Content proven");
    EXPECT_EQ(list.doneCount()->plainText(), "1 done");
    EXPECT_EQ(readFile(std::filesystem::path(model.manager().transfers().front().destPath) / "PRIVATE/M4ROOT/CLIP/C0002.MP4"),
              footage(4096 + 2 * 513, 2));

    // Every copy is proven; the card waits for Safe Erase's check of the backups.
    ASSERT_TRUE(std::holds_alternative<CardVerdict::WithheldVerdict>(f.cards->cards().front().summary.verdict));
    EXPECT_EQ(cardView->chip()->text(), "1 OF 1 COPIES PROVEN · SAFE ERASE IS CHECKING THE BACKUPS");
    f.cards->setSafeEraseStatus({{card.string(), SafeEraseStatus{SafeEraseStatus::Kind::verified, 3}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(list.card(key), cardView);
    EXPECT_EQ(cardView->chip()->text(), "SAFE TO ERASE · 1 OF 1 COPIES PROVEN BY CONTENT");
    EXPECT_FALSE(cardView->eraseButton()->isHidden());
    EXPECT_EQ(cardView->card().name, "Day 1 · A cam");
}

}  // namespace
}  // namespace marlox::test
