#pragma once
// The built-in looks: one camera maker's Log curve and wide gamut each, baked into 3D tables that
// turn the camera's code values into Rec.709, either the maker's way (a soft roll-off, sRGB-style
// encoding, a gentle S-curve) or through ACES 1.3. Pure; any thread. A cube costs up to a few
// hundred thousand pixel renders: callers build it once per look and keep it.
#include <array>
#include <optional>
#include <string_view>

#include "media/ColourMatrices.h"
#include "media/CubeLUT.h"

namespace marlox {

// The raw value is the case name.
enum class BuiltinLook { sonySLog3, arriLogC3, panasonicVLog, canonCLog3, redLog3G10, blackmagicGen5 };

namespace BuiltinLooks {

// In menu order.
inline constexpr std::array<BuiltinLook, 6> allCases{BuiltinLook::sonySLog3,     BuiltinLook::arriLogC3,
                                                     BuiltinLook::panasonicVLog, BuiltinLook::canonCLog3,
                                                     BuiltinLook::redLog3G10,    BuiltinLook::blackmagicGen5};

// "Sony S-Log3"; the same in every language.
std::string_view displayName(BuiltinLook look);
// "Sony S-Log3 / S-Gamut3.Cine → Rec.709"; the same in every language.
std::string_view reportName(BuiltinLook look);

// Code value (0 black code, 1 full code) → scene-linear value (18% grey near 0.18); any input.
double decode(BuiltinLook look, double code);
// Camera RGB (the look's gamut, D65) → linear Rec.709 RGB; both whites D65, so no adaptation.
ColourMatrices::Matrix rec709Matrix(BuiltinLook look);
// Camera RGB → ACES2065-1 (AP0), Bradford-adapted from D65 to the ACES white.
ColourMatrices::Matrix acesMatrix(BuiltinLook look);

// Sizes below 2 are raised to 2.
CubeLUT makeCube(BuiltinLook look, std::int64_t size);
CubeLUT makeACESCube(BuiltinLook look, std::int64_t size);

}  // namespace BuiltinLooks

std::string_view rawValue(BuiltinLook look);
// Exact (case-sensitive) match of a raw value.
std::optional<BuiltinLook> builtinLookFromRawValue(std::string_view raw);

}  // namespace marlox
