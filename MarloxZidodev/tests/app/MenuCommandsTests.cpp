#include "app/MenuCommands.h"

#include <gtest/gtest.h>

#include <QAction>

#include "WindowFixture.h"
#include "app/MarloxZidodevApp.h"
#include "kit/Buttons.h"
#include "window/AgreementGateView.h"
#include "window/ContentView.h"

namespace marlox::zidodev {
namespace {

using Sheet = AppModel::ActiveSheet;

struct AppWindowTest : ::testing::Test, test::WindowFixture {
    std::unique_ptr<MarloxZidodevApp> app;
    std::vector<QString> asked;

    MarloxZidodevApp& start() {
        defaults = std::make_unique<UserDefaults>(settingsFile());
        AppModel::Services s;
        s.volumeSource = volumes;
        s.logsRoot = logsRoot();
        s.defaults = defaults.get();
        s.secrets = secrets;
        s.notificationsFile = dir / "notifications.json";
        s.desktop = desktop;
        s.usage = usage;
        s.watchMounts = false;
        s.copyRunner = std::make_shared<test::HeldRunner>();
        app = std::make_unique<MarloxZidodevApp>(false, std::move(s), services());
        app->askToQuit = [this](const QuitQuestion& q) {
            asked.push_back(q.message);
            return false;
        };
        return *app;
    }
    ~AppWindowTest() override {
        if (app) {
            for (const auto& t : app->model().manager().transfers()) app->model().manager().cancel(t.id);
            test::waitUntil([&] {
                const auto& l = app->model().manager().transfers();
                return std::all_of(l.begin(), l.end(), [](const Transfer& t) { return t.state.isTerminal(); });
            });
        }
    }
};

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
