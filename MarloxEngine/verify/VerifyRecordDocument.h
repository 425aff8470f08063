#pragma once
// The printed form of a verification record: one self-contained HTML page in the shared report
// dress, for the application's HTML-to-PDF step. At most rowCap files per bucket are printed;
// the text and JSON forms list every file. Pure; any thread.
#include <cstddef>
#include <string>

#include "reports/ReportChrome.h"
#include "text/Clock.h"
#include "verify/VerifyRecord.h"

namespace marlox::VerifyRecordDocument {

inline constexpr std::size_t rowCap = 200;

std::string html(const VerifyRecord& record, ReportLanguage language, ReportPageSize pageSize, ClockFormat clock,
                 Moment generated);

}  // namespace marlox::VerifyRecordDocument
