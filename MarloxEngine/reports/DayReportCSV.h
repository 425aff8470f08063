#pragma once
// The day report as CSV, one line per transfer, for spreadsheets. Reads the system's current
// time zone on each call; any thread.
#include <string>
#include <string_view>
#include <utility>

#include "reports/DayReport.h"

namespace marlox::Report {

// One line per entry of each source section, in the report's order, under a header of 19
// columns; every cell through `csvField`, lines joined by CRLF with none after the last.
std::string csvBody(const DayReport& report);

// A record's time stamp as local (date "yyyy-MM-dd", time "HH:mm:ss"). A stamp that does not read
// as an internet date-time is split at its first "T" (the time up to a zone mark); without a "T"
// it is the date itself, or `day` when empty, with no time.
std::pair<std::string, std::string> csvDateTime(std::string_view stamp, std::string_view day);

}  // namespace marlox::Report
