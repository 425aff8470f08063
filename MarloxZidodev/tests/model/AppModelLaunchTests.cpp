// Construction and launch work: the stored tier, the launch sweep, the volume refresh and its
// announcements, and demo mode writing nothing.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "text/Bidi.h"

namespace marlox::test {
namespace {

int firings(const zidodev::AppModel& model, EventName event) {
    int n = 0;
    for (const auto& e : model.recentEvents()) n += e.event == event.rawValue();
    return n;
}

TEST(AppModelLaunch, TheLaunchSweepWaitsForTheFirstAppliedListing) {
    ModelFixture f;
    const auto card = f.card("A001");
    auto& model = f.make();
    f.volumes->set({testVolume("A001", card)});
    model.start();
    // Nothing is listed yet: the sweep must not run over an empty list.
    EXPECT_TRUE(f.afterOffload->sweeps.empty());
    ASSERT_TRUE(waitUntil([&] { return model.appliedRefreshGeneration() > 0; }));
    EXPECT_EQ(f.afterOffload->sweeps, (std::vector<std::vector<std::string>>{{card.string()}}));
    // A second start lists again but runs the launch work, the app-started event included, once.
    model.start();
    f.mount({testVolume("A001", card)});
    EXPECT_EQ(firings(model, EventName::appStarted), 1);
}

TEST(AppModelLaunch, TheFirstListingAnnouncesNothingLaterOnesDo) {
    ModelFixture f;
    const auto a = f.card("A001");
    const auto b = f.card("B001");
    auto& model = f.make();
    f.mount({testVolume("A001", a)});
    EXPECT_EQ(firings(model, EventName::diskAdded), 0);
    EXPECT_TRUE(f.noticeTitles().empty());
    f.mount({testVolume("A001", a), testVolume("B001", b)});
    EXPECT_EQ(firings(model, EventName::diskAdded), 1);
    EXPECT_EQ(f.noticeTitles().front(), Bidi::isolated("B001") + " mounted");
}

TEST(AppModelLaunch, AnEmptyListingNeverClearsTheDisks) {
    ModelFixture f;
    const auto a = f.card("A001");
    auto& model = f.make();
    f.mount({testVolume("A001", a)});
    f.volumes->set({});
    const int before = f.volumes->listings;
    model.refreshVolumes();
    ASSERT_TRUE(waitUntil([&] { return f.volumes->listings > before; }));
    // The answer is a queued call made right after the listing; let it land.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(model.volumes().size(), 1u);
}

TEST(AppModelLaunch, CardsAreSelectedByNameWhenTheSettingsAskForIt) {
    ModelFixture f;
    const auto t7 = f.folder("T7");
    const auto a = f.card("A001_C002");
    const auto backup = f.folder("Backup");
    auto& model = f.make();
    model.prefs().update([](zidodev::OrganizePrefs& p) { p.autoSourceMatch = true; });
    f.mount({testVolume("T7", t7, VolumeKind::ssd)});
    f.mount({testVolume("T7", t7, VolumeKind::ssd), testVolume("A001_C002", a), testVolume("Backup", backup)});
    EXPECT_EQ(model.sourcePaths(), std::vector<std::string>{a.string()});
}

TEST(AppModelLaunch, ARetiredStoredTierMovesOnAndSaysSo) {
    ModelFixture f;
    {
        UserDefaults defaults(f.settingsFile());
        defaults.set("copyMode", " Secure ");
    }
    auto& model = f.make();
    EXPECT_EQ(model.mode(), CopyMode::pro);
    EXPECT_EQ(f.defaults->value("copyMode"), nlohmann::json("pro"));
    EXPECT_EQ(model.prefs().data().proAlgo, HashAlgorithm::xxh64);
    ASSERT_FALSE(model.notifications().log().items.empty());
    const auto& notice = model.notifications().log().items.front();
    EXPECT_EQ(notice.title, "The saved verification tier no longer exists");
    EXPECT_NE(notice.body.find("xxHash64 to match. Change it there if you want a different one."), std::string::npos);
}

TEST(AppModelLaunch, DemoModeWritesNoSettingsNoticesOrTierKey) {
    ModelFixture f;
    auto& model = f.make(true);
    model.setMode(CopyMode::source);
    model.notify(AppNotification::Kind::info, "hello");
    model.start();
    EXPECT_FALSE(std::filesystem::exists(f.dir / "notifications.json"));
    EXPECT_FALSE(f.defaults->value("copyMode"));
    EXPECT_EQ(model.notifications().log().items.size(), 1u);
    EXPECT_TRUE(f.desktop->systemNotices.empty());
}

TEST(AppModelLaunch, OnlyTheFewKindsReachTheSystemsNotifications) {
    ModelFixture f;
    auto& model = f.make();
    model.notify(AppNotification::Kind::actionFailed, "refused");
    model.notify(AppNotification::Kind::transferFinished, "done");
    EXPECT_EQ(f.desktop->systemNotices, std::vector<std::string>{"done"});
    model.notifications().setOpen(true);
    model.notify(AppNotification::Kind::info, "seen");
    EXPECT_TRUE(model.notifications().log().items.front().isRead);
}

}  // namespace
}  // namespace marlox::test
