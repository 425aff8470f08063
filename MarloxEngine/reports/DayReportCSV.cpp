#include "reports/DayReportCSV.h"

#include <fmt/format.h>
#include <unicode/gregocal.h>

#include "text/Clock.h"

namespace marlox::Report {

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
