#include "volumes/VolumeSource.h"

#include "volumes/MountedVolumes.h"

namespace marlox {

std::vector<Volume> LiveVolumeSource::snapshot() { return Volumes::mountedVolumes(); }

}  // namespace marlox
