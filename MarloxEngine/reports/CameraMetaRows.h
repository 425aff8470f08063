#pragma once
// The camera settings rows of a clip in a camera report, each with the column it takes in the
// ALE and CSV camera tables, and how the report writes a clip's values (durations, rates,
// counts, camera names, day titles). Pure functions; labels read the localisation tables; any
// thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/CameraReportModel.h"
#include "text/Language.h"

namespace marlox::CameraReport {

// What a camera report shows for a value it does not have.
inline constexpr std::string_view kEmDash = "\u2014";

struct MetaRow {
    std::string label;      // in the report language
    std::string value;      // as stored, untrimmed
    std::string aleColumn;  // fixed English column name
    friend bool operator==(const MetaRow&, const MetaRow&) = default;
};

// The em dash unless positive and finite; else whole seconds (halves away from zero) as "0:07",
// "12:34" or "1:02:03". A length no integer holds shows the em dash.
std::string fmtDur(double seconds);
// "25 fps", "23.976 fps" in the report language; the em dash unless positive and finite.
std::string fmtFPS(double fps, ReportLanguage language);
// "12,345" in every language.
std::string fmtCount(std::int64_t count);
// Make and model trimmed; the model alone when it already begins with the make (compared
// caselessly); none when both are empty.
std::optional<std::string> cameraLabel(const ClipMetadata& meta);
// "Tue, Dec 15 2026" (the locale's form elsewhere), with iso "  ·  2026-12-15" after it;
// "Undated" translated (no language: the interface language); a text that is no valid
// "yyyy-MM-dd" date as it stands.
std::string dayTitle(std::string_view day, bool iso, std::optional<ReportLanguage> language);

// Empty for a value that is not finite; the whole number within 0.005 of one (180.001 gives
// 180); else two decimals with a point (172.80).
std::string fmtDecimal(double value);

// One row per field that is present and not blank once trimmed, in the order ISO, EI, white
// balance, tint, shutter, lens, focal length, iris, ND, colour space, gamma, bit depth, audio
// channels, scene, take, slate.
std::vector<MetaRow> extendedRows(const ClipMetadata& meta, ReportLanguage language = ReportLanguage::english());

}  // namespace marlox::CameraReport
