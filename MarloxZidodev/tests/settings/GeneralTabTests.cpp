#include "settings/GeneralTab.h"

#include <cmath>

#include <QDateTime>

#include <gtest/gtest.h>

#include "TempDir.h"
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

struct General {
    test::TempDir temp;
    UserDefaults defaults{temp / "defaults.json"};
    Prefs prefs{false, defaults, nullptr};
    test::RecordingSettingsHost host{prefs, false};
    std::unique_ptr<SettingsView> view;
    GeneralTab* tab = nullptr;

    General() { open(); }
    void open() {
        view = std::make_unique<SettingsView>(host, settingsBodies(), SettingsView::Tab::general);
        test::grabWidget(*view, {900, 640});
        tab = static_cast<GeneralTab*>(view->body());
    }
    void flip(const char* label) { tab->toggle(label)->click(); }
    bool on(const char* label) { return tab->toggle(label)->isChecked(); }
    QString activePill(kit::PillPair* pills) const {
        for (const kit::PillChoice* pill : pills->pills())
            if (pill->isActive()) return pill->label();
        return {};
    }
};

Moment local(int y, int mo, int d, int h, int mi, int s = 0) {
    return momentFromEpoch(static_cast<double>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch()));
}

}  // namespace

TEST(GeneralTab, EightSectionsInOrder) {
    General g;
    QStringList headings;
    for (const SettingsSection* s : g.tab->sections()) headings << s->heading()->text();
    EXPECT_EQ(headings, (QStringList{"LANGUAGE", "TIME FORMAT", "AUTO-SET SOURCES", "WHEN A COPY COMPLETES",
                                     "QUEUE MODE", "NOTIFICATIONS", "DATE & TIME", "CRASH AND USAGE REPORTS"}));
}

TEST(GeneralTab, FreshInstallState) {
    General g;
    EXPECT_EQ(g.tab->languageButton()->text(), "Follow the computer (English (US))");
    EXPECT_EQ(g.tab->languageButton()->objectName(), "settings.appLanguage");
    EXPECT_TRUE(g.tab->relaunchHelp()->isHidden());
    EXPECT_EQ(g.activePill(g.tab->clockPills()), "12-hour");
    EXPECT_FALSE(g.on("Auto-set a disk as a source when its name matches"));
    EXPECT_FALSE(g.tab->patternsField()->lineEdit()->isEnabled());
    EXPECT_EQ(g.tab->patternsField()->text(), "UNTITLED;ARRI UDF;A*_*;B*_*");
    auto* autoStart = g.tab->toggle("Start the transfer as soon as a card is auto-assigned");
    EXPECT_FALSE(autoStart->isChecked());
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_EQ(drawnOpacity(autoStart), 0.45);
    EXPECT_TRUE(g.on("Offer to eject the card"));
    EXPECT_FALSE(g.on("Offer to Safe Erase the card"));
    EXPECT_FALSE(g.tab->safeEraseHelp()->isHidden());
    EXPECT_EQ(g.tab->safeEraseCaution()->content(), nullptr);
    EXPECT_EQ(g.activePill(g.tab->queuePills()), "Single Source");
    EXPECT_TRUE(g.on("Show desktop notifications"));
    EXPECT_FALSE(g.on("Pin an effective date/time"));
    EXPECT_TRUE(g.tab->effectiveRow()->isHidden());
    EXPECT_FALSE(g.on("Tomorrow starts at a set time (before it counts as the previous day)"));
    EXPECT_TRUE(g.tab->rolloverRow()->isHidden());
    EXPECT_TRUE(g.on("Send crash and usage reports"));
    EXPECT_EQ(g.tab->crashStatus()->content(), nullptr);
    EXPECT_TRUE(g.host.log.empty());  // opening the tab acts on no service
}

TEST(GeneralTab, LanguageMenuFollowsTheComputerFirstThenEveryLanguage) {
    General g;
    const auto& options = g.tab->languageButton()->options();
    ASSERT_EQ(options.size(), Language::allCases().size() + 1);
    EXPECT_FALSE(options[0].value.isValid());
    EXPECT_TRUE(options[0].checked);
    EXPECT_EQ(options[1].label.toStdString(), std::string(Language::allCases()[0].native()));
    g.tab->languageButton()->choose(QStringLiteral("de"));
    EXPECT_EQ(g.host.log, std::vector<std::string>{"chooseLanguage de"});
    EXPECT_EQ(g.tab->languageButton()->text(), "Deutsch");
    EXPECT_FALSE(g.tab->relaunchHelp()->isHidden());
    EXPECT_EQ(g.prefs.data(), OrganizePrefs{});  // the language is not a settings field
}

TEST(GeneralTab, AutoSetGatesItsFieldAndDimsAutoStartWithoutChangingIt) {
    General g;
    g.prefs.update([](OrganizePrefs& p) { p.autoStartOnCardInsert = true; });
    g.flip("Auto-set a disk as a source when its name matches");
    EXPECT_TRUE(g.prefs.data().autoSourceMatch);
    EXPECT_TRUE(g.tab->patternsField()->lineEdit()->isEnabled());
    test::typeText(g.tab->patternsField(), ";; B*_* ");
    EXPECT_EQ(g.prefs.data().autoSourcePatterns, ";; B*_* ");  // stored as typed
    g.flip("Auto-set a disk as a source when its name matches");
    EXPECT_TRUE(g.prefs.data().autoStartOnCardInsert);
    EXPECT_FALSE(g.tab->toggle("Start the transfer as soon as a card is auto-assigned")->isEnabled());
}

TEST(GeneralTab, SafeEraseOfferShowsItsWarningOnlyWhileOn) {
    General g;
    g.flip("Offer to Safe Erase the card");
    EXPECT_TRUE(g.prefs.data().offerSafeEraseAfterZidodev);
    auto* note = qobject_cast<kit::CautionNote*>(g.tab->safeEraseCaution()->content());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->paragraphs().size(), 3u);
    EXPECT_TRUE(note->paragraphs()[0].startsWith("The offer appears when every transfer"));
    EXPECT_TRUE(g.tab->safeEraseHelp()->isHidden());
    g.flip("Offer to Safe Erase the card");
    EXPECT_EQ(g.tab->safeEraseCaution()->content(), nullptr);
}

TEST(GeneralTab, QueueModeReachesTheRunningQueue) {
    General g;
    g.tab->queuePills()->pills()[3]->click();
    EXPECT_EQ(g.prefs.data().queueMode, QueueStrategy::singleTransfer);
    EXPECT_EQ(g.host.calls().back(), "setQueueStrategy singleTransfer");
}

TEST(GeneralTab, NotificationsAskOnlyWhereTheyCanShowAndCountSwitchingOff) {
    struct Case {
        bool demo;
        std::optional<std::string> unavailable;
        std::vector<std::string> log;
    };
    for (const Case& c : std::vector<Case>{
             {false, std::nullopt, {"countNotificationsSwitchedOff", "requestNotificationPermission"}},
             {true, std::nullopt, {"countNotificationsSwitchedOff"}},
             {false, "no service", {"countNotificationsSwitchedOff"}},
         }) {
        test::TempDir temp;
        UserDefaults defaults{temp / "defaults.json"};
        Prefs prefs{false, defaults, nullptr};
        test::RecordingSettingsHost host{prefs, c.demo};
        host.unavailable = c.unavailable;
        SettingsView view(host, settingsBodies(), SettingsView::Tab::general);
        auto* tab = static_cast<GeneralTab*>(view.body());
        tab->toggle("Show desktop notifications")->click();
        tab->toggle("Show desktop notifications")->click();
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(tab->notificationCaution()->note() != nullptr, c.unavailable.has_value());
    }
}

TEST(GeneralTab, NotificationCautionFollowsTheSwitch) {
    General g;
    g.host.problem = "Notifications are switched off for Marlox in the desktop's settings.";
    g.tab->refresh();
    ASSERT_NE(g.tab->notificationCaution()->note(), nullptr);
    EXPECT_EQ(g.tab->notificationCaution()->note()->paragraphs()[0], QString::fromStdString(*g.host.problem));
    g.flip("Show desktop notifications");
    EXPECT_EQ(g.tab->notificationCaution()->note(), nullptr);
}

TEST(GeneralTab, PinStoresTheMomentAndTypedDatesWithoutSeconds) {
    General g;
    g.flip("Pin an effective date/time");
    ASSERT_TRUE(g.prefs.data().effectiveDate.overrideEpoch);
    EXPECT_NE(std::fmod(*g.prefs.data().effectiveDate.overrideEpoch, 1.0) + 1, 0);  // a real moment, fraction kept
    EXPECT_FALSE(g.tab->effectiveRow()->isHidden());
    test::typeText(g.tab->effectiveField()->field(), "2026-03-01 07:30");
    EXPECT_EQ(*g.prefs.data().effectiveDate.overrideEpoch, epochSeconds(local(2026, 3, 1, 7, 30)));
    test::typeText(g.tab->effectiveField()->field(), "tomorrow");
    EXPECT_EQ(*g.prefs.data().effectiveDate.overrideEpoch, epochSeconds(local(2026, 3, 1, 7, 30)));
    EXPECT_TRUE(g.tab->effectiveField()->unparsed());
    EXPECT_EQ(g.tab->preview()->text(), "Now resolves to: 2026-03-01");
    g.flip("Pin an effective date/time");
    EXPECT_FALSE(g.prefs.data().effectiveDate.overrideEpoch);
    EXPECT_TRUE(g.tab->effectiveRow()->isHidden());
}

TEST(GeneralTab, RolloverStartsAtFourAndStoresTypedMinutes) {
    General g;
    const char* label = "Tomorrow starts at a set time (before it counts as the previous day)";
    g.flip(label);
    EXPECT_EQ(g.prefs.data().effectiveDate.rolloverMinutes, 240);
    EXPECT_EQ(g.tab->rolloverField()->text(), "04:00");
    test::typeText(g.tab->rolloverField()->field(), "00:00");
    EXPECT_EQ(g.prefs.data().effectiveDate.rolloverMinutes, 0);  // still set: behaves like midnight
    test::typeText(g.tab->rolloverField()->field(), "05:45");
    EXPECT_EQ(g.prefs.data().effectiveDate.rolloverMinutes, 345);
    g.flip(label);
    EXPECT_TRUE(g.tab->rolloverRow()->isHidden());
    g.flip(label);
    EXPECT_EQ(g.prefs.data().effectiveDate.rolloverMinutes, 240);  // whatever was set before
}

TEST(GeneralTab, LivePreviewResolvesPinThenRolloverThenToday) {
    const EffectiveDatePrefs rollover = EffectiveDatePrefs::fourAM;
    EffectiveDatePrefs both = rollover;
    both.overrideEpoch = epochSeconds(local(2026, 1, 31, 2, 0));
    struct Case {
        EffectiveDatePrefs prefs;
        Moment now;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {EffectiveDatePrefs::live, local(2026, 2, 10, 3, 59), "Now resolves to: 2026-02-10"},
             {rollover, local(2026, 2, 10, 3, 59), "Now resolves to: 2026-02-09"},
             {rollover, local(2026, 2, 10, 4, 0), "Now resolves to: 2026-02-10"},
             {both, local(2026, 2, 10, 3, 0), "Now resolves to: 2026-01-31"},
         })
        EXPECT_EQ(GeneralTab::livePreview(c.prefs, c.now), c.shown);
}

TEST(GeneralTab, CrashReportSwitchAndStatusLine) {
    General g;
    g.host.crashResult = "Sent 2 reports.";
    g.tab->refresh();
    auto* status = qobject_cast<kit::KitText*>(g.tab->crashStatus()->content());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "Sent 2 reports.");
    g.host.crashProblem = true;
    g.tab->refresh();
    EXPECT_NE(qobject_cast<kit::CautionNote*>(g.tab->crashStatus()->content()), nullptr);
    g.flip("Send crash and usage reports");
    EXPECT_EQ(g.tab->crashStatus()->content(), nullptr);
    g.flip("Send crash and usage reports");
    EXPECT_EQ(g.host.log, (std::vector<std::string>{"recordInitialConsent true", "startCrashReportFlush"}));
    EXPECT_EQ(g.host.calls().back(), "applyCrashReportConsent false");

    g.host.telemetry = false;
    g.host.log.clear();
    g.flip("Send crash and usage reports");
    g.flip("Send crash and usage reports");
    EXPECT_TRUE(g.host.log.empty());
}

TEST(GeneralTab, LegalLinksOpenTheMakersPages) {
    General g;
    for (auto* link : g.tab->findChildren<SettingsLinkButton*>()) link->click();
    EXPECT_EQ(g.host.log, (std::vector<std::string>{"openURL https://www.marlox.app/legal/app-license",
                                                    "openURL https://www.marlox.app/legal/privacy"}));
}

TEST(GeneralTab, MatchesItsGolden) {
    General g;
    test::expectMatchesGolden(test::grabWidget(*g.view, {900, 640}), "settings/general-tab.png", 0.01);
}

// The whole page, not only what the sheet shows.
TEST(GeneralTab, WholePageMatchesItsGolden) {
    General g;
    test::expectMatchesGolden(test::grabPage(*g.tab, 640), "settings/general-page.png", 0.01);
}
