#pragma once
// The inhibitor locks of systemd-logind over the system bus: Inhibit("sleep:idle", block) and
// Inhibit("shutdown", delay), each held as the file descriptor logind hands back and given back
// by closing it; PrepareForShutdown(true) reaches `onShutdown`. Calls are asynchronous: the main
// thread never waits on the bus. Without a bus or without logind nothing is held, and that is
// said once on standard error. Main thread only.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <array>
#include <cstdint>
#include <string>

#include "desktop/PowerLocks.h"

namespace marlox::zidodev {

class LogindLocks : public QObject, public PowerLocks {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

    // `bus` is the system bus in the application (tests hand in a private one).
    explicit LogindLocks(QDBusConnection bus, QObject* parent = nullptr);

    void take(Kind kind, const std::string& why) override;
    void release(Kind kind) override;
    // Whether logind granted the lock and it is still held.
    bool held(Kind kind) const { return slot(kind).lock.isValid(); }
    // Whether the missing service has been reported.
    bool reportedUnavailable() const { return said_; }

private slots:
    void prepareForShutdown(bool starting);

private:
    struct Slot {
        QDBusUnixFileDescriptor lock;
        std::uint64_t request = 0;  // the newest take or release; older answers are dropped
    };
    Slot& slot(Kind kind) { return slots_[static_cast<std::size_t>(kind)]; }
    const Slot& slot(Kind kind) const { return slots_[static_cast<std::size_t>(kind)]; }
    void sayUnavailableOnce(const QString& why);

    QDBusConnection bus_;
    std::array<Slot, 2> slots_;
    bool said_ = false;
};

}  // namespace marlox::zidodev
