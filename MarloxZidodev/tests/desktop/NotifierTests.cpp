// The notifier's rules against a poster whose answers the test releases, and the freedesktop
// poster against a fake notification service on a private bus (the exact calls and arguments).
#include "desktop/Notifier.h"

#include <gtest/gtest.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <vector>

#include "PrivateBus.h"
#include "desktop/FreedesktopNotifications.h"

namespace marlox::zidodev {
namespace {

const std::string noService =
    "No desktop notification service is running, so desktop notifications are unavailable. The in-app notification "
    "box still records everything.";

// Keeps every answer until the test gives it.
class HeldPoster : public NotificationPoster {
public:
    bool reachable() const override { return bus; }
    void probe(Done done) override {
        ++probes;
        answers.push_back(std::move(done));
    }
    void post(const std::string& title, const std::string&, Done done) override {
        posts.push_back(title);
        answers.push_back(std::move(done));
    }
    bool bus = true;
    int probes = 0;
    std::vector<std::string> posts;
    std::vector<Done> answers;
};

TEST(Notifier, TwoQuickPostsAskTheServiceOnceAndPostTwice) {
    auto poster = std::make_shared<HeldPoster>();
    Notifier notifier(poster);
    notifier.post("one", " ");
    notifier.post("two", " ");
    EXPECT_EQ(poster->probes, 1);
    EXPECT_EQ(poster->posts, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(notifier.requested());
}

TEST(Notifier, WithoutABusNothingIsAskedAndEveryPostSetsTheSentence) {
    auto poster = std::make_shared<HeldPoster>();
    poster->bus = false;
    Notifier notifier(poster);
    notifier.requestAuthorizationIfNeeded();
    notifier.post("one", " ");
    EXPECT_EQ(notifier.lastProblem(), noService);
    EXPECT_EQ(poster->probes, 0);
    EXPECT_TRUE(poster->posts.empty());
    EXPECT_FALSE(notifier.requested());
    EXPECT_TRUE(notifier.serviceMissing());
}

TEST(Notifier, TheServiceIsMissingOnlyWhileItsLastAnswerSaysSo) {
    auto poster = std::make_shared<HeldPoster>();
    Notifier notifier(poster);
    int changes = 0;
    QObject::connect(&notifier, &Notifier::changed, [&] { ++changes; });
    EXPECT_FALSE(notifier.serviceMissing());
    notifier.requestAuthorizationIfNeeded();
    notifier.post("one", " ");
    ASSERT_EQ(poster->answers.size(), 2u);
    poster->answers[0](NotificationPoster::Problem{true, {}});
    EXPECT_TRUE(notifier.serviceMissing());
    EXPECT_EQ(notifier.lastProblem(), noService);
    // A refusal in the service's own words means something answered.
    poster->answers[1](NotificationPoster::Problem{false, "refused by policy"});
    EXPECT_FALSE(notifier.serviceMissing());
    EXPECT_EQ(notifier.lastProblem(), "refused by policy");
    EXPECT_EQ(changes, 2);
}

TEST(Notifier, OnlyTheServicesAnswerToTheProbeClearsAProblem) {
    auto poster = std::make_shared<HeldPoster>();
    Notifier notifier(poster);
    notifier.post("one", " ");  // probe, then the post
    notifier.post("two", " ");
    ASSERT_EQ(poster->answers.size(), 3u);
    poster->answers[1](NotificationPoster::Problem{false, "refused by policy"});
    EXPECT_EQ(notifier.lastProblem(), "refused by policy");
    poster->answers[2](std::nullopt);  // a post that went through clears nothing
    EXPECT_EQ(notifier.lastProblem(), "refused by policy");
    poster->answers[0](std::nullopt);
    EXPECT_EQ(notifier.lastProblem(), std::nullopt);
}

TEST(Notifier, AnAnswerAfterTheNotifierEndedIsDropped) {
    auto poster = std::make_shared<HeldPoster>();
    {
        Notifier notifier(poster);
        notifier.post("one", " ");
    }
    for (auto& answer : poster->answers) answer(NotificationPoster::Problem{false, "late"});
    SUCCEED();
}

// The notification service's side: records each call, or refuses posts with a set message.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString app;
        uint replaces = 0;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    int probes = 0;
    std::vector<Notice> notices;
    QString refusal;

public slots:
    QStringList GetCapabilities() {
        ++probes;
        return {"body"};
    }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        if (!refusal.isEmpty()) {
            sendErrorReply(QDBusError::AccessDenied, refusal);
            return 0;
        }
        notices.push_back({app, replaces, icon, summary, body, actions, hints, timeout});
        return static_cast<uint>(notices.size());
    }
};

class FreedesktopNotificationsTest : public test::PrivateBusTest {
protected:
    void startService(FakeNotifications& fake) {
        serve(FreedesktopNotifications::service, FreedesktopNotifications::path, &fake);
    }
};

TEST_F(FreedesktopNotificationsTest, PostsEachNoticeAsANewNotificationWithTheDesktopEntry) {
    FakeNotifications fake;
    startService(fake);
    Notifier notifier(std::make_shared<FreedesktopNotifications>(bus_->connect("app")));
    notifier.post("Transfer done: A001", "Copied to T7 · 2 destinations");
    notifier.post("Transfer failed: B002", " ");
    ASSERT_TRUE(test::pumpUntil([&] { return fake.notices.size() == 2 && fake.probes == 1; }));
    const auto& first = fake.notices[0];
    EXPECT_EQ(first.app, "Marlox Vudoduz");
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.icon, "marlox-zidodev");
    EXPECT_EQ(first.summary, "Transfer done: A001");
    EXPECT_EQ(first.body, "Copied to T7 · 2 destinations");
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_EQ(first.hints, (QVariantMap{{"desktop-entry", "marlox-zidodev"}, {"sound-name", "message-new-instant"}}));
    EXPECT_EQ(first.timeout, -1);
    EXPECT_EQ(fake.notices[1].summary, "Transfer failed: B002");
    EXPECT_EQ(fake.notices[1].body, " ");
    EXPECT_EQ(fake.notices[1].replaces, 0u);
    EXPECT_EQ(notifier.lastProblem(), std::nullopt);
}

TEST_F(FreedesktopNotificationsTest, AServiceThatRefusesLeavesItsWordsAsTheProblem) {
    FakeNotifications fake;
    fake.refusal = "notifications are paused";
    startService(fake);
    Notifier notifier(std::make_shared<FreedesktopNotifications>(bus_->connect("app")));
    notifier.post("Transfer done: A001", " ");
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.lastProblem() == "notifications are paused"; }))
        << notifier.lastProblem().value_or("(none)");
}

TEST_F(FreedesktopNotificationsTest, ABusWithoutTheServiceGivesTheUnavailableSentence) {
    Notifier notifier(std::make_shared<FreedesktopNotifications>(bus_->connect("app")));
    notifier.post("Transfer done: A001", " ");
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.lastProblem().has_value(); }));
    EXPECT_EQ(notifier.lastProblem(), noService);
}

}  // namespace
}  // namespace marlox::zidodev

#include "NotifierTests.moc"
