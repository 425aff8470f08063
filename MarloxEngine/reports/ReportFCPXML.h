#pragma once
// The FCPXML 1.11 export of a camera report: one format per picture size, one asset per clip
// with its media reference, and one event of asset clips; every time an exact fraction of
// seconds on the export's frame grid. Pure functions of values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media/CameraReportModel.h"
#include "reports/CameraTableExport.h"
#include "reports/NLEExport.h"

namespace marlox::ReportFCPXML {

inline constexpr std::string_view version = "1.11";

// None when the rate has no exact frame duration (see the two reasons).
std::optional<CameraTableExport> fcpxml(const CameraReportModel& model, const NLEExportOptions& options);
// `frames` frames of num/den seconds, reduced: "0s", "3600s", "1001/24000s".
std::string time(std::int64_t frames, std::int64_t num, std::int64_t den);
// Why no document was written, in the interface language: no clip reported a rate; or the
// rate (as fmtFPS writes it) has no exact frame duration.
std::string noFrameRateReason();
std::string unsupportedRateReason(double fps);

}  // namespace marlox::ReportFCPXML
