// The camera look choice: the settings' look ids turned into the look camera reports and proxies
// show frames through.
#include "model/AppModel.h"

#include "media/ReelLookKeying.h"

namespace marlox::zidodev {

CameraLook AppModel::cameraLook(const std::string& id) const { return cameraLook(id, prefs_->data().cameraLUTPath); }

CameraLook AppModel::cameraLook(const std::string& id, const std::optional<std::string>& lutPath) {
    if (id == "auto") return {CameraLook::Auto{}};
    if (id == "aces") return {CameraLook::Aces{}};
    if (id == "custom") {
        // A missing or unreadable file gives no look; the screens that pick the file say why.
        if (!lutPath) return {CameraLook::None{}};
        auto parsed = CubeLUTParser::parseContentsOf(std::filesystem::path(*lutPath));
        auto* lut = std::get_if<CubeLUT>(&parsed);
        if (!lut) return {CameraLook::None{}};
        std::string name = lut->title.empty() ? std::filesystem::path(*lutPath).filename().string() : lut->title;
        return {CameraLook::CustomCube{std::move(name), std::move(*lut)}};
    }
    if (const auto builtin = builtinLookFromRawValue(id)) return {CameraLook::Builtin{*builtin}};
    return {CameraLook::None{}};
}

std::string AppModel::reelLook(const ReportReel& reel) const {
    const OrganizePrefs& settings = prefs_->data();
    return ReelLookKeying::resolve(reel, settings.cameraReelLookOverrides, settings.cameraLookID);
}

bool AppModel::hasLookOverride(const ReportReel& reel) const {
    const auto& overrides = prefs_->data().cameraReelLookOverrides;
    const auto found = overrides.find(ReelLookKeying::key(reel.name, ReelLookKeying::scope(reel)));
    return found != overrides.end() && !found->second.empty();
}

std::optional<std::string> AppModel::lookOverride(const std::string& cameraModelKey) const {
    const auto& overrides = prefs_->data().cameraModelLookOverrides;
    const auto found = overrides.find(cameraModelKey);
    if (found == overrides.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

}  // namespace marlox::zidodev
