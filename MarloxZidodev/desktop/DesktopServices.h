#pragma once
// The desktop services the window application keeps besides the model: the system's inhibitor
// locks, the notification service and the taskbar entry. Default-constructed, every one is
// inert (tests and demo screens); live() reaches logind on the system bus and the
// notification service and docks on the session bus. Main thread only.
#include <memory>

#include "desktop/DockProgress.h"
#include "desktop/Notifier.h"
#include "desktop/PowerLocks.h"

namespace marlox::zidodev {

struct DesktopServices {
    std::shared_ptr<PowerLocks> locks = std::make_shared<PowerLocks>();
    std::shared_ptr<NotificationPoster> notifications = std::make_shared<NotificationPoster>();
    std::shared_ptr<TaskbarEntry> taskbar = std::make_shared<TaskbarEntry>();

    static DesktopServices live();
};

}  // namespace marlox::zidodev
