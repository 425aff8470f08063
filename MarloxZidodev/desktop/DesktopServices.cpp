#include "desktop/DesktopServices.h"

#include <QDBusConnection>

#include "desktop/FreedesktopNotifications.h"
#include "desktop/LogindLocks.h"
#include "desktop/UnityLauncherEntry.h"

namespace marlox::zidodev {

DesktopServices DesktopServices::live() {
    DesktopServices services;
    services.locks = std::make_shared<LogindLocks>(QDBusConnection::systemBus());
    services.notifications = std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
    services.taskbar = std::make_shared<UnityLauncherEntry>(QDBusConnection::sessionBus());
    return services;
}

}  // namespace marlox::zidodev
