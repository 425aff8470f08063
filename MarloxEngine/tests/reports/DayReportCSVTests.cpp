#include "reports/DayReportCSV.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "RunTool.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"

using marlox::Report::csvBody;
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

namespace {

marlox::DayReport::Entry entry(std::string dest, std::string mode, std::optional<std::string> algo, double ms) {
    marlox::DayReport::Entry e;
    e.destPath = std::move(dest);
    e.mode = std::move(mode);
    e.algo = std::move(algo);
    e.durationMs = ms;
    e.startedAt = "2024-05-01T10:00:00Z";
    e.state = "done";
    e.files = 12;
    e.bytes = 1'500'000;
    e.transferred = 10;
    e.skipped = 1;
    e.renamed = 1;
    e.warnings = 2;
    e.excluded = 3;
    e.excludedBytes = 4096;
    return e;
}

}  // namespace

TEST(DayReportCSV, OneLineOfNineteenCellsPerTransferInTheReportsOrder) {
    marlox::test::ScopedTimeZone zone("UTC");
    marlox::DayReport report;
    report.day = "2024-05-01";
    marlox::DayReport::SourceSection a;
    a.name = "A001";
    a.label = "=SUM(A1), \"cam\"";  // a formula and the quoting characters, as a label can hold
    a.entries = {entry("/media/op/RAID/A001", "pro", "xxh128", 187'000),
                 entry("/media/op/T7/A001", "fast", "md5", 0)};
    a.entries[1].checksumFile = "A001.md5";
    a.entries[1].state = "failed";
    a.entries[1].failed = 2;
    marlox::DayReport::SourceSection b;
    b.name = "B001";
    b.entries = {entry("s3://bucket/B001", "Turbo", "blake3", 3'725'000)};
    b.entries[0].algo.reset();
    report.sources = {a, b};

    const std::string csv = csvBody(report);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Date,Time,Source,Destination,Files,Bytes,Size,Mode,Algorithm,Checksum File,Duration,Copied,Skipped,"
              "Renamed,Errors,Warnings,Status,Excluded,Excluded Bytes");
    EXPECT_NE(csv.back(), '\n');

    // Read back with a spreadsheet's rules: every line has its 19 cells, in the order of the report.
    marlox::test::TempDir dir;
    const auto file = dir.write("day.csv", csv);
    const auto python = marlox::test::findTool("python3");
    if (!python) GTEST_SKIP() << "python3 is needed to read the CSV back";
    const auto run = marlox::test::runTool(
        {python->string(), "-c",
         "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='')))\n"
         "assert all(len(r)==19 for r in rows),rows\nprint('\\n'.join('|'.join(r) for r in rows[1:]))",
         file.string()},
        dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output,
              "2024-05-01|10:00:00|'=SUM(A1), \"cam\"|/media/op/RAID/A001|12|1500000|1.5 MB|PRO|xxHash128||3m 07s|10|1|1|0|2|"
              "done|3|4096\n"
              "2024-05-01|10:00:00|'=SUM(A1), \"cam\"|/media/op/T7/A001|12|1500000|1.5 MB|UNVERIFIED|MD5|A001.md5|\u2014|10|1|1|2|2|"
              "failed|3|4096\n"
              "2024-05-01|10:00:00|B001|s3://bucket/B001|12|1500000|1.5 MB|TURBO|||1h 02m|10|1|1|0|2|done|3|4096\n");
}
