#include "reports/DayReportCSV.h"

#include <fmt/format.h>
#include <unicode/gregocal.h>

#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "reports/CsvField.h"
#include "reports/ReportSections.h"
#include "text/ByteFormat.h"
#include "text/Clock.h"

namespace marlox::Report {

namespace {

std::string algorithmCell(const std::optional<std::string>& stored) {
    if (!stored) return {};
    if (const auto algorithm = HashAlgorithm::fromRawValue(*stored)) return std::string(algorithm->displayName());
    return *stored;
}

}  // namespace

std::string csvBody(const DayReport& report) {
    static constexpr std::string_view header[] = {
        "Date",     "Time",          "Source",   "Destination", "Files",    "Bytes",  "Size",
        "Mode",     "Algorithm",     "Checksum File", "Duration", "Copied", "Skipped", "Renamed",
        "Errors",   "Warnings",      "Status",   "Excluded",    "Excluded Bytes"};
    std::string out;
    const auto line = [&out](const std::vector<std::string>& cells) {
        if (!out.empty()) out += "\r\n";
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csvField(cells[i]);
    };
    line(std::vector<std::string>(std::begin(header), std::end(header)));
    const ReportLanguage english = ReportLanguage::english();
    for (const DayReport::SourceSection& section : report.sources) {
        for (const DayReport::Entry& entry : section.entries) {
            auto [date, time] = csvDateTime(entry.startedAt, report.day);
            line({std::move(date), std::move(time), section.displayName(), entry.destPath, std::to_string(entry.files),
                  std::to_string(entry.bytes), ByteFormat::human(entry.bytes), RecordedMode::read(entry.mode).tableLabel(),
                  algorithmCell(entry.algo), entry.checksumFile.value_or(""), fmtDuration(entry.durationMs, english),
                  std::to_string(entry.transferred), std::to_string(entry.skipped), std::to_string(entry.renamed),
                  std::to_string(entry.failed), std::to_string(entry.warnings), entry.state, std::to_string(entry.excluded),
                  std::to_string(entry.excludedBytes)});
        }
    }
    return out;
}

std::pair<std::string, std::string> csvDateTime(std::string_view stamp, std::string_view day) {
    if (const auto time = Clock::date(stamp, Clock::StampForm::internet)) {
        const auto calendar = Clock::calendar();
        UErrorCode status = U_ZERO_ERROR;
        if (calendar) calendar->setTime(static_cast<UDate>(time->seconds) * 1000.0, status);
        if (calendar && U_SUCCESS(status)) {
            const auto field = [&](UCalendarDateFields f) { return calendar->get(f, status); };
            std::string date = fmt::format("{:04d}-{:02d}-{:02d}", field(UCAL_YEAR), field(UCAL_MONTH) + 1, field(UCAL_DATE));
            std::string clock = fmt::format("{:02d}:{:02d}:{:02d}", field(UCAL_HOUR_OF_DAY), field(UCAL_MINUTE), field(UCAL_SECOND));
            if (U_SUCCESS(status)) return {std::move(date), std::move(clock)};
        }
    }
    const auto t = stamp.find('T');
    if (t == std::string_view::npos) return {std::string(stamp.empty() ? day : stamp), ""};
    const std::string_view after = stamp.substr(t + 1);
    return {std::string(stamp.substr(0, t)), std::string(after.substr(0, after.find_first_of("Z+-")))};
}

}  // namespace marlox::Report
