#include "desktop/LogindLocks.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdio>

#include "model/ModelText.h"

namespace marlox::zidodev {

LogindLocks::LogindLocks(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected())
        bus_.connect(service, path, interface, "PrepareForShutdown", this, SLOT(prepareForShutdown(bool)));
}

void LogindLocks::sayUnavailableOnce(const QString& why) {
    if (said_) return;
    said_ = true;
    std::fprintf(stderr, "marlox-zidodev: %s; the computer may sleep or shut down while copies run\n",
                 why.toLocal8Bit().constData());
}

void LogindLocks::take(Kind kind, const std::string& why) {
    Slot& s = slot(kind);
    const std::uint64_t request = ++s.request;
    if (!bus_.isConnected())
        return sayUnavailableOnce(QStringLiteral("no system bus, so no sleep or shutdown lock is held"));
    const bool delay = kind == Kind::shutdownDelay;
    auto call = QDBusMessage::createMethodCall(service, path, interface, "Inhibit");
    call << QString(delay ? "shutdown" : "sleep:idle") << QString::fromStdString(say("Marlox Vudoduz"))
         << QString::fromStdString(why) << QString(delay ? "delay" : "block");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, kind, request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            const auto error = reply.error();
            if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected)
                sayUnavailableOnce(QStringLiteral("logind is not running, so no sleep or shutdown lock is held"));
            else
                sayUnavailableOnce(QStringLiteral("logind refused a lock (%1)").arg(error.message()));
            return;
        }
        Slot& s = slot(kind);
        // Released (or asked again) while the answer was on its way: the descriptor closes here.
        if (s.request != request) return;
        s.lock = reply.value();
    });
}

void LogindLocks::release(Kind kind) {
    Slot& s = slot(kind);
    ++s.request;
    s.lock = QDBusUnixFileDescriptor();
}

void LogindLocks::prepareForShutdown(bool starting) {
    if (starting && onShutdown) onShutdown();
}

}  // namespace marlox::zidodev
