#pragma once
// The six sample volumes of demo mode and the volume source that always lists them: a startup
// disk, two camera cards (the Sony card read-only), a USB stick, a portable SSD and a network
// share. They sit under the sample user's mount root; nothing here asks the system, and no demo
// path is ever looked up among the real mounts. Immutable; callable from any thread.
#include <string>
#include <string_view>
#include <vector>

#include "volumes/VolumeSource.h"

namespace marlox::zidodev {

namespace DemoData {

// Where the sample volumes appear mounted.
inline constexpr std::string_view mountRoot = "/media/dit";
// mountRoot + "/" + name.
std::string volumePath(std::string_view name);
// Freshly built on each call, in their fixed order.
std::vector<Volume> volumes();

}  // namespace DemoData

class DemoVolumeSource final : public VolumeSource {
public:
    std::vector<Volume> snapshot() override { return DemoData::volumes(); }
};

}  // namespace marlox::zidodev
