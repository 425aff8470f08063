#include "VolumeSource.h"

#include "MountedVolumes.h"

namespace marlox {

std::vector<Volume> LiveVolumeSource::snapshot() { return Volumes::mountedVolumes(); }

}  // namespace marlox
