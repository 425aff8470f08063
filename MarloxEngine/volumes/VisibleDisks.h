#pragma once
// Which mounted volumes the disk list shows: names the user hid disappear unless the volume is
// assigned as a source or destination of the current set-up. Pure; any thread.
#include <set>
#include <string>
#include <vector>

#include "model/Volume.h"

namespace marlox::DiskFilter {

// `hidden` holds volume names, `assignedPaths` the mount paths of assigned volumes. Names and
// paths are compared whole and case-sensitively, in NFC. Kept volumes keep their input order.
std::vector<Volume> visible(const std::vector<Volume>& volumes, const std::set<std::string>& hidden,
                            const std::set<std::string>& assignedPaths);

}  // namespace marlox::DiskFilter
