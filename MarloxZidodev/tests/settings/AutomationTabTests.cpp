#include "settings/AutomationTab.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "kit/Buttons.h"
#include "kit/HairlineRule.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "model/Prefs.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsTabs.h"
#include "tests/support/Goldens.h"
#include "tests/support/RecordingSettingsHost.h"
#include "tests/support/TypeText.h"

using namespace marlox;
using namespace marlox::zidodev;
using namespace marlox::zidodev::settings;

namespace {

struct Automation {
    test::TempDir temp;
    UserDefaults defaults{temp / "defaults.json"};
    Prefs prefs{false, defaults, nullptr};
    test::RecordingSettingsHost host{prefs, false};
    std::unique_ptr<SettingsView> view;
    AutomationTab* tab = nullptr;

    Automation() {
        view = std::make_unique<SettingsView>(host, settingsBodies(), SettingsView::Tab::automation);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<AutomationTab*>(view->body());
    }
};

EventRecord record(const char* event, bool ran, std::optional<EventScriptResult> result = std::nullopt) {
    EventRecord r;
    r.id = event;
    r.event = event;
    r.ran = ran;
    r.sourceName = "SONY A7S III";
    r.result = std::move(result);
    return r;
}

}  // namespace

TEST(AutomationTab, SixSectionsInOrderAndTheQuickActionReadOnOpening) {
    Automation a;
    QStringList headings;
    for (const SettingsSection* s : a.tab->sections()) headings << s->heading()->text();
    EXPECT_EQ(headings, (QStringList{"WORKSPACES", "TRANSFER LOG COPIES", "FILE MANAGER ACTION", "LOCAL HTTP API",
                                     "EVENT HOOKS", "RECENT EVENTS"}));
    EXPECT_EQ(a.host.log, std::vector<std::string>{"refreshQuickAction"});
}

TEST(AutomationTab, WorkspaceNameGatesSavingAndSavingEmptiesIt) {
    Automation a;
    EXPECT_FALSE(a.tab->saveWorkspaceButton()->isEnabled());
    test::typeText(a.tab->workspaceNameField(), "  \t ");
    EXPECT_FALSE(a.tab->saveWorkspaceButton()->isEnabled());
    test::typeText(a.tab->workspaceNameField(), "\n\n");
    EXPECT_TRUE(a.tab->saveWorkspaceButton()->isEnabled());
    a.tab->saveWorkspaceButton()->click();
    EXPECT_EQ(a.host.log.back(), "saveWorkspace \n\n");
    EXPECT_TRUE(a.tab->workspaceNameField()->text().isEmpty());
    EXPECT_TRUE(a.view->newWorkspaceName.isEmpty());
}

TEST(AutomationTab, WorkspaceRowsRunAndRemoveByIdWithOneHelpAtATime) {
    Automation a;
    EXPECT_FALSE(a.tab->workspacesEmptyHelp()->isHidden());
    EXPECT_TRUE(a.tab->workspacesApiHelp()->isHidden());
    const auto one = SavedWorkspace::capture("Day 1", "/media/dit/RAID", CopyMode::pro, QueueStrategy::singleTransfer);
    const auto two = SavedWorkspace::capture("Day 1", std::nullopt, CopyMode::verified, QueueStrategy::off);
    a.prefs.update([&](OrganizePrefs& p) { p.workspaces = {one, two}; });
    EXPECT_TRUE(a.tab->workspacesEmptyHelp()->isHidden());
    EXPECT_FALSE(a.tab->workspacesApiHelp()->isHidden());
    const auto runs = a.tab->workspaceList()->findChildren<SettingsLinkButton*>();
    ASSERT_EQ(runs.size(), 2u);
    runs[1]->click();
    a.tab->workspaceList()->findChildren<DeleteButton*>()[1]->click();
    EXPECT_EQ(a.host.log,
              (std::vector<std::string>{"refreshQuickAction", "runWorkspace Day 1", "removeWorkspace " + two.id}));
    QStringList summaries;
    for (const auto* line : a.tab->workspaceList()->findChildren<MonoLine*>()) summaries << line->text();
    EXPECT_EQ(summaries, (QStringList{"setPreferences → setDestination", "setPreferences"}));
    EXPECT_EQ(a.tab->workspaceList()->findChildren<kit::HairlineRule*>().size(), 1u);  // none above the first
}

TEST(AutomationTab, MirrorFolderAndJSONReceipt) {
    Automation a;
    EXPECT_EQ(a.tab->mirrorFolder()->text(), "None: logs are written only to this computer");
    EXPECT_TRUE(a.tab->mirrorClear()->isHidden());
    a.host.chosenFolder = "/media/dit/Shared/Logs";
    for (auto* link : a.tab->findChildren<SettingsLinkButton*>())
        if (link->text() == "Choose…") link->click();
    EXPECT_EQ(a.prefs.data().secondaryLogRoot, "/media/dit/Shared/Logs");
    EXPECT_EQ(a.tab->mirrorFolder()->text(), "/media/dit/Shared/Logs");
    a.tab->mirrorClear()->click();
    EXPECT_FALSE(a.prefs.data().secondaryLogRoot);
    EXPECT_TRUE(a.tab->mirrorClear()->isHidden());
    a.tab->toggle("Write the JSON receipt on every destination too")->click();
    EXPECT_TRUE(a.prefs.data().logJSONToDestination);
    EXPECT_EQ(a.host.calls(), (std::vector<std::string>{"applySecondaryLogRoot", "applySecondaryLogRoot",
                                                        "setWritesLogJSONToDestination true"}));
}

TEST(AutomationTab, QuickActionStatusAndError) {
    Automation a;
    EXPECT_EQ(a.tab->quickActionStatus()->text(), "Not installed");
    a.host.installed = true;
    a.host.quickError = "The services folder is read-only.";
    a.tab->refresh();
    EXPECT_EQ(a.tab->quickActionStatus()->text(), "Installed");
    ASSERT_NE(a.tab->quickActionError()->note(), nullptr);
    EXPECT_EQ(a.tab->quickActionError()->note()->tone(), kit::CautionTone::blocking);
}

TEST(AutomationTab, PortKeepsOnlyAsciiDigitsInRange) {
    struct Case {
        const char* typed;
        std::optional<std::int64_t> port;
    };
    for (const Case& c : std::vector<Case>{{"80a80", 8080},
                                           {"0", std::nullopt},
                                           {"65536", std::nullopt},
                                           {"99999999999999999999", std::nullopt},
                                           {"65535", 65535},
                                           {"1", 1},
                                           {"", std::nullopt},
                                           {"\u0668\u0660", std::nullopt}})
        EXPECT_EQ(AutomationTab::typedPort(QString::fromUtf8(c.typed)), c.port) << c.typed;
    Automation a;
    test::typeText(a.tab->portField(), "80a80");
    EXPECT_EQ(a.prefs.data().httpApiPort, 8080);
    test::typeText(a.tab->portField(), "0");
    EXPECT_EQ(a.prefs.data().httpApiPort, 8080);
}

TEST(AutomationTab, TokenIsMaskedUntilRevealedAndCopiedOnlyOnRequest) {
    EXPECT_EQ(AutomationTab::curlExample("", 8765, true),
              "curl -H \"Authorization: Bearer <token>\" http://127.0.0.1:8765/status");
    Automation a;
    EXPECT_EQ(a.tab->tokenText()->text(), "(generated when you enable the API)");
    EXPECT_FALSE(a.tab->revealButton()->isEnabled());
    EXPECT_TRUE(a.tab->exampleBox()->text().contains("<token>"));
    a.tab->copyCurlButton()->click();
    EXPECT_EQ(a.host.tokensMade, 0);  // copying the example makes no token

    a.tab->copyButton()->click();
    EXPECT_EQ(a.host.tokensMade, 1);
    const std::string token = a.prefs.data().httpApiToken;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), token);
    EXPECT_EQ(a.tab->tokenText()->text(), QString(24, QChar(0x2022)));
    EXPECT_TRUE(a.tab->revealButton()->isEnabled());
    EXPECT_FALSE(a.tab->exampleBox()->text().contains(QString::fromStdString(token)));
    a.tab->copyCurlButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QString::fromStdString(token)));
    a.tab->revealButton()->click();
    EXPECT_EQ(a.tab->tokenText()->text().toStdString(), token);
    EXPECT_EQ(a.tab->revealButton()->text(), "Hide");

    a.tab->revealButton()->click();
    a.tab->regenerateButton()->click();
    EXPECT_NE(a.prefs.data().httpApiToken, token);
    EXPECT_TRUE(a.view->revealHTTPToken);
    EXPECT_EQ(a.tab->tokenText()->text().toStdString(), a.prefs.data().httpApiToken);
}

TEST(AutomationTab, ServerStatesDriveTheFieldTheAddressAndTheDashboard) {
    Automation a;
    EXPECT_TRUE(a.tab->baseAddress()->isHidden());
    EXPECT_FALSE(a.tab->dashboardButton()->isEnabled());
    a.tab->toggle("Enable the local HTTP automation API");  // not a bound field: goes through the host
    a.prefs.update([](OrganizePrefs& p) { p.httpApiEnabled = true; });
    EXPECT_FALSE(a.tab->portField()->lineEdit()->isEnabled());
    EXPECT_EQ(a.tab->baseAddress()->text(), "http://127.0.0.1:8765");
    EXPECT_TRUE(a.tab->dashboardButton()->isEnabled());
    a.tab->dashboardButton()->click();
    EXPECT_EQ(a.host.log.back(), "openDashboard");
    a.host.apiError = "invalid port 70000";
    a.tab->refresh();
    ASSERT_NE(a.tab->apiError()->note(), nullptr);
    EXPECT_EQ(a.tab->apiError()->note()->tone(), kit::CautionTone::blocking);
    EXPECT_FALSE(a.tab->dashboardButton()->isEnabled());
}

TEST(AutomationTab, WithoutAKeyringTheTokenNoteShowsOnce) {
    Automation a;
    EXPECT_EQ(a.tab->tokenKeepingNote()->note(), nullptr);
    a.host.keepingProblem = "No keyring is available, so the API token cannot be kept across launches.";
    a.tab->refresh();
    a.tab->refresh();
    EXPECT_EQ(a.tab->findChildren<kit::CautionNote*>(QString(), Qt::FindChildrenRecursively).size(),
              2u);  // the hooks' note and this one
}

TEST(AutomationTab, HookRowsEditOneFieldEachAndTestWithoutTheSwitch) {
    Automation a;
    const auto& hooks = a.tab->hookRows();
    EXPECT_EQ(hooks[0].toggle->accessibleName(), "app-started");
    EXPECT_EQ(hooks[15].toggle->accessibleName(), "proxies-failed");
    for (const auto& hook : hooks) {
        EXPECT_FALSE(hook.toggle->isChecked());
        EXPECT_TRUE(hook.command->text().isEmpty());
    }
    test::typeText(hooks[1].command, "  notify-send \"$MARLOX_SOURCE_NAME\" ");
    EXPECT_EQ(a.prefs.data().eventScripts.config(EventName::diskAdded),
              (EventScriptConfig{"  notify-send \"$MARLOX_SOURCE_NAME\" ", false}));
    hooks[1].toggle->click();
    EXPECT_EQ(a.prefs.data().eventScripts.config(EventName::diskAdded).command,
              "  notify-send \"$MARLOX_SOURCE_NAME\" ");
    hooks[2].test->click();
    EXPECT_EQ(a.host.log.back(), "testEventScript disk-removed");
}

TEST(AutomationTab, RecentEventsShowTheirStatus) {
    EventScriptResult exit3;
    exit3.exitStatus = 3;
    EventScriptResult ok;
    ok.exitStatus = 0;
    EventScriptResult timeout;
    timeout.timedOut = true;
    struct Case {
        EventRecord record;
        const char* text;
        QColor color;
        const char* detail;
    };
    for (const Case& c :
         std::vector<Case>{{record("app-started", false), "logged", kit::Theme::inkFaint, ""},
                           {record("disk-added", true), "ran", kit::Theme::inkMuted, ""},
                           {record("disk-added", true, ok), "ran", kit::Theme::statusGreen, ""},
                           {record("disk-added", true, exit3), "failed", kit::Theme::tungsten, "exit 3"},
                           {record("disk-added", true, timeout), "failed", kit::Theme::tungsten, "timeout"}}) {
        const auto shown = AutomationTab::status(c.record);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.color, c.color);
        EXPECT_EQ(shown.detail, c.detail);
    }
    Automation a;
    ASSERT_NE(qobject_cast<kit::HelperText*>(a.tab->recentList()->content()), nullptr);
    a.host.events = {record("transfer-done", true, exit3), record("app-started", false)};
    a.tab->refresh();
    QStringList texts;
    for (const auto* text : a.tab->recentList()->content()->findChildren<kit::KitText*>()) texts << text->text();
    EXPECT_EQ(texts, (QStringList{"transfer-done", "exit 3", "failed", "app-started", "logged"}));
}

TEST(AutomationTab, MatchesItsGolden) {
    Automation a;
    test::expectMatchesGolden(test::grabWidget(*a.view, {900, 640}), "settings/automation-tab.png", 0.01);
}

// The whole page, not only what the sheet shows, with a saved workspace, the API on and one event.
TEST(AutomationTab, WholePageMatchesItsGolden) {
    Automation a;
    a.prefs.update([](OrganizePrefs& p) {
        p.workspaces = {
            SavedWorkspace::capture("Day 1", "/media/dit/RAID", CopyMode::pro, QueueStrategy::singleSource)};
        p.httpApiEnabled = true;
        p.httpApiToken = "0123456789abcdef0123456789abcdef";
    });
    a.host.events = {record("app-started", false)};
    a.tab->refresh();
    test::expectMatchesGolden(test::grabPage(*a.tab, 640), "settings/automation-page.png", 0.01);
}
