#pragma once
// Starter presets built from a few plain choices (a category, a card label, a client, the
// shooting date) instead of hand-written formats. Pure; any thread.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/CopyMode.h"
#include "presets/Preset.h"

namespace marlox::PresetTemplate {

inline constexpr std::string_view dateSegment = "{YYYY}-{MM}-{DD}";
inline constexpr std::string_view defaultClientName = "Client";
// Side files of cameras and editing systems that a starter preset leaves on the card.
inline constexpr std::array<std::string_view, 11> doNotCopyExtensions{
    "xml", "bin", "txt", "bnp", "inp", "jpg", "int", "cube", "mhl", "tmp", "ind",
};

// Category / date / label, each only when present, joined with "/"; empty when none is.
std::string folderFormat(std::string_view category, std::string_view label, bool date);
// Label _ {Client} _ date _ {Filename}, each but the last only when present, joined with "_".
std::string renameFormat(std::string_view label, bool client, bool date, std::string_view clientName);
// The folder and rename formats of the same choices.
std::pair<std::string, std::string> formats(std::string_view category, std::string_view label, bool client, bool date,
                                            std::string_view clientName);

// No elements, no migration, no report override; the card name is the trimmed label, cleaned.
Preset makePreset(std::string id, std::string name, std::string_view category, std::string_view label, bool client,
                  bool date, std::string_view clientName, std::vector<std::string> skipExtensions, bool flatten,
                  CopyMode mode, std::string queueMode, std::string cameraMatch, std::string volumeNameMatch);

}  // namespace marlox::PresetTemplate
