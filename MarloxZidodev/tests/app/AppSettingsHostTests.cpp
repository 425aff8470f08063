#include "app/AppSettingsHost.h"

#include <gtest/gtest.h>

#include <QAction>

#include "AppWindowFixture.h"
#include "app/MenuCommands.h"
#include "model/ApiTokenKeyring.h"
#include "kit/SheetChrome.h"
#include "settings/AutomationTab.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsView.h"
#include "tests/support/TypeText.h"
#include "window/ContentView.h"

namespace marlox::zidodev {
namespace {

using Sheet = AppModel::ActiveSheet;

struct SettingsWindowTest : test::AppWindowTest {
    // The settings sheet the window shows now (a closed one waits hidden for its deletion).
    SettingsView* shownSheet() {
        for (auto* view : app->content().findChildren<SettingsView*>())
            if (view->isVisibleTo(&app->content())) return view;
        return nullptr;
    }

    // The running application with the agreement accepted and the settings opened from the menu.
    SettingsView& openFromMenu() {
        auto& a = start();
        a.model().prefs().acceptAgreement();
        a.menus().refresh();
        a.menus().settings()->trigger();
        SettingsView* view = nullptr;
        test::waitUntil([&] { return (view = shownSheet()) != nullptr; });
        if (!view) throw std::runtime_error("the settings sheet did not open");
        return *view;
    }

    // The settings record as the settings file holds it now.
    OrganizePrefs stored() const {
        const UserDefaults file(settingsFile());
        const auto value = file.value(std::string(OrganizePrefs::defaultsKey));
        if (!value || !value->is_string()) return {};
        return OrganizePrefs::decode(value->get<std::string>()).value_or(OrganizePrefs{});
    }
};

TEST_F(SettingsWindowTest, TheMenuOpensTheSettingsOnGeneralAndDoneClosesThem) {
    SettingsView& view = openFromMenu();
    auto& a = *app;
    EXPECT_EQ(a.menus().settings()->text(), "Settings…");
    EXPECT_EQ(a.menus().settings()->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(a.model().activeSheet(), Sheet::settings);
    EXPECT_EQ(view.tab(), SettingsView::Tab::general);
    EXPECT_EQ(view.chrome()->panelGeometry().size(), QSize(900, 640));
    EXPECT_EQ(&view.host(), &a.settingsHost());

    // While the settings are open, the tools wait for them.
    a.menus().refresh();
    EXPECT_FALSE(a.menus().toolAction(Sheet::verifyFolder)->isEnabled());
    EXPECT_EQ(a.menus().toolAction(Sheet::verifyFolder)->toolTip(),
              "Settings is open. Close it first: opening another tool would end what it is doing.");
    EXPECT_TRUE(a.menus().settings()->isEnabled());

    view.selectTab(SettingsView::Tab::disks);
    view.close();
    EXPECT_EQ(a.model().activeSheet(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return shownSheet() == nullptr; }));
    // A second opening is a new sheet, on General again.
    a.menus().settings()->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return shownSheet() != nullptr; }));
    EXPECT_EQ(shownSheet()->tab(), SettingsView::Tab::general);
}

TEST_F(SettingsWindowTest, AChangeInATabReachesTheSettingsFile) {
    SettingsView& view = openFromMenu();
    view.selectTab(SettingsView::Tab::automation);
    auto* tab = static_cast<settings::AutomationTab*>(view.body());
    test::typeText(tab->portField(), "9123");
    EXPECT_EQ(stored().httpApiPort, 9123);

    view.selectTab(SettingsView::Tab::disks);
    app->model().hideDisk("Backup LTO Stage");  // the disk grid's "Hide from Disk List"
    view.resetCurrentTab();
    EXPECT_TRUE(stored().hiddenDisks.empty());
    EXPECT_EQ(stored().httpApiPort, 9123);  // another tab's setting stays
}

TEST_F(SettingsWindowTest, TheServicesATabReappliesAreTheModelsOwn) {
    SettingsView& view = openFromMenu();
    auto& manager = app->model().manager();
    EXPECT_EQ(manager.settings.receiptPlacement, ReceiptPlacement::inSubfolder("Reports"));

    // The Reports page moves the queue's receipt with the transfer-log settings.
    view.selectTab(SettingsView::Tab::reports);
    app->model().prefs().update([](OrganizePrefs& p) { p.transferLogLocation = "besideMedia"; });
    EXPECT_EQ(manager.settings.receiptPlacement, ReceiptPlacement::besideFootage());
    app->model().prefs().update([](OrganizePrefs& p) { p.transferLogEnabled = false; });
    EXPECT_EQ(manager.settings.receiptPlacement, ReceiptPlacement::off());

    // The roll counter lives in the queue; the sheet mirrors it, and Organize's reset puts it back to 1.
    app->settingsHost().setCounter(7);
    EXPECT_EQ(manager.counter(), 7);
    EXPECT_EQ(view.counter(), 7);
    view.selectTab(SettingsView::Tab::organize);
    view.resetCurrentTab();
    EXPECT_EQ(manager.counter(), 1);
    EXPECT_EQ(view.counter(), 1);

    // General's reset gives the queue its strategy back with the setting.
    app->model().prefs().update([](OrganizePrefs& p) { p.queueMode = QueueStrategy::off; });
    manager.settings.strategy = QueueStrategy::off;
    view.selectTab(SettingsView::Tab::general);
    view.resetCurrentTab();
    EXPECT_EQ(manager.settings.strategy, QueueStrategy::singleSource);
    EXPECT_EQ(stored().queueMode, QueueStrategy::singleSource);

    // Automation's reset stops the API and leaves the mirror folder unset on the queue.
    app->model().setSecondaryLogsFolder((dir / "mirror").string());
    EXPECT_EQ(manager.settings.secondaryLogsRoot, (dir / "mirror").string());
    view.selectTab(SettingsView::Tab::automation);
    view.resetCurrentTab();
    EXPECT_EQ(manager.settings.secondaryLogsRoot, std::nullopt);
    EXPECT_FALSE(stored().httpApiEnabled);
}

TEST_F(SettingsWindowTest, TheAPITokenGoesToTheKeyringNeverToTheSettingsFile) {
    SettingsView& view = openFromMenu();
    view.selectTab(SettingsView::Tab::automation);
    auto* tab = static_cast<settings::AutomationTab*>(view.body());
    test::typeText(tab->portField(), "9124");  // the file is written
    tab->regenerateButton()->click();
    const std::string token = app->model().prefs().data().httpApiToken;
    ASSERT_FALSE(token.empty());
    const SecretItemKey item{ApiTokenKeyring::service(), std::string(ApiTokenKeyring::account)};
    ASSERT_TRUE(test::waitUntil([&] { return secrets->copy(item).value == token; }));

    test::typeText(tab->portField(), "9125");
    const std::string file = test::readFile(settingsFile());
    EXPECT_NE(file.find("9125"), std::string::npos);
    EXPECT_EQ(file.find(token), std::string::npos);
    EXPECT_EQ(stored().httpApiToken, "");
}

}  // namespace
}  // namespace marlox::zidodev
