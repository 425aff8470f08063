#pragma once
// Relabelling a mounted volume through UDisks2 on the system bus: Filesystem.SetLabel on the
// block device's object. The labelling tools refuse some mounted file systems (exfatlabel will
// not touch a busy device); UDisks2 relabels them in place. Where UDisks2 is not on the bus, or
// does not manage the device or cannot label its file system, the rename goes to the fallback
// (the labelling tool). Blocking for up to the time limit: call `rename` on a worker, never on
// the main thread. Any thread.
#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "model/DiskSheets.h"

namespace marlox::zidodev {

class UDisksVolumeRenamer final : public VolumeRenamer {
public:
    static constexpr const char* service = "org.freedesktop.UDisks2";
    static constexpr const char* interface = "org.freedesktop.UDisks2.Filesystem";

    // `bus` is the system bus in the application (tests hand in a private one).
    UDisksVolumeRenamer(QDBusConnection bus, std::shared_ptr<VolumeRenamer> fallback, std::chrono::milliseconds limit);

    std::optional<std::string> rename(const Volume& volume, const std::string& name) override;

    // The object of a block device by its kernel name ("sdb1", "dm-0"): every byte outside
    // [A-Za-z0-9] is written as "_" and two lower-case hex digits, as UDisks2 names its objects.
    static QString objectPath(const std::string& kernelName);

private:
    QDBusConnection bus_;
    std::shared_ptr<VolumeRenamer> fallback_;
    std::chrono::milliseconds limit_;
};

}  // namespace marlox::zidodev
