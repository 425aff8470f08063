#include "model/DemoVolumes.h"

namespace marlox::zidodev::DemoData {

std::string volumePath(std::string_view name) { return std::string(mountRoot) + "/" + std::string(name); }

std::vector<Volume> volumes() {
    constexpr std::int64_t GiB = 1'073'741'824;
    const auto volume = [](std::string_view name, std::int64_t total, std::int64_t free, VolumeKind kind, bool removable) {
        return Volume{std::string(name), volumePath(name), total, free, total - free, kind, removable, removable};
    };
    Volume startup{"Macintosh HD", "/", 1000 * GiB, 412 * GiB, 588 * GiB, VolumeKind::system, false, false};
    startup.isInternal = true;
    Volume sony = volume("SONY A7S III", 128 * GiB, 44 * GiB, VolumeKind::sdcard, true);
    sony.camera = CameraInfo{"Sony", "ILME-FX6"};
    sony.isReadOnly = true;
    Volume canon = volume("CANON CFEXPRESS", 512 * GiB, 96 * GiB, VolumeKind::sdcard, true);
    canon.camera = CameraInfo{"Canon", "Cinema EOS"};
    return {startup,
            sony,
            canon,
            volume("FIELD USB", 64 * GiB, 51 * GiB, VolumeKind::usb, true),
            volume("Samsung T7", 2000 * GiB, 1650 * GiB, VolumeKind::ssd, true),
            volume("Studio NAS", 40000 * GiB, 22400 * GiB, VolumeKind::network, false)};
}

}  // namespace marlox::zidodev::DemoData
