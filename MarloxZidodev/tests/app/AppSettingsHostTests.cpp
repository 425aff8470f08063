#include "app/AppSettingsHost.h"

#include <gtest/gtest.h>

#include <QAction>

#include "AppWindowFixture.h"
#include "app/CrashReporter.h"
#include "app/MenuCommands.h"
#include "desktop/Notifier.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "model/ApiTokenKeyring.h"
#include "kit/SheetChrome.h"
#include "settings/AutomationTab.h"
#include "settings/GeneralTab.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsView.h"
#include "tests/support/TypeText.h"
#include "window/ContentView.h"

namespace marlox::zidodev {
namespace {

using Sheet = AppModel::ActiveSheet;

const QString noServiceSentence =
    "No desktop notification service is running, so desktop notifications are unavailable. The bell in the window "
    "still records everything.";

// A notification service on a bus that keeps its answer to the probe until the test gives it.
class HeldPoster : public NotificationPoster {
public:
    bool reachable() const override { return true; }
    void probe(Done done) override { answers.push_back(std::move(done)); }
    void post(const std::string&, const std::string&, Done done) override { done(std::nullopt); }
    std::vector<Done> answers;
};

// The first paragraph of the notifications caution on General; empty when none shows.
QString notificationCaution(const settings::GeneralTab& tab) {
    const auto* note = tab.notificationCaution()->note();
    return note && !note->paragraphs().empty() ? note->paragraphs().front() : QString();
}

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

TEST_F(SettingsWindowTest, GeneralSaysNotificationsAreUnavailableWithoutAService) {
    SettingsView& view = openFromMenu();  // the inert desktop: no bus to ask
    auto* tab = static_cast<settings::GeneralTab*>(view.body());
    EXPECT_EQ(notificationCaution(*tab), noServiceSentence);

    // Switching notifications on asks nothing where nothing can answer.
    tab->toggle("Show desktop notifications")->click();
    EXPECT_EQ(notificationCaution(*tab), QString());
    tab->toggle("Show desktop notifications")->click();
    EXPECT_FALSE(app->notifier().requested());
    EXPECT_EQ(notificationCaution(*tab), noServiceSentence);
}

struct NotificationAnswer {
    const char* name;
    NotificationPoster::Problem answer;
    QString shown;
};

struct GeneralNotificationAnswerTest : SettingsWindowTest, ::testing::WithParamInterface<NotificationAnswer> {};

TEST_P(GeneralNotificationAnswerTest, TheCautionFollowsTheServicesAnswer) {
    auto poster = std::make_shared<HeldPoster>();
    desktopServices.notifications = poster;
    SettingsView& view = openFromMenu();
    auto* tab = static_cast<settings::GeneralTab*>(view.body());
    EXPECT_EQ(notificationCaution(*tab), QString());

    // Switched back on, the switch asks the service through the application's notifier.
    tab->toggle("Show desktop notifications")->click();
    tab->toggle("Show desktop notifications")->click();
    ASSERT_EQ(poster->answers.size(), 1u);
    EXPECT_TRUE(app->notifier().requested());
    poster->answers.front()(GetParam().answer);
    EXPECT_EQ(notificationCaution(*tab), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GeneralNotificationAnswerTest,
    ::testing::Values(NotificationAnswer{"Refused",
                                         {false, "Notifications are switched off for Marlox in the desktop's settings."},
                                         "Notifications are switched off for Marlox in the desktop's settings."},
                      NotificationAnswer{"NoService", {true, {}}, noServiceSentence}),
    [](const ::testing::TestParamInfo<NotificationAnswer>& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, TheCrashReportSwitchReachesTheCrashReporter) {
    // The last pass's sentence as an earlier run left it.
    std::filesystem::create_directories(settingsFile().parent_path());
    ASSERT_TRUE(UserDefaults(settingsFile())
                    .set(std::string(CrashReporter::defaultsKey),
                         {{"ledger", {{"sent", nlohmann::json::array()}}}, {"lastResult", "Sent 1 crash report."}}));
    SettingsView& view = openFromMenu();
    auto* tab = static_cast<settings::GeneralTab*>(view.body());
    CrashReporter& reporter = app->crashReporter();
    ASSERT_NE(reporter.telemetry(), nullptr);
    EXPECT_TRUE(reporter.flushTimerRunning());
    auto* status = qobject_cast<kit::KitText*>(tab->crashStatus()->content());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "Sent 1 crash report.");

    tab->toggle("Send crash and usage reports")->click();
    EXPECT_EQ(reporter.telemetry()->consentState(), TelemetryConsentState::switchedOff);
    EXPECT_FALSE(reporter.flushTimerRunning());
    EXPECT_EQ(reporter.lastResult(), std::nullopt);
    EXPECT_EQ(reporter.stored().lastResult, std::nullopt);

    tab->toggle("Send crash and usage reports")->click();
    EXPECT_EQ(reporter.telemetry()->consentState(), TelemetryConsentState::granted);
    EXPECT_TRUE(reporter.flushTimerRunning());
    EXPECT_EQ(tab->crashStatus()->content(), nullptr);  // the cleared sentence stays cleared
}

}  // namespace
}  // namespace marlox::zidodev
