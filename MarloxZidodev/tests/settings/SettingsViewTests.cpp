#include "settings/SettingsView.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/DialogPieces.h"
#include "kit/KitText.h"
#include "kit/SheetChrome.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsReset.h"
#include "settings/SettingsTabs.h"
#include "tests/support/Goldens.h"
#include "tests/support/PrefsSamples.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;
using Tab = SettingsView::Tab;

namespace {

struct Sheet : test::SettingsFixture {
    SettingsView view{host, {}};
    Sheet() { test::grabWidget(view, {900, 640}); }
    settings::RailRow* row(Tab tab) const { return view.railRows()[static_cast<std::size_t>(tab)]; }
};

}  // namespace

TEST(SettingsView, TabsInRailOrderWithTheirRawValues) {
    const std::vector<std::pair<std::string, std::string>> expected{
        {"general", "General"},       {"organize", "Organize"}, {"verify", "Verify"},   {"reports", "Reports"},
        {"automation", "Automation"}, {"disks", "Disks"},       {"presets", "Presets"}, {"account", "Account"}};
    ASSERT_EQ(SettingsView::allTabs().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Tab tab = SettingsView::allTabs()[i];
        EXPECT_EQ(SettingsView::rawValue(tab), expected[i].first);
        EXPECT_EQ(SettingsView::title(tab).toStdString(), expected[i].second);
        EXPECT_EQ(SettingsView::tabFromRaw(expected[i].first), tab);
    }
    EXPECT_EQ(SettingsView::tabFromRaw("VERIFY"), Tab::verification);
    EXPECT_EQ(SettingsView::tabFromRaw("verification"), std::nullopt);
    EXPECT_EQ(SettingsView::subtitle(Tab::automation), "Runs Vudoduz without a click");
    EXPECT_EQ(SettingsView::subtitle(Tab::account), "This computer and this sign-in");  // Linux wording
}

// Until the cloud account is built, its page is one line on what it will hold, not a blank page.
TEST(SettingsView, TheAccountPageSaysWhatItWillHold) {
    test::SettingsFixture f;
    SettingsView view(f.host, settingsBodies(), Tab::account);
    test::grabWidget(view, {900, 640});
    auto* line = qobject_cast<kit::KitText*>(view.body());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(),
              "Not built yet: this page will show this computer’s sign-in to your cloud workspace, with the remote "
              "dashboard, nearby status, catalog sharing and software updates.");
    EXPECT_TRUE(line->isVisible());
    EXPECT_GT(line->width(), 0);
    EXPECT_GT(line->height(), 0);
    // The short page fits the sheet: nothing to scroll.
    EXPECT_EQ(view.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(SettingsView, OpensOnGeneralWithTheResetDisarmed) {
    Sheet sheet;
    EXPECT_EQ(sheet.view.tab(), Tab::general);
    EXPECT_EQ(sheet.view.chrome()->header()->titleText()->text(), "General");
    EXPECT_EQ(sheet.view.chrome()->header()->contextText()->text(), "Applies to every transfer");
    EXPECT_EQ(sheet.view.chrome()->footerNoteText()->text(), "CHANGES SAVE AS YOU MAKE THEM");
    EXPECT_FALSE(sheet.view.resetButton()->armed());
    EXPECT_EQ(sheet.view.resetButton()->face(), "Reset General");
    EXPECT_TRUE(sheet.row(Tab::general)->active());
    EXPECT_EQ(sheet.row(Tab::general)->titleText()->color(), kit::Theme::ink);
    EXPECT_EQ(sheet.row(Tab::organize)->titleText()->color(), kit::Theme::inkDim);
    QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(sheet.row(Tab::general));
    EXPECT_TRUE(selected->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(sheet.row(Tab::disks))->state().selected);
    // The rail is 186 points wide; the panel takes the sheet's size.
    EXPECT_EQ(sheet.row(Tab::general)->parentWidget()->width(), 186);
    EXPECT_EQ(sheet.view.chrome()->panelGeometry().size(), QSize(900, 640));
}

TEST(SettingsView, RailClicksShowTheTabAndDisarmTheReset) {
    Sheet sheet;
    sheet.view.selectTab(Tab::organize);
    QTest::mouseClick(sheet.view.resetButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.view.resetArmed());
    QTest::mouseClick(sheet.row(Tab::verification), Qt::LeftButton);
    EXPECT_EQ(sheet.view.tab(), Tab::verification);
    EXPECT_FALSE(sheet.view.resetArmed());
    EXPECT_FALSE(sheet.view.resetButton()->armed());
    EXPECT_EQ(sheet.view.resetButton()->face(), "Reset Verify");
    EXPECT_EQ(sheet.view.chrome()->header()->titleText()->text(), "Verify");
    // The selected row disarms too.
    QTest::mouseClick(sheet.view.resetButton(), Qt::LeftButton);
    QTest::mouseClick(sheet.row(Tab::verification), Qt::LeftButton);
    EXPECT_FALSE(sheet.view.resetArmed());
}

TEST(SettingsView, DoneEscapeAndTheCloseButtonCloseTheSheet) {
    Sheet sheet;
    sheet.view.activateWindow();
    QTest::mouseClick(sheet.view.chrome()->header()->closeButton(), Qt::LeftButton);
    QTest::keyClick(sheet.view.resetButton(), Qt::Key_Escape);
    sheet.view.close();
    EXPECT_EQ(std::count(sheet.host.calls().begin(), sheet.host.calls().end(), "closeSettings"), 3);
}

TEST(SettingsView, SignInLineFollowsTheAccount) {
    Sheet sheet;
    EXPECT_EQ(sheet.view.signInText()->text(), "SIGNED OUT");
    sheet.host.setSignedIn(true);
    EXPECT_EQ(sheet.view.signInText()->text(), "SIGNED IN");
    sheet.host.setSignedIn(false);
    EXPECT_EQ(sheet.view.signInText()->text(), "SIGNED OUT");
}

TEST(SettingsView, CounterMirrorFollowsTheQueue) {
    Sheet sheet;
    QSignalSpy spy(&sheet.view, &SettingsView::counterChanged);
    sheet.host.setCounter(7);
    sheet.host.setCounter(7);
    EXPECT_EQ(sheet.view.counter(), 7);
    EXPECT_EQ(spy.count(), 1);  // equal values are not repeated
}

TEST(SettingsView, ReportsPageReappliesTheReceiptPlacementOnItsThreeFields) {
    Sheet sheet;
    sheet.change([](OrganizePrefs& p) { p.transferLogLocation = "documents"; });  // not on Reports
    sheet.view.selectTab(Tab::reports);
    sheet.change([](OrganizePrefs& p) { p.reportPageSize = "a4"; });
    EXPECT_TRUE(sheet.host.calls().empty());
    sheet.change([](OrganizePrefs& p) { p.transferLogEnabled = false; });
    sheet.change([](OrganizePrefs& p) { p.cameraReportCustomFolder = "/media/dit/RAID/Reports"; });
    EXPECT_EQ(sheet.host.calls(), (std::vector<std::string>{"applyReceiptPlacement", "applyReceiptPlacement"}));
}

TEST(SettingsReset, EachTabPutsItsOwnFieldsBackAndReappliesItsServices) {
    test::SettingsFixture f;
    f.change([](OrganizePrefs& p) { p = test::everyFieldSet(); });
    f.host.setCounter(42);
    const OrganizePrefs changed = f.prefs.data();
    const OrganizePrefs fresh;

    resetSettingsTab(Tab::general, f.host);
    EXPECT_EQ(f.prefs.data().queueMode, fresh.queueMode);
    EXPECT_EQ(f.prefs.data().effectiveDate, fresh.effectiveDate);
    EXPECT_EQ(f.prefs.data().sendCrashReports, true);
    EXPECT_EQ(f.prefs.data().folderFormat, changed.folderFormat);  // another tab's field stays
    EXPECT_EQ(f.host.calls(),
              (std::vector<std::string>{"setQueueStrategy singleSource", "applyCrashReportConsent true"}));

    resetSettingsTab(Tab::organize, f.host);
    EXPECT_EQ(f.prefs.data().folderFormat, "{Source Name}");
    EXPECT_TRUE(f.prefs.data().elements.empty());
    EXPECT_EQ(f.prefs.data().ignore, IgnoreRules::none);
    EXPECT_EQ(f.prefs.data().bundleIgnore, "");
    EXPECT_EQ(f.host.counter(), 1);

    resetSettingsTab(Tab::verification, f.host);
    EXPECT_EQ(f.prefs.data().verifyOverride, VerificationOverride::off);
    EXPECT_EQ(f.prefs.data().proAlgo, HashAlgorithm::xxh64);
    EXPECT_EQ(f.prefs.data().sealFormat, "ascmhl");
    EXPECT_EQ(f.prefs.data().sealChecksum, ChecksumKind::xxh128);
    EXPECT_TRUE(f.prefs.data().writeASCMHL);
    EXPECT_FALSE(f.prefs.data().crossVolumeMove);
    EXPECT_FALSE(f.prefs.data().compareByContent);  // not a Verify tab setting

    resetSettingsTab(Tab::reports, f.host);
    EXPECT_EQ(f.prefs.data().reportLanguage, "en");
    EXPECT_EQ(f.prefs.data().cameraReportCustomFolder, std::nullopt);
    EXPECT_EQ(f.host.calls().back(), "applyReceiptPlacement");

    const auto calls = f.host.calls().size();
    resetSettingsTab(Tab::automation, f.host);
    EXPECT_FALSE(f.prefs.data().httpApiEnabled);
    EXPECT_EQ(f.prefs.data().httpApiPort, 8765);
    EXPECT_EQ(f.prefs.data().httpApiToken, changed.httpApiToken);  // the token stays
    EXPECT_EQ(f.prefs.data().workspaces, changed.workspaces);
    EXPECT_EQ(std::vector<std::string>(f.host.calls().begin() + static_cast<long>(calls), f.host.calls().end()),
              (std::vector<std::string>{"setHTTPAPIEnabled false", "applySecondaryLogRoot",
                                        "setWritesLogJSONToDestination false"}));

    resetSettingsTab(Tab::disks, f.host);
    EXPECT_TRUE(f.prefs.data().hiddenDisks.empty());
    resetSettingsTab(Tab::presets, f.host);
    EXPECT_TRUE(f.prefs.data().presets.empty());
    OrganizePrefs live = f.prefs.data();
    live.httpApiToken.clear();   // never written
    EXPECT_EQ(f.saved(), live);  // every change was saved
}

TEST(SettingsReset, AccountResetCallsOnlyWhatDiffers) {
    test::SettingsFixture f;
    resetSettingsTab(Tab::account, f.host);
    EXPECT_TRUE(f.host.calls().empty());  // a new install's values: nothing to do

    f.change([](OrganizePrefs& p) {
        p.remoteDashboard = false;
        p.nearbyStatus = false;
        p.shareCatalog = true;
    });
    resetSettingsTab(Tab::account, f.host);
    EXPECT_EQ(f.host.calls(), (std::vector<std::string>{"restartStatusHeartbeat", "remoteDashboardChanged",
                                                        "refreshNearbyStatus", "stopSharingCatalog"}));
    EXPECT_TRUE(f.prefs.data().remoteDashboard);
    EXPECT_TRUE(f.prefs.data().nearbyStatus);
    EXPECT_FALSE(f.prefs.data().shareCatalog);
}

TEST(SettingsReset, DemoLeavesTheQueueReceiptFlagAlone) {
    test::SettingsFixture f;
    DemoSettingsHost demo(f.prefs, true);
    resetSettingsTab(Tab::automation, demo);
    EXPECT_EQ(demo.calls(), (std::vector<std::string>{"setHTTPAPIEnabled false", "applySecondaryLogRoot"}));
}
