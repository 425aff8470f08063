#pragma once
// Where the queue's owner learns which volumes are mounted now; the live form reads the
// system's mounts, the demonstration mode and tests give their own lists. Callable from any
// thread.
#include <vector>

#include "model/Volume.h"

namespace marlox {

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    virtual std::vector<Volume> snapshot() = 0;
};

// The volumes mounted on this machine now. Reads files on each card: never on the UI thread.
class LiveVolumeSource final : public VolumeSource {
public:
    std::vector<Volume> snapshot() override;
};

}  // namespace marlox
