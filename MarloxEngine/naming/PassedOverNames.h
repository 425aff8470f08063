#pragma once
// The one rule for entry names that every walk over a card, a source folder or a delivered
// folder passes over, unreported: system litter and the card records (CopyEngine::skipNames),
// other offload tools' markers, and this system's own scratch and working files. An entry so
// named is left out, and so is everything inside a folder so named. Exact and case-sensitive;
// immutable, any thread.
#include <array>
#include <string_view>

#include "base/FileIO.h"

namespace marlox::PassedOverNames {

// Name prefixes of the scratch entries this system makes: write probes, speed tests, card
// checks, and the working files of writes not yet renamed into place.
inline constexpr std::string_view writeProbePrefix = ".marlox-zidodev_wtest_";
inline constexpr std::string_view speedTestPrefix = ".marlox-zidodev_speedtest";
inline constexpr std::string_view cardCheckPrefix = ".marlox-zidodev_cardcheck_";
inline constexpr std::array<std::string_view, 4> scratchPrefixes{writeProbePrefix, speedTestPrefix, cardCheckPrefix,
                                                                 FileIO::workingNamePrefix};

// `name` is a single path component, never a path.
bool isPassedOver(std::string_view name);

}  // namespace marlox::PassedOverNames
