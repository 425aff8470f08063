#pragma once
// The FCP7 XML (xmeml version 5) export of a camera report: one bin of master clips, each with
// its file, path URL, rate, duration, start timecode and media description, so that Premiere Pro
// or DaVinci Resolve can relink the offloaded media. Pure functions of values; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "media/CameraReportModel.h"
#include "reports/CameraTableExport.h"
#include "reports/NLEExport.h"

namespace marlox::ReportFCP7XML {

inline constexpr std::string_view version = "5";

// None when the rate is not one xmeml states exactly (see the two reasons).
std::optional<CameraTableExport> xmeml(const CameraReportModel& model, const NLEExportOptions& options);
// `<rate>`, its timebase and NTSC flag, `</rate>`: four lines at `indent`.
std::string rateBlock(std::string_view indent, std::int64_t timebase, bool ntsc);
// Why no document was written, in the interface language: no clip reported a rate; or the
// rate (as fmtFPS writes it) has no exact xmeml form.
std::string noFrameRateReason();
std::string unsupportedRateReason(double fps);

}  // namespace marlox::ReportFCP7XML
