#include "media/CameraReportModel.h"

#include <cmath>

#include <fmt/format.h>

namespace marlox {

std::vector<ReportClip> CameraReportModel::allClips() const {
    std::vector<ReportClip> clips;
    for (const auto& day : days)
        for (const auto& reel : day.reels) clips.insert(clips.end(), reel.clips.begin(), reel.clips.end());
    return clips;
}

namespace CameraReport {

std::string clipKey(const ReportClip& clip) { return clip.absPath + std::string(1, '\0') + clip.rel; }

std::string fmtDur(double seconds) {
    // Past about 292 billion years the whole seconds no longer fit 64 bits; such a length is no clip's.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds >= 9.2e18) return "\u2014";
    const auto t = static_cast<std::int64_t>(std::round(seconds));
    if (t < 3600) return fmt::format("{}:{:02d}", t / 60, t % 60);
    return fmt::format("{}:{:02d}:{:02d}", t / 3600, t % 3600 / 60, t % 60);
}

}  // namespace CameraReport

namespace MediaScan {

nlohmann::ordered_json ScanFailure::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["rel"] = rel;
    json["text"] = text.toJson();
    return json;
}

std::optional<ScanFailure> ScanFailure::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto rel = json.find("rel");
    const auto text = json.find("text");
    if (rel == json.end() || !rel->is_string() || text == json.end()) return std::nullopt;
    auto engineText = EngineText::fromJson(*text);
    if (!engineText) return std::nullopt;
    return ScanFailure{rel->get<std::string>(), std::move(*engineText)};
}

}  // namespace MediaScan
}  // namespace marlox
