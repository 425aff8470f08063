// The logind locks against a fake logind on a private bus: the exact Inhibit calls, the locks
// held as descriptors until they are given back, PrepareForShutdown, and a bus without logind.
#include "desktop/LogindLocks.h"

#include <gtest/gtest.h>

#include <QDBusContext>
#include <QDBusMessage>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "PrivateBus.h"
#include "desktop/RunHold.h"

namespace marlox::zidodev {
namespace {

// Hands out the write end of a pipe per Inhibit call and keeps the read end: the lock is held
// while the read end sees no hang-up.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QString what, who, why, mode;
        int readEnd = -1;
    };
    ~FakeLogind() override {
        for (const auto& c : calls) ::close(c.readEnd);
    }
    std::vector<Call> calls;

    static bool released(int readEnd) {
        pollfd entry{readEnd, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        calls.push_back({what, who, why, mode, ends[0]});
        QDBusUnixFileDescriptor handed(ends[1]);  // a copy of the descriptor
        ::close(ends[1]);
        return handed;
    }
};

class LogindLocksTest : public test::PrivateBusTest {
protected:
    QDBusConnection startLogind(FakeLogind& fake) { return serve(LogindLocks::service, LogindLocks::path, &fake); }
};

TEST_F(LogindLocksTest, ARunHoldTakesSleepIdleAndAShutdownDelayAndClosesBothWhenWorkEnds) {
    FakeLogind fake;
    startLogind(fake);
    auto locks = std::make_shared<LogindLocks>(bus_->connect("app"));
    RunHold hold(locks, {});
    hold.update(true);
    hold.update(true);
    ASSERT_TRUE(test::pumpUntil(
        [&] { return locks->held(PowerLocks::Kind::sleepAndIdle) && locks->held(PowerLocks::Kind::shutdownDelay); }));
    ASSERT_EQ(fake.calls.size(), 2u);
    const auto& sleep = fake.calls[0];
    const auto& shutdown = fake.calls[1];
    EXPECT_EQ(sleep.what, "sleep:idle");
    EXPECT_EQ(sleep.mode, "block");
    EXPECT_EQ(shutdown.what, "shutdown");
    EXPECT_EQ(shutdown.mode, "delay");
    for (const auto& call : fake.calls) {
        EXPECT_EQ(call.who, "Marlox Vudoduz");
        EXPECT_EQ(call.why, "Marlox Vudoduz is copying");
        EXPECT_FALSE(FakeLogind::released(call.readEnd)) << call.what.toStdString();
    }
    hold.update(false);
    EXPECT_TRUE(
        test::pumpUntil([&] { return FakeLogind::released(sleep.readEnd) && FakeLogind::released(shutdown.readEnd); }));
    EXPECT_EQ(fake.calls.size(), 2u);
}

TEST_F(LogindLocksTest, ALockGivenBackBeforeLogindAnswersIsClosedOnArrival) {
    FakeLogind fake;
    startLogind(fake);
    LogindLocks locks(bus_->connect("app"));
    locks.take(PowerLocks::Kind::sleepAndIdle, "why");
    locks.release(PowerLocks::Kind::sleepAndIdle);
    ASSERT_TRUE(test::pumpUntil([&] { return !fake.calls.empty() && FakeLogind::released(fake.calls[0].readEnd); }));
    EXPECT_FALSE(locks.held(PowerLocks::Kind::sleepAndIdle));
}

TEST_F(LogindLocksTest, PrepareForShutdownWhileCopyingRunsTheQuitPathThenLetsTheShutdownGo) {
    FakeLogind fake;
    auto service = startLogind(fake);
    auto locks = std::make_shared<LogindLocks>(bus_->connect("app"));
    int quits = 0;
    RunHold hold(locks, [&] { ++quits; });
    hold.update(true);
    ASSERT_TRUE(test::pumpUntil([&] { return locks->held(PowerLocks::Kind::shutdownDelay); }));
    const auto announce = [&](bool starting) {
        auto signal = QDBusMessage::createSignal(LogindLocks::path, LogindLocks::interface, "PrepareForShutdown");
        signal << starting;
        service.send(signal);
    };
    announce(false);  // a shutdown called off is no reason to stop
    announce(true);
    ASSERT_TRUE(test::pumpUntil([&] { return quits == 1; }));
    EXPECT_TRUE(test::pumpUntil([&] { return FakeLogind::released(fake.calls[1].readEnd); }));
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(FakeLogind::released(fake.calls[0].readEnd));
}

TEST_F(LogindLocksTest, WithoutLogindNothingIsHeldAndThatIsSaidOnce) {
    LogindLocks locks(bus_->connect("app"));
    testing::internal::CaptureStderr();
    locks.take(PowerLocks::Kind::sleepAndIdle, "why");
    locks.take(PowerLocks::Kind::shutdownDelay, "why");
    locks.take(PowerLocks::Kind::sleepAndIdle, "why");
    ASSERT_TRUE(test::pumpUntil([&] { return locks.reportedUnavailable(); }));
    test::pumpUntil([] { return false; }, 300);  // the other answers, which must add nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "marlox-zidodev: logind is not running, so no sleep or shutdown lock is held; the computer may sleep or "
              "shut down while copies run\n");
    EXPECT_FALSE(locks.held(PowerLocks::Kind::sleepAndIdle));
}

TEST(LogindLocks, WithoutASystemBusNothingIsHeldAndThatIsSaidOnce) {
    LogindLocks locks(QDBusConnection::connectToBus("unix:path=/nonexistent/marlox-bus", "marlox-no-bus"));
    testing::internal::CaptureStderr();
    locks.take(PowerLocks::Kind::sleepAndIdle, "why");
    locks.take(PowerLocks::Kind::shutdownDelay, "why");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "marlox-zidodev: no system bus, so no sleep or shutdown lock is held; the computer may sleep or shut "
              "down while copies run\n");
    QDBusConnection::disconnectFromBus("marlox-no-bus");
}

}  // namespace
}  // namespace marlox::zidodev

#include "LogindLocksTests.moc"
