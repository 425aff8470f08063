#pragma once
// The key and display name of a camera make and model: per-camera look overrides are stored under
// the key ("sony-ilme-fx6v"), screens and reports show the name ("Sony FX3"). Pure; any thread.
#include <optional>
#include <string>

#include "media/ClipMetadata.h"

namespace marlox::CameraModelKey {

// Lower-case letters and numbers joined by single "-"; the model alone when it already begins
// with the make. None when neither has a letter or number.
std::optional<std::string> key(const std::optional<std::string>& make, const std::optional<std::string>& model);
// The key of a clip's camera, under which its camera's look override is stored.
std::optional<std::string> key(const ClipMetadata& clip);
// Make and model trimmed and joined by a space; the model alone when it begins with the make
// (letter case aside). None when both are blank.
std::optional<std::string> displayName(const std::optional<std::string>& make, const std::optional<std::string>& model);

}  // namespace marlox::CameraModelKey
