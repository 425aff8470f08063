#pragma once
// What the Organize page and the template sheet show of the naming formats: the destination
// sub-path of the first selected source, the rename of a sample clip, the example path of a
// sample card and the shoot day. Main thread only (they read the host).
#include <cstdint>
#include <optional>
#include <string>

#include "naming/TransferElement.h"
#include "text/Clock.h"

namespace marlox::zidodev {

class SettingsHost;

namespace settings {

inline constexpr std::string_view kSampleSourceName = "SONY A7S III";
inline constexpr std::string_view kSampleCardName = "SONY A7S3";
inline constexpr std::string_view kSampleClip = "A001_C001.mov";

// The effective shoot date now.
Moment effectiveShootDate(const SettingsHost& host, Moment now);
// A pinned shoot date on another day than today.
bool isBackdated(const EffectiveDatePrefs& prefs, Moment now);

// The folder sub-path the first selected source would land in (the folder format of the preset
// in effect for it when it has one), with the sample clip for per-file tokens.
std::string destinationPreview(SettingsHost& host, std::int64_t counter, Moment now);
// The sample clip renamed by the settings' rename format; "A001_C001.mov (unchanged)" when blank.
std::string renamePreview(SettingsHost& host, std::int64_t counter, Moment now);
// The folder sub-path, "/", and the file name the formats give `fileName` on a card named `cardName`.
std::string examplePath(SettingsHost& host, std::string_view cardName, std::string_view fileName, std::int64_t counter,
                        Moment now);
// The help under a date or counter element: what it expands to now.
std::optional<std::string> elementAutoHelp(const TransferElement& element, Moment effectiveDate, std::int64_t counter);

}  // namespace settings
}  // namespace marlox::zidodev
