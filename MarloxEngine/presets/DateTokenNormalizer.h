#pragma once
// Day-level date tokens written directly next to each other ("{YYYY}{MM}{DD}") are stored with a
// dash between them ("{YYYY}-{MM}-{DD}"). Pure; any thread.
#include <array>
#include <string>
#include <string_view>

#include "presets/Preset.h"

namespace marlox::DateTokenNormalizer {

// Token names, without braces, that get the dash; hours, minutes and seconds never do.
inline constexpr std::array<std::string_view, 12> dayLevelTokens{
    "Content YYYY", "Content YY", "Content MM", "Content DD", "File YYYY", "File YY",
    "File MM",      "File DD",    "YYYY",       "YY",         "MM",       "DD",
};

// A "-" after every day-level date token that is immediately followed by another; a run of
// three gets two. Applying it again changes nothing.
std::string dashAdjacentDates(std::string_view format);
// The preset with its folder and rename formats rewritten; nothing else changes.
Preset normalized(Preset preset);

}  // namespace marlox::DateTokenNormalizer
