#pragma once
// The transfer and day report: one self-contained HTML page (styles, logo and thumbnails
// inside) drawn from a DayReport, in the page chrome every printed document shares. Pure
// function of its arguments and the moment given; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "reports/DayReport.h"
#include "reports/ReportChrome.h"
#include "reports/ReportFiles.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox::Report {

struct ReportPageOptions {
    std::optional<std::string> logoPNGBase64;  // the user's own logo; none or empty: the lockup
    std::string appVersion;
    bool showLogo = true;
    std::map<std::string, std::string> thumbnailBase64;  // keyed by thumbnailKey(root, rel)
    int thumbCap = 60;
    ReportPageSize pageSize = ReportPageSize::usLetter;
    ClockFormat clock = ClockFormat::twentyFourHour;
    ReportLanguage language = ReportLanguage::english();
    // Heading and status widths for the measured column layouts of other languages.
    TextWidth width = estimatedWidth;
};

// The header line and the footer stamp show `now`.
std::string renderReportHTML(const DayReport& report, const ReportPageOptions& options, Moment now);

// "%lld records could not be read, …": the sentence over the records-not-read list.
EngineText unreadableRecordsText(std::int64_t count);
std::string unreadableRecordsSentence(std::int64_t count);
std::string fmtBytes(std::int64_t bytes);

}  // namespace marlox::Report
