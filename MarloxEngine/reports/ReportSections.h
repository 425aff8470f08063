#pragma once
// The source sections of a transfer or day report (head, totals line, destination table, then
// the files part), the transfer logs section, and the small values the document takes from
// them: production meta rows, the size tile, the footer stamp, state words and durations.
// Pure functions (the stamp reads the moment it is given); any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "reports/DayReport.h"
#include "reports/ReportChrome.h"
#include "reports/ReportFiles.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox::Report {

std::string sourceSectionHTML(const DayReport::SourceSection& section,
                              const std::map<std::string, std::string>& thumbnailBase64, int thumbCap,
                              ReportLanguage language, const TextWidth& width = estimatedWidth);
// Empty when the report lists no record files.
std::string transferLogsHTML(const DayReport& report, ReportLanguage language);

// The six stored states in words; any other text as it stands.
std::string stateWord(std::string_view state, ReportLanguage language);
// "—", "42s", "3m 07s", "1h 05m".
std::string fmtDuration(double milliseconds, ReportLanguage language);
// The chip's modifier class names only the known terminal states; the record's text is content.
std::string stateChipHTML(std::string_view state, ReportLanguage language);
std::string modeChipHTML(std::string_view mode, ReportLanguage language);
std::string algorithmHTML(const std::optional<std::string>& algorithm);
std::string transferColgroupHTML(ReportLanguage language, const TextWidth& width = estimatedWidth);

// The five standard fields always, then others with a value (each value kept as given); empty
// when no value has more than tabs and space separators.
std::string productionMetaHTML(const std::vector<ProductionField>& production, ReportLanguage language);
// "1.5 GB" → value "1.5", unit "GB".
ReportChrome::Stat sizeStat(std::string_view byteText, std::string label);
// "2026-03-14 · 3:07 PM" in the clock's pattern.
std::string footerStamp(ClockFormat clock, ReportLanguage language, Moment now);

}  // namespace marlox::Report
