#include "window/ContentView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "WindowFixture.h"
#include "kit/Buttons.h"
#include "window/AgreementGateView.h"
#include "window/Banners.h"
#include "window/LinkAction.h"
#include "platform/EngineInfo.h"
#include "kit/KitText.h"
#include "kit/MarloxMark.h"
#include "window/CardBackground.h"
#include "window/HeaderBar.h"
#include "window/QueueProgress.h"
#include "window/Toolbar.h"
#include "window/WorkArea.h"

namespace marlox::zidodev {
namespace {

using test::WindowFixture;
using Sheet = AppModel::ActiveSheet;

constexpr QSize windowSize{1240, 792};

struct ContentViewTest : ::testing::Test, WindowFixture {
    ~ContentViewTest() override { cancelAll(); }
};

TEST(ContentViewAcceptance, CountsTheLeadingNumberOnly) {
    const struct {
        std::optional<std::string> stored;
        bool accepted;
    } cases[] = {{"3.0", true}, {"3.7", true}, {"3", true}, {"2.9", false}, {"4.0", false}, {"1.1", false},
                 {"3.1b", false}, {"", false}, {".1", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        OrganizePrefs prefs;
        prefs.acceptedAgreementVersion = c.stored;
        EXPECT_EQ(ContentView::agreementAccepted(prefs), c.accepted) << c.stored.value_or("(none)");
    }
}

TEST_F(ContentViewTest, TheAgreementGateShowsUntilAcceptedThenTheWorkingWindowStarts) {
    auto& model = makeHeld(false);
    ContentView view(model, services());
    ASSERT_TRUE(view.showsAgreement());
    EXPECT_EQ(view.header(), nullptr);
    test::expectMatchesGolden(test::grabWidget(view, windowSize), "window/agreement-gate.png");

    std::vector<bool> changes;
    QObject::connect(&view, &ContentView::acceptanceChanged, [&](bool accepted) { changes.push_back(accepted); });
    view.gate()->optIn()->setChecked(false);
    view.gate()->acceptButton()->click();
    EXPECT_FALSE(view.showsAgreement());
    ASSERT_NE(view.header(), nullptr);
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(model.prefs().data().acceptedAgreementVersion, std::string(AgreementVersion::shipped));
    EXPECT_FALSE(model.prefs().data().sendCrashReports);

    model.prefs().update([](OrganizePrefs& p) { p.acceptedAgreementVersion.reset(); });
    EXPECT_TRUE(view.showsAgreement());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(ContentViewTest, TheGateLinksOpenTheLegalPages) {
    auto& model = makeHeld(false);
    ContentView view(model, services());
    view.gate()->licenceLink()->click();
    view.gate()->privacyLink()->click();
    ASSERT_EQ(openedURLs.size(), 2u);
    EXPECT_TRUE(openedURLs[0].ends_with("/legal/app-license"));
    EXPECT_TRUE(openedURLs[1].ends_with("/legal/privacy"));
}

TEST_F(ContentViewTest, TheEmptyWorkingWindowShowsHeaderZonesAndDiskArea) {
    auto& model = makeHeld();
    ContentView view(model, services());
    const QImage image = test::grabWidget(view, windowSize);
    ASSERT_NE(view.header(), nullptr);
    EXPECT_TRUE(view.header()->showsLabelled());
    EXPECT_EQ(view.workArea()->sourceZone()->width(), 232);
    EXPECT_EQ(view.workArea()->destinationZone()->width(), 232);
    EXPECT_FALSE(view.workArea()->transfersCard()->isVisible());
    EXPECT_FALSE(view.workArea()->panelBar()->isVisible());
    EXPECT_FALSE(view.progressLine()->runningText()->isVisible());
    EXPECT_EQ(view.workArea()->diskArea()->countText(), "0");
    EXPECT_EQ(DiskArea::emptyDiskText(model), "Scanning volumes…");
    test::expectMatchesGolden(image, "window/empty-working-window.png");
}

TEST_F(ContentViewTest, TwoCardsQueuedAndOneRunning) {
    auto& model = makeHeld();
    ContentView view(model, services());
    queueThreeCards();
    model.setTransfersExpanded(true);
    const QImage image = test::grabWidget(view, windowSize);
    auto* line = view.progressLine();
    EXPECT_EQ(line->runningText()->text(), "3 cards running");
    EXPECT_TRUE(line->detail()->text().startsWith("0 of 3 copies proven"));
    const auto& summary = view.workArea()->transfersArea()->summary()->text();
    EXPECT_TRUE(summary.startsWith("1 running")) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith("2 queued")) << summary.toStdString();
    EXPECT_TRUE(view.workArea()->transfersCard()->isVisible());
    EXPECT_LE(view.workArea()->diskArea()->height(), 190);
    EXPECT_FALSE(view.workArea()->transfersArea()->queueBar()->isVisible());
    test::expectMatchesGolden(image, "window/two-queued-one-running.png", 0.01);

    // Collapsing shows the queue bar and lets the disks take the height again.
    view.workArea()->transfersArea()->collapseButton()->click();
    EXPECT_FALSE(model.transfersExpanded());
    EXPECT_TRUE(view.workArea()->transfersArea()->queueBar()->isVisibleTo(view.workArea()));
    EXPECT_EQ(model.transfersCollapsedSeq(), 2);
}

TEST_F(ContentViewTest, ToolbarOpensToolsThroughTheModelAndDisablesToolsNotBuilt) {
    auto& model = makeHeld();
    ContentView view(model, services());
    test::grabWidget(view, windowSize);
    auto* toolbar = view.header()->toolbar();
    auto* speed = toolbar->button(Sheet::speedTest);
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_TRUE(speed->toolTip().contains("Speed Test is not built yet.")) << speed->toolTip().toStdString();
    EXPECT_EQ(speed->accessibleName(), "Speed test");
    auto* verify = toolbar->button(Sheet::verifyFolder);
    ASSERT_TRUE(verify->isEnabled());
    EXPECT_EQ(verify->toolTip(), "Verify a delivered folder against its manifest");
    verify->click();
    EXPECT_EQ(model.activeSheet(), Sheet::verifyFolder);
    ASSERT_NE(view.sheet(), nullptr);

    // The toolbar does not bypass the model's refusal while a dialog is open.
    model.showSheet(Sheet::verifyFolder, false);
    model.setDialogs({.s3Dialog = true});
    verify->click();
    EXPECT_EQ(model.activeSheet(), std::nullopt);
    EXPECT_EQ(noticeTitles().front(), "Verify · Seal · Compare did not open");
}

TEST_F(ContentViewTest, TheHeaderDropsTheWordsWhenTheLabelledRowDoesNotFit) {
    auto& model = makeHeld();
    HeaderBar::Options demo;
    demo.demo = true;
    HeaderBar bar(demo, model.notifications(), {}, [](Sheet) {});
    test::grabWidget(bar, {1240, 58});
    EXPECT_TRUE(bar.showsLabelled());
    test::grabWidget(bar, {760, 58});
    EXPECT_FALSE(bar.showsLabelled());
    EXPECT_EQ(bar.height(), 58);
}

// The window manager draws the window buttons in its own title bar, outside the content: the
// wordmark and the toolbar sit at the bar's 24-point padding on either side, in both directions.
TEST_F(ContentViewTest, TheHeaderKeepsNoRoomForWindowButtons) {
    auto& model = makeHeld();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        HeaderBar bar({}, model.notifications(), {}, [](Sheet) {});
        bar.setLayoutDirection(direction);
        test::grabWidget(bar, {1240, 58});
        ASSERT_TRUE(bar.showsLabelled());
        auto* mark = bar.labelledRow()->findChild<kit::MarloxMark*>();
        ASSERT_NE(mark, nullptr);
        const QWidget* wordmark = mark->parentWidget();
        const QRect brand(wordmark->mapTo(&bar, QPoint()), wordmark->size());
        const QRect tools(bar.toolbar()->mapTo(&bar, QPoint()), bar.toolbar()->size());
        const bool ltr = direction == Qt::LeftToRight;
        EXPECT_EQ(ltr ? brand.left() : 1240 - brand.right() - 1, 24) << (ltr ? "left to right" : "right to left");
        EXPECT_EQ(ltr ? 1240 - tools.right() - 1 : tools.left(), 24) << (ltr ? "left to right" : "right to left");
    }
}

TEST_F(ContentViewTest, TheUpdateBannerOffersDownloadWhenNothingInstallsInPlace) {
    auto& model = makeHeld();
    struct Offer : UpdateService {
        void check(std::function<void(Availability)> done) override {
            done({Availability::Kind::newer, "9.8", "http://insecure.example/page", "A newer version is available."});
        }
    };
    (void)model;
    AppModel::Services extra;
    extra.updates = std::make_shared<Offer>();
    extra.copyRunner = std::make_shared<test::HeldRunner>();
    auto& offered = make(false, std::move(extra));
    offered.prefs().acceptAgreement();
    ContentView view(offered, services());
    offered.checkForUpdates();
    ASSERT_NE(view.updateBanner(), nullptr);
    auto* banner = static_cast<UpdateBanner*>(view.updateBanner());
    EXPECT_EQ(banner->message()->text(), "Version 9.8 is available.");
    EXPECT_EQ(banner->action()->text(), "Download");
    banner->action()->click();
    ASSERT_EQ(openedURLs.size(), 1u);
    EXPECT_TRUE(openedURLs[0].ends_with("/download.html")) << "a page that is not https is never opened";
    banner->dismiss()->click();
    test::waitUntil([&] { return view.updateBanner() == nullptr; });
}

TEST_F(ContentViewTest, TheSafeEraseBannerShowsOnceOutsideDemo) {
    auto& model = makeHeld();
    {
        ContentView view(model, services());
        ASSERT_NE(view.safeEraseBanner(), nullptr);
        EXPECT_TRUE(model.prefs().data().safeEraseOnboardingSeen);
        static_cast<SafeEraseBanner*>(view.safeEraseBanner())->closeButton()->click();
        test::waitUntil([&] { return view.safeEraseBanner() == nullptr; });
    }
    ContentView again(model, services());
    EXPECT_EQ(again.safeEraseBanner(), nullptr);
}

TEST(WorkAreaOrder, TheCardGoesFirstOnlyWhenTheListCollapsedAfterThePanelClosed) {
    EXPECT_FALSE(WorkArea::cardFirst(0, 0));
    EXPECT_FALSE(WorkArea::cardFirst(0, 3));
    EXPECT_TRUE(WorkArea::cardFirst(1, 2));
    EXPECT_FALSE(WorkArea::cardFirst(2, 1));
    EXPECT_EQ(DiskArea::columns(199), 1);
    EXPECT_EQ(DiskArea::columns(414), 2);
    EXPECT_EQ(DiskArea::columns(413), 1);
}

TEST_F(ContentViewTest, TheDiskAreaNamesHiddenAndAssignedDisks) {
    auto& model = makeHeld();
    const auto a = card("A001"), b = card("B001"), r = folder("RAID");
    mount({test::testVolume("A001", a), test::testVolume("B001", b), test::testVolume("RAID", r, VolumeKind::external)});
    model.addSource(a.string());
    model.addDestination(r.string());
    EXPECT_EQ(DiskArea::emptyDiskText(model), "All disks assigned");
    model.hideDisk("B001");
    model.hideDisk("A001");  // assigned as well: not counted
    EXPECT_EQ(DiskArea::emptyDiskText(model), "1 disks are hidden. Show them in Settings ▸ Disks.");
}

}  // namespace
}  // namespace marlox::zidodev
