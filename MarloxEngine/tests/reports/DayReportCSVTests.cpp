#include "reports/DayReportCSV.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ScopedTimeZone.h"

using marlox::Report::csvDateTime;

TEST(DayReportCSV, DateAndTimeOfARecordStamp) {
    marlox::test::ScopedTimeZone zone("Europe/Berlin");
    const struct {
        const char* stamp;
        std::pair<std::string, std::string> cells;
    } cases[] = {
        {"2024-05-01T22:30:05Z", {"2024-05-02", "00:30:05"}},      // local time, the next day in Berlin
        {"2024-05-01T22:30:05.750Z", {"2024-05-02", "00:30:05"}},  // fractional seconds read alike
        {"2024-01-15T08:00:00-05:00", {"2024-01-15", "14:00:00"}},
        {"2024-05-01T10:11:12", {"2024-05-01", "10:11:12"}},       // no zone: split as text
        {"2024-05-01T10:11:12+0200", {"2024-05-01", "10:11:12"}},
        {"2024-13-01T10:11:12Z", {"2024-13-01", "10:11:12"}},
        {"yesterday", {"yesterday", ""}},
        {"", {"2024-04-30", ""}},                                   // the report's day
    };
    for (const auto& c : cases) EXPECT_EQ(csvDateTime(c.stamp, "2024-04-30"), c.cells) << c.stamp;
}
