// A wrangler's road through the whole window, as `scripts/run` builds it: a card folder from the
// disk grid onto the sources, a drive folder onto the destinations, start in the panel, and the
// row watched until it is done. Registered a second time under xvfb-run with a real X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "ScreensFixture.h"
#include "app/DiskSheetPresenter.h"
#include "app/ScreenWiring.h"
#include "disks/DiskViews.h"
#include "disks/HealthViews.h"
#include "disks/IngestBrowserView.h"
#include "disks/S3DialogView.h"
#include "kit/Buttons.h"
#include "kit/ZidodevTextField.h"
#include "transfers/DropZones.h"
#include "transfers/TransferPanel.h"
#include "transfers/TransferRow.h"
#include "transfers/TransfersView.h"
#include "window/ContentView.h"
#include "window/WorkArea.h"

namespace marlox::test {
namespace {

using namespace zidodev;

disksui::DiskGridCard* gridCard(QWidget& window, const std::string& name) {
    for (auto* card : window.findChildren<disksui::DiskGridCard*>())
        if (card->volume().name == name && card->isVisible()) return card;
    return nullptr;
}

// The window over the fixture's model as `scripts/run` builds it, with the card and the
// destination folder mounted.
struct WindowRoad {
    ScreensFixture f;
    AppModel& model = f.makeScreens();
    std::filesystem::path card = f.card("A001");
    std::filesystem::path dest = f.folder("Shuttle");
    std::unique_ptr<ContentView> window;

    WindowRoad() {
        model.prefs().acceptAgreement();
        model.setMode(CopyMode::pro);
        WindowServices services;
        services.screens = transferAndDiskScreens();
        services.openURL = [](const std::string&) { return true; };
        window = std::make_unique<ContentView>(model, std::move(services));
        window->resize(1280, 820);
        window->show();
        f.mount({testVolume("A001", card), testVolume("Shuttle", dest, VolumeKind::ssd)});
    }

    // Names the one card in the panel, starts, and watches its row to the end: the same row
    // (kept, never rebuilt) says what was proven once the card has finished and folded away.
    void startAndWatch(const std::string& sourcePath) {
        auto* work = window->workArea();
        ASSERT_TRUE(waitUntil([&] { return work->transferPanel() && work->transferPanel()->isVisible(); }));
        auto* panel = qobject_cast<transfersui::TransferPanel*>(work->transferPanel());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->startButton()->text(), "Add 1 Transfers");
        ASSERT_NE(panel->nameField(sourcePath), nullptr);
        panel->nameField(sourcePath)->lineEdit()->setText("Day 1 · A cam");
        panel->startButton()->click();
        ASSERT_TRUE(waitUntil([&] { return model.manager().transfers().size() == 1; }));

        model.setTransfersExpanded(true);
        QPointer<transfersui::TransferRow> row;
        ASSERT_TRUE(waitUntil([&] {
            for (auto* r : window->findChildren<transfersui::TransferRow*>())
                if (r->isVisible()) row = r;
            return row != nullptr;
        }));
        ASSERT_TRUE(waitUntil([&] { return f.allTerminal(); }));
        EXPECT_EQ(model.manager().transfers().front().state, TransferState::done);
        ASSERT_TRUE(waitUntil([&] { return row && row->statusText() == "✓ Content proven"; }, 10));
    }

    // The one copy of a clip under the destination.
    std::optional<std::filesystem::path> landed(const std::string& name) const {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dest))
            if (e.path().filename() == name) return e.path();
        return std::nullopt;
    }
};

TEST(OffloadThroughWindow, AFolderToAFolderStartedInThePanelReachesDone) {
    WindowRoad road;
    ASSERT_TRUE(waitUntil([&] { return gridCard(*road.window, "A001") && gridCard(*road.window, "Shuttle"); }));
    // Each disk card's own payload, dropped on its zone as the window system delivers a drag.
    auto* work = road.window->workArea();
    ASSERT_TRUE(dropOn(*work->sourceZone(), disksui::DiskDrag{gridCard(*road.window, "A001")->volume().path}.toMime()));
    ASSERT_TRUE(
        dropOn(*work->destinationZone(), disksui::DiskDrag{gridCard(*road.window, "Shuttle")->volume().path}.toMime()));
    EXPECT_EQ(road.model.sourcePaths(), std::vector<std::string>{road.card.string()});
    EXPECT_EQ(road.model.destinationPaths(), std::vector<std::string>{road.dest.string()});
    road.startAndWatch(road.card.string());
    EXPECT_EQ(readFile(std::filesystem::path(road.model.manager().transfers().front().destPath) /
                       "PRIVATE/M4ROOT/CLIP/C0002.MP4"),
              footage(4096 + 2 * 513, 2));
}

TEST(OffloadThroughWindow, AFolderPickedInTheBrowserToADriveReachesDone) {
    WindowRoad road;
    ASSERT_TRUE(waitUntil([&] { return gridCard(*road.window, "A001") && gridCard(*road.window, "Shuttle"); }));
    // The card's menu, as a secondary click opens it, then its browser over the window.
    auto* cardView = gridCard(*road.window, "A001");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), cardView->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(cardView, &click);
    auto* menu = cardView->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* browse = nullptr;
    for (auto* action : menu->actions())
        if (action->text() == "Browse folders…") browse = action;
    ASSERT_NE(browse, nullptr);
    browse->trigger();
    menu->close();
    auto* browser = qobject_cast<IngestBrowserView*>(road.window->floatingPanel(FloatingPanel::ingestBrowser));
    ASSERT_NE(browser, nullptr);
    const std::string folder = (road.card / "PRIVATE").string();
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = browser->visibleRows();
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.entry.path == folder; });
    }));
    for (const auto& r : browser->visibleRows())
        if (r.entry.path == folder) browser->toggleSelected(r.entry);
    browser->confirmButton()->click();
    EXPECT_EQ(road.window->floatingPanel(FloatingPanel::ingestBrowser), nullptr);
    ASSERT_EQ(road.model.folderSources().size(), 1u);
    EXPECT_EQ(road.model.folderSources().front().path, folder);

    ASSERT_TRUE(dropOn(*road.window->workArea()->destinationZone(),
                       disksui::DiskDrag{gridCard(*road.window, "Shuttle")->volume().path}.toMime()));
    road.startAndWatch(folder);
    const auto clip = road.landed("C0002.MP4");
    ASSERT_TRUE(clip);
    EXPECT_EQ(readFile(*clip), footage(4096 + 2 * 513, 2));
}

TEST(OffloadThroughWindow, TheDiskMenusSheetsFloatOverTheWindowWhileTheirFieldIsSet) {
    ScreensFixture f;
    auto& model = f.makeScreens();
    model.prefs().acceptAgreement();
    WindowServices services;
    services.screens = transferAndDiskScreens();
    // The wiring's sheets are its own; this window's presenter works on the fixture's.
    services.screens.diskSheets = [&f](AppModel& m, PresentPanel present, QObject* owner) {
        new DiskSheetPresenter(m, *f.sheets, std::move(present), std::make_shared<LockedSecretStore>(), owner);
    };
    ContentView window(model, std::move(services));
    window.resize(1100, 760);
    window.show();
    Volume volume = testVolume("A001", f.card("A001"));
    f.mount({volume});

    f.sheets->setRenaming(volume);
    auto* rename = qobject_cast<disksui::RenameDialogView*>(window.floatingPanel(FloatingPanel::rename));
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->geometry(), window.rect());
    EXPECT_EQ(model.dialogOpenRefusal(), "Finish the dialog that is open in the window first.");
    rename->cancelButton()->click();
    EXPECT_EQ(window.floatingPanel(FloatingPanel::rename), nullptr);
    EXPECT_FALSE(model.dialogOpenRefusal());

    f.sheets->showHealth(volume);
    auto* health = qobject_cast<disksui::HealthSheetView*>(window.floatingPanel(FloatingPanel::health));
    ASSERT_NE(health, nullptr);
    f.sheets->setBrowsing(volume);
    EXPECT_NE(window.floatingPanel(FloatingPanel::ingestBrowser), nullptr);
    f.sheets->setBrowsing(std::nullopt);
    f.sheets->closeHealth();
    EXPECT_EQ(window.floatingPanel(FloatingPanel::ingestBrowser), nullptr);
    EXPECT_EQ(window.floatingPanel(FloatingPanel::health), nullptr);

    // The destination zone's bucket button: the sheet shows until it is dismissed, and tools
    // may open again afterwards.
    f.sheets->setS3Dialog(true);
    auto* s3 = qobject_cast<S3DialogView*>(window.floatingPanel(FloatingPanel::s3Dialog));
    ASSERT_NE(s3, nullptr);
    EXPECT_TRUE(model.dialogOpenRefusal());
    s3->close();
    EXPECT_EQ(window.floatingPanel(FloatingPanel::s3Dialog), nullptr);
    EXPECT_FALSE(model.dialogOpenRefusal());
}

}  // namespace
}  // namespace marlox::test
