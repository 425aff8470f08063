#include "presets/PresetMatch.h"

#include "text/NameMatch.h"

namespace marlox::PresetMatch {

bool matchesCamera(std::string_view rule, const std::optional<std::string>& model,
                   const std::optional<std::string>& brand) {
    std::vector<std::string_view> candidates;
    if (model && !model->empty()) candidates.push_back(*model);
    if (brand && !brand->empty()) candidates.push_back(*brand);
    if (candidates.empty()) return false;
    for (const std::string& piece : NameMatch::patternList(rule)) {
        const bool wildcard = NameMatch::isWildcard(piece);
        for (const std::string_view candidate : candidates) {
            if (wildcard ? NameMatch::matchesOne(candidate, piece) : NameMatch::containsIgnoringCase(candidate, piece))
                return true;
        }
    }
    return false;
}

std::optional<Preset> first(const std::vector<Preset>& presets, const std::optional<std::string>& cameraModel,
                            const std::optional<std::string>& cameraBrand, const std::optional<std::string>& volumeName) {
    for (const Preset& preset : presets)
        if (preset.autoApplies(cameraModel, cameraBrand, volumeName)) return preset;
    return std::nullopt;
}

}  // namespace marlox::PresetMatch
