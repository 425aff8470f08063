#include "app/MarloxZidodevApp.h"

#include <csignal>

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/AppToolHost.h"
#include "app/MainWindow.h"
#include "desktop/Notifier.h"
#include "desktop/RunHold.h"
#include "model/FinderIntake.h"
#include "model/VerifyIntakeInbox.h"

namespace marlox::zidodev {
namespace {

TEST(MarloxZidodevApp, SigtermEndsTheApplicationThroughItsQuitPath) {
    MarloxZidodevApp app(false);
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(app.mainWindow().isVisible());
}

// Desktop services that record what the application asks of them.
struct RecordingDesktop {
    struct Locks : PowerLocks {
        void take(Kind kind, const std::string&) override {
            calls.push_back(kind == Kind::sleepAndIdle ? "take idle" : "take shutdown");
        }
        void release(Kind kind) override {
            calls.push_back(kind == Kind::sleepAndIdle ? "release idle" : "release shutdown");
        }
        std::vector<std::string> calls;
    };
    struct Poster : NotificationPoster {
        bool reachable() const override { return true; }
        void probe(Done done) override { done(std::nullopt); }
        void post(const std::string& title, const std::string& body, Done done) override {
            posts.push_back(title + " | " + body);
            done(std::nullopt);
        }
        std::vector<std::string> posts;
    };
    std::shared_ptr<Locks> locks = std::make_shared<Locks>();
    std::shared_ptr<Poster> poster = std::make_shared<Poster>();
    DesktopServices services() const { return {locks, poster, std::make_shared<TaskbarEntry>()}; }
};

TEST(MarloxZidodevApp, WorkRunningHoldsTheComputerAwakeThroughItsDesktopLocks) {
    RecordingDesktop desktop;
    MarloxZidodevApp app(false, {}, WindowServices::live(), desktop.services());
    app.toolHost().toolBegan("verifyFolder");
    app.toolHost().toolBegan("verifyFolder");
    EXPECT_TRUE(app.runHold().holding());
    app.toolHost().toolEnded("verifyFolder");
    app.toolHost().toolEnded("verifyFolder");
    EXPECT_EQ(desktop.locks->calls,
              (std::vector<std::string>{"take idle", "take shutdown", "release idle", "release shutdown"}));
}

TEST(MarloxZidodevApp, NoticesWorthInterruptingForReachTheDesktopNotifier) {
    RecordingDesktop desktop;
    MarloxZidodevApp app(false, {}, WindowServices::live(), desktop.services());
    app.model().notify(AppNotification::Kind::transferFailed, "Transfer failed: A001", "");
    app.model().notify(AppNotification::Kind::transferQueued, "Queued A001", "/media/u/T7");
    EXPECT_EQ(desktop.poster->posts, (std::vector<std::string>{"Transfer failed: A001 |  "}));
    EXPECT_EQ(app.notifier().lastProblem(), std::nullopt);
}

TEST(MarloxZidodevApp, ForwardedLinksGoThroughTheRouterAsTheyWereSent) {
    MarloxZidodevApp app(false);
    app.router().setOpen(false);
    const std::vector<std::string> items{"marlox-offload://open?x=%20✓", "file:///media/u/A001/A001.mhl"};
    app.openForwarded(items);
    EXPECT_EQ(app.router().pending(), items);
}

TEST(MarloxZidodevApp, AFileFromAnotherLaunchOpensVerifyWithWhatItMadeOfIt) {
    test::TempDir dir;
    dir.write("list.md5", "d41d8cd98f00b204e9800998ecf8427e  empty\n");
    MarloxZidodevApp app(false);
    app.router().setOpen(true);
    const struct {
        std::string url;
        std::string note;
    } cases[] = {{"file://" + (dir / "gone.mhl").string(), "could not be opened: it is not there any more."},
                 {"file://" + (dir / "list.md5").string(), "was not opened."}};
    for (const auto& c : cases) {
        QSignalSpy settled(&app.finderIntake(), &FinderIntake::settled);
        app.openForwarded({c.url});
        ASSERT_TRUE(settled.count() > 0 || settled.wait(10000)) << c.url;
        EXPECT_EQ(app.model().activeSheet(), AppModel::ActiveSheet::verifyFolder) << c.url;
        const auto& note = VerifyIntakeInbox::shared().note();
        ASSERT_TRUE(note) << c.url;
        EXPECT_NE(note->find(c.note), std::string::npos) << *note;
    }
    VerifyIntakeInbox::shared().setNote(std::nullopt);
}

}  // namespace
}  // namespace marlox::zidodev
