#pragma once
// A private D-Bus daemon for one test: started on a socket of its own from the bus
// configuration that can start no service, so nothing answers unless the test registers it.
// Connections to it are made by name; the daemon is stopped when the object ends. Also a wait
// that keeps the calling thread's event loop running until a condition holds.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunTool.h"

namespace marlox::test {

// Runs the event loop until `done` holds, for at most `deadlineMs`; answers `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int deadlineMs = 20000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < deadlineMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

class PrivateBus {
public:
    static bool available() { return toolExists("dbus-daemon"); }

    PrivateBus()
        : daemon_({"dbus-daemon", "--config-file=" MARLOX_APP_TEST_DATA "/dbus/session-without-services.conf",
                   "--nofork", "--print-address=1"}) {
        QElapsedTimer waited;
        waited.start();
        while (daemon_.running() && daemon_.output().find('\n') == std::string::npos && waited.elapsed() < 10000)
            daemon_.readFor(100);
        const auto& line = daemon_.output();
        if (line.find('\n') != std::string::npos) address_ = QString::fromStdString(line.substr(0, line.find('\n')));
    }
    ~PrivateBus() {
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A new connection of its own, as a separate client of the bus would have.
    QDBusConnection connect(const QString& name) {
        const QString unique = name + "-" + QString::number(reinterpret_cast<quintptr>(this));
        names_.push_back(unique);
        return QDBusConnection::connectToBus(address_, unique);
    }

private:
    SpawnedChild daemon_;
    QString address_;
    std::vector<QString> names_;
};

// A test with its own bus, skipped where dbus-daemon is missing.
class PrivateBusTest : public testing::Test {
protected:
    void SetUp() override {
        if (!PrivateBus::available()) GTEST_SKIP() << "dbus-daemon (package dbus-daemon) is missing";
        bus_ = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus_->running());
    }
    // Puts a fake service's object on the bus; answers the connection that serves it.
    QDBusConnection serve(const char* service, const char* path, QObject* object) {
        auto connection = bus_->connect(service);
        EXPECT_TRUE(connection.registerService(service));
        EXPECT_TRUE(connection.registerObject(path, object, QDBusConnection::ExportAllSlots));
        return connection;
    }
    std::unique_ptr<PrivateBus> bus_;
};

}  // namespace marlox::test
