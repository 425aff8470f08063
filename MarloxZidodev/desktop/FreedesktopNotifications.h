#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus: Notify with
// no replaced id, so no notification ever replaces an earlier one, and GetCapabilities as the
// probe. Asynchronous; inert without a session bus. Main thread only.
#include <QDBusConnection>
#include <QObject>

#include "desktop/Notifier.h"

namespace marlox::zidodev {

class FreedesktopNotifications : public QObject, public NotificationPoster {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // The installed desktop entry, without ".desktop".
    static constexpr const char* desktopEntry = "marlox-zidodev";

    explicit FreedesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    bool reachable() const override { return bus_.isConnected(); }
    void probe(Done done) override;
    void post(const std::string& title, const std::string& body, Done done) override;

private:
    void call(const QDBusMessage& message, Done done);

    QDBusConnection bus_;
};

}  // namespace marlox::zidodev
