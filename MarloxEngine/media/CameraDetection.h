#pragma once
// Which camera wrote a card, asked of the clip-metadata subsystem's recognisers of card
// layouts. They only read files and never fail loudly. Until that subsystem supplies its
// recognisers the standard list is empty, so no camera is found. Any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "model/Volume.h"

namespace marlox::CameraDetect {

// The camera whose card layout `folder` holds, or none.
using Detector = std::function<std::optional<CameraInfo>(const std::filesystem::path& folder)>;

// The first answer of `detectors` in their order; none unless `volumePath` names an existing
// folder.
std::optional<CameraInfo> detect(std::string_view volumePath, const std::vector<Detector>& detectors);
std::optional<CameraInfo> detect(std::string_view volumePath);

const std::vector<Detector>& standardDetectors();

}  // namespace marlox::CameraDetect
