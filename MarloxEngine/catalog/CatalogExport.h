#pragma once
// The list of catalogued files the browser shows, saved as a CSV file for spreadsheets or as a
// printable page in the shared report chrome, and the file name proposed for either. Entries
// stay in the given order, one row per delivery. Reads and writes nothing; never fails. Pure
// functions; any thread, in parallel.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogRecords.h"
#include "reports/ReportPageSize.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox::CatalogExport {

// What the list is.
struct Context {
    std::string subject;               // the drive or the search; "Of" on the page and in the file name
    std::vector<std::string> filters;  // one display text per active facet filter (page only)
    std::optional<std::string> incompleteNote = std::nullopt;  // written into both outputs

    friend bool operator==(const Context&, const Context&) = default;
};

// The 20 column names, English in every language.
const std::array<std::string_view, 20>& csvHeader();
// Every line, the last included, ends with CR LF; every cell goes through the one CSV cell rule.
std::string csv(const std::vector<CatalogEntry>& entries, const Context& context);
std::string html(const std::vector<CatalogEntry>& entries, const Context& context, ReportLanguage language,
                 ReportPageSize pageSize, ClockFormat clock, std::string_view version, Moment generated);
// "Catalog list - <subject> - yyyy-MM-dd.<ext>", the day in the system's zone.
std::string fileName(std::string_view subject, Moment date, std::string_view ext);

}  // namespace marlox::CatalogExport
