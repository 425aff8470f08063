#include "desktop/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "model/ModelText.h"

namespace marlox::zidodev {

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void FreedesktopNotifications::call(const QDBusMessage& message, Done done) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingCall reply = *w;
        if (!reply.isError()) return done(std::nullopt);
        const auto type = reply.error().type();
        const bool noService = type == QDBusError::ServiceUnknown || type == QDBusError::Disconnected;
        done(Problem{noService, reply.error().message().toStdString()});
    });
}

void FreedesktopNotifications::probe(Done done) {
    call(QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities"), std::move(done));
}

void FreedesktopNotifications::post(const std::string& title, const std::string& body, Done done) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    const QVariantMap hints{{"desktop-entry", QString(desktopEntry)}, {"sound-name", QString("message-new-instant")}};
    message << QString::fromStdString(say("Marlox Vudoduz")) << 0u << QString(desktopEntry)
            << QString::fromStdString(title) << QString::fromStdString(body) << QStringList() << hints << -1;
    call(message, std::move(done));
}

}  // namespace marlox::zidodev
