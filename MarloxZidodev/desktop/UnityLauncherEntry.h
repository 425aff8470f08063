#pragma once
// Taskbar progress through the com.canonical.Unity.LauncherEntry signal on the session bus
// (read by the docks of GNOME, KDE Plasma, Plank and others): Update with the application's
// desktop entry and its count and progress. Inert without a session bus. Main thread only.
#include <QDBusConnection>
#include <QVariantMap>

#include "desktop/DockProgress.h"

namespace marlox::zidodev {

class UnityLauncherEntry : public TaskbarEntry {
public:
    static constexpr const char* path = "/com/marlox/zidodev/LauncherEntry";
    static constexpr const char* interface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* appURI = "application://marlox-zidodev.desktop";

    explicit UnityLauncherEntry(QDBusConnection bus) : bus_(std::move(bus)) {}

    void show(std::int64_t count, double progress) override;
    void clear() override;

private:
    void send(const QVariantMap& properties);

    QDBusConnection bus_;
};

}  // namespace marlox::zidodev
