#include "media/CameraDetection.h"

namespace marlox::CameraDetect {

std::optional<CameraInfo> detect(std::string_view volumePath, const std::vector<Detector>& detectors) {
    std::error_code ec;
    const std::filesystem::path folder(volumePath);
    if (volumePath.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
    for (const auto& detector : detectors)
        if (auto camera = detector(folder)) return camera;
    return std::nullopt;
}

std::optional<CameraInfo> detect(std::string_view volumePath) { return detect(volumePath, standardDetectors()); }

const std::vector<Detector>& standardDetectors() {
    static const std::vector<Detector> none;
    return none;
}

}  // namespace marlox::CameraDetect
