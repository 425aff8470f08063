#include "desktop/UDisksVolumeRenamer.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>

#include <fmt/format.h>


#include "model/ModelText.h"

namespace marlox::zidodev {

namespace {

bool isAlphanumeric(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Answers that mean UDisks2 cannot do this rename, where the labelling tool still may: no UDisks2
// on the bus, a device it does not manage, or a file system it cannot label.
bool leavesItToTheTool(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod: return true;
    default: break;
    }
    return error.name() == QLatin1String("org.freedesktop.UDisks2.Error.NotSupported");
}

}  // namespace

UDisksVolumeRenamer::UDisksVolumeRenamer(QDBusConnection bus, std::shared_ptr<VolumeRenamer> fallback,
                                         std::chrono::milliseconds limit)
    : bus_(std::move(bus)), fallback_(std::move(fallback)), limit_(limit) {}

QString UDisksVolumeRenamer::objectPath(const std::string& kernelName) {
    std::string path = "/org/freedesktop/UDisks2/block_devices/";
    for (const char byte : kernelName) {
        const auto c = static_cast<unsigned char>(byte);
        if (isAlphanumeric(c)) path += byte;
        else path += fmt::format("_{:02x}", c);
    }
    return QString::fromStdString(path);
}

std::optional<std::string> UDisksVolumeRenamer::rename(const Volume& volume, const std::string& name) {
    const bool known = volume.bsdName && !volume.bsdName->empty();
    if (!known || !bus_.isConnected()) return fallback_->rename(volume, name);
    auto call = QDBusMessage::createMethodCall(service, objectPath(*volume.bsdName), interface, "SetLabel");
    call << QString::fromStdString(name) << QVariantMap();
    const QDBusMessage reply = bus_.call(call, QDBus::Block, static_cast<int>(limit_.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) return std::nullopt;
    const QDBusError error(reply);
    if (leavesItToTheTool(error)) return fallback_->rename(volume, name);
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout)
        return say("the disk tool did not finish in time");
    const std::string message = error.message().trimmed().toStdString();
    if (message.empty()) return say("diskutil refused the rename: ") + error.name().toStdString();
    return say("diskutil refused the rename: ") + message;
}

}  // namespace marlox::zidodev
