#pragma once
// The camera table of a camera report as CSV, for spreadsheets. Pure; any thread.
#include "media/CameraReportModel.h"
#include "reports/CameraTableExport.h"
#include "reports/ReportALE.h"

namespace marlox::ReportALE {

// The table with every cell through Report::csvField, CR LF between lines and none after the
// last. Always written: without a rate the Start cells hold the recorded starts as stored.
CameraTableExport csv(const CameraReportModel& model, const ALEOptions& options);

}  // namespace marlox::ReportALE
