#include "desktop/UnityLauncherEntry.h"

#include <QDBusMessage>

#include <algorithm>

namespace marlox::zidodev {

void UnityLauncherEntry::send(const QVariantMap& properties) {
    if (!bus_.isConnected()) return;
    auto signal = QDBusMessage::createSignal(path, interface, "Update");
    signal << QString(appURI) << properties;
    bus_.send(signal);
}

void UnityLauncherEntry::show(std::int64_t count, double progress) {
    send({{"count", QVariant::fromValue<qint64>(count)},
          {"count-visible", true},
          {"progress", std::clamp(progress, 0.0, 1.0)},
          {"progress-visible", true}});
}

void UnityLauncherEntry::clear() { send({{"count-visible", false}, {"progress-visible", false}}); }

}  // namespace marlox::zidodev
