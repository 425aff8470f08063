#include "app/MenuCommands.h"

#include <gtest/gtest.h>

#include <QAction>

#include "AppWindowFixture.h"
#include "kit/Buttons.h"
#include "window/AgreementGateView.h"
#include "window/ContentView.h"

namespace marlox::zidodev {
namespace {

using Sheet = AppModel::ActiveSheet;

using test::AppWindowTest;

TEST_F(AppWindowTest, ToolsMenuFollowsTheModelAndTheBuild) {
    auto& a = start();
    a.model().prefs().acceptAgreement();
    auto& menus = a.menus();
    menus.refresh();
    EXPECT_FALSE(menus.toolAction(Sheet::cardCheck)->isEnabled());
    EXPECT_EQ(menus.toolAction(Sheet::cardCheck)->toolTip(), "Card Check is not built yet.");
    EXPECT_EQ(menus.toolAction(Sheet::report)->text(), "Day Report");
    EXPECT_EQ(menus.toolAction(Sheet::report)->shortcut(), QKeySequence("Ctrl+R"));
    ASSERT_TRUE(menus.toolAction(Sheet::verifyFolder)->isEnabled());
    EXPECT_FALSE(menus.clearFinished()->isEnabled());
    EXPECT_FALSE(menus.clearSources()->isEnabled());
    EXPECT_TRUE(menus.checkForUpdates()->isEnabled());

    menus.toolAction(Sheet::verifyFolder)->trigger();
    EXPECT_EQ(a.model().activeSheet(), Sheet::verifyFolder);
}

TEST_F(AppWindowTest, CheckForUpdatesWaitsForTheAgreement) {
    auto& a = start();
    a.menus().refresh();
    EXPECT_FALSE(a.menus().checkForUpdates()->isEnabled());
}

TEST_F(AppWindowTest, QuitAsksWhileTransfersRunAndKeepRunningKeepsThem) {
    auto& a = start();
    a.model().prefs().acceptAgreement();
    queueThreeCards(&a.model());
    a.requestQuit();
    EXPECT_EQ(asked, std::vector<QString>{"Quit while transfers are running?"});
    EXPECT_EQ(a.model().busyTransferCount(), 3);
}

TEST_F(AppWindowTest, LinksWaitBehindTheAgreementAndArriveInOrderOnAcceptance) {
    auto& a = start();
    a.openLink("marlox-offload://reloadPresets");
    a.openLink("marlox-offload://reset?what=sources");
    EXPECT_EQ(a.router().pending().size(), 2u);
    a.content().gate()->acceptButton()->click();
    EXPECT_TRUE(a.router().pending().empty());
}

}  // namespace
}  // namespace marlox::zidodev
