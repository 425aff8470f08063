#pragma once
// The camera settings rows of a clip in a camera report, each with the column it takes in the
// ALE and CSV camera tables. Pure functions; labels read the localisation tables; any thread.
#include <string>
#include <vector>

#include "media/CameraReportModel.h"
#include "text/Language.h"

namespace marlox::CameraReport {

struct MetaRow {
    std::string label;      // in the report language
    std::string value;      // as stored, untrimmed
    std::string aleColumn;  // fixed English column name
    friend bool operator==(const MetaRow&, const MetaRow&) = default;
};

// Empty for a value that is not finite; the whole number within 0.005 of one (180.001 gives
// 180); else two decimals with a point (172.80).
std::string fmtDecimal(double value);

// One row per field that is present and not blank once trimmed, in the order ISO, EI, white
// balance, tint, shutter, lens, focal length, iris, ND, colour space, gamma, bit depth, audio
// channels, scene, take, slate.
std::vector<MetaRow> extendedRows(const ClipMetadata& meta, ReportLanguage language = ReportLanguage::english());

}  // namespace marlox::CameraReport
