#pragma once
// Which preset claims a card on its own: the camera rule and the volume-name rule of each
// preset, tried in the order of the list. Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presets/Preset.h"

namespace marlox::PresetMatch {

// The ";"-separated rule against the model, then the brand (each only when given and not
// empty). A piece with "*" or "?" must match a whole candidate; any other piece need only
// occur in one. Case is ignored either way.
bool matchesCamera(std::string_view rule, const std::optional<std::string>& model,
                   const std::optional<std::string>& brand);

// The first preset in list order whose rules claim the card; the list order is the only
// tie-break, however specific a later rule is.
std::optional<Preset> first(const std::vector<Preset>& presets, const std::optional<std::string>& cameraModel,
                            const std::optional<std::string>& cameraBrand, const std::optional<std::string>& volumeName);

}  // namespace marlox::PresetMatch
