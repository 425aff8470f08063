#include "reports/DayReport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "QueueTestSupport.h"
#include "RunTool.h"
#include "SampleRecord.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "queue/EngineCopyRunner.h"
#include "records/RecordFiles.h"
#include "reports/ReportDocument.h"
#include "reports/ReportRecords.h"

namespace marlox {
namespace {

namespace fs = std::filesystem;
using test::sampleRecord;

// The queue's clock: 2023-11-14 22:13:20 UTC.
constexpr std::string_view kQueueDay = "2023-11-14";

TransferLog record(std::string id, std::string effective, std::string started) {
    TransferLog r = sampleRecord(std::move(id));
    r.effectiveDate = std::move(effective);
    r.startedAt = std::move(started);
    r.finishedAt = r.startedAt;
    return r;
}

std::size_t count(const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// A logs root as a day's work leaves it: two real offloads through the queue (card A001 to two
// drives), records written by the record writer, one of them filed by a machine in Tokyo into
// the next day's folder, one with hostile text, and around them what a disk collects: a corrupt
// and a truncated record, a FIFO and a folder named like records, a name that is not UTF-8,
// files and folders that are not records at all.
struct FixtureRoot {
    test::Queue env{false, {}, std::make_shared<EngineCopyRunner>()};
    fs::path logs = env.dir / "logs";

    FixtureRoot() {
        env.dir.write("cards/A001/CLIPS/A001C001.MOV", std::string(2'000, 'a'));
        env.dir.write("cards/A001/CLIPS/A001C002.MOV", std::string(3'000, 'b'));
        TransferOptions options = test::plainOptions();
        env.q().add({env.pair("A001", "T7"), env.pair("A001", "SSD")}, options);
        env.settle();

        {
            // Written at 08:00 in Tokyo on the 15th, the 14th in the reader's zone.
            test::ScopedTimeZone tokyo("Asia/Tokyo");
            TransferLog far = record("TOKYO-1", "2023-11-14T23:00:00Z", "2023-11-14T23:00:00Z");
            far.sourceName = far.destFolder = "B002";
            far.sourcePath = "/media/B002";
            far.destPath = "/media/T7/B002";
            far.logFiles = {"Transfer Log B002_2023-11-15.txt"};
            EXPECT_TRUE(Logs::writeJSON(far, logs));
        }
        TransferLog hostile = record("EVIL-1", "2023-11-14T12:00:00Z", "2023-11-14T12:00:00Z");
        hostile.sourceName = "<script>alert(1)</script>";
        hostile.sourceLabel = "Card \"A\" & <B>";
        hostile.sourcePath = "/media/x\" onload=\"y";
        hostile.state = "done\" onmouseover=\"steal()";
        hostile.destFolder = "<img src=x>";
        hostile.elements = {{"Camera", "<b>A</b>"}};
        hostile.transferred = {"CLIPS/<i>.MOV"};
        hostile.logFiles = {"Log <&>.txt"};
        EXPECT_TRUE(Logs::writeJSON(hostile, logs));
        // The day after, read by nobody here.
        EXPECT_TRUE(Logs::writeJSON(record("LATER-1", "2023-11-16T12:00:00Z", "2023-11-16T12:00:00Z"), logs));

        const fs::path day = logs / std::string(kQueueDay);
        const std::string whole = *record("CUT-1", "2023-11-14T10:00:00Z", "2023-11-14T10:00:00Z").encoded();
        env.dir.write("logs/2023-11-14/truncated.json", whole.substr(0, whole.size() / 2));
        env.dir.write("logs/2023-11-14/corrupt.json", "{\"id\": 12, \"state\": [");
        env.dir.write("logs/2023-11-14/\xff\xfe.json", "\x01\x02");
        env.dir.write("logs/2023-11-14/UPPER.JSON", *record("UPPER-1", "2023-11-14T10:00:00Z", "1").encoded());
        env.dir.write("logs/2023-11-14/dir.json/inner.json", "{}");
        env.dir.write("logs/2023-11-14/deeper/inner.json", *record("DEEP-1", "2023-11-14T10:00:00Z", "1").encoded());
        EXPECT_EQ(::mkfifo((day / "fifo.json").c_str(), 0600), 0);
        env.dir.write("logs/2024-5-7/x.json", "{}");
        env.dir.write("logs/notes/x.json", "{}");
        env.dir.write("logs/2023-11-13", "a file with a day's name");
    }
};

TEST(DayReportFromALogsRoot, TheScanFindsEveryRecordAndCountsWhatItCouldNotRead) {
    test::ScopedTimeZone utc("UTC");
    FixtureRoot root;

    EXPECT_EQ(Report::listDays(root.logs), (std::vector<std::string>{"2023-11-16", "2023-11-15", "2023-11-14"}));
    std::vector<std::pair<int, int>> progress;
    const Report::LogScan scan =
        Report::scanLogs(root.logs, {}, [&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_FALSE(scan.cancelled);
    // corrupt, truncated, the FIFO, the folder named like a record and the name that is not UTF-8.
    EXPECT_EQ(scan.undecodable.at("2023-11-14"), 5);
    EXPECT_EQ(scan.undecodable.at("2023-11-15"), 0);
    EXPECT_EQ(scan.days(), (std::vector<std::string>{"2023-11-16", "2023-11-15", "2023-11-14"}));
    const std::vector<TransferLog> day = scan.logs(kQueueDay);
    ASSERT_EQ(day.size(), 4u);  // two offloads, the hostile record, the one from Tokyo
    EXPECT_EQ(day[0].id, "EVIL-1");
    EXPECT_EQ(day[3].id, "TOKYO-1");
    EXPECT_EQ(scan.recordIDs().size(), 5u);
    EXPECT_FALSE(scan.recordIDs().contains("UPPER-1"));
    EXPECT_FALSE(scan.recordIDs().contains("DEEP-1"));

    int asked = 0;
    const Report::LogScan stopped = Report::scanLogs(root.logs, [&] { return ++asked > 1; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.folders, (std::vector<std::string>{"2023-11-16"}));

    // The day read on its own agrees with the scan and names each unreadable file.
    const Report::RecordRead read = Report::readDayRecords(root.logs, kQueueDay);
    ASSERT_EQ(read.logs.size(), 4u);
    // A plain file where the day before's folder would be is named too: nothing hides there unseen.
    EXPECT_EQ(read.unreadable, (std::vector<std::string>{"2023-11-13/", "2023-11-14/corrupt.json",
                                                         "2023-11-14/dir.json", "2023-11-14/fifo.json",
                                                         "2023-11-14/truncated.json", "2023-11-14/\\xFF\\xFE.json"}));
    // The neighbour day names them too: an unreadable record cannot be placed in a day.
    EXPECT_EQ(Report::readDayRecords(root.logs, "2023-11-15").unreadable.size(), 5u);
    EXPECT_TRUE(Report::readDayRecords(root.logs, "2023-11-15").logs.empty());
}

TEST(DayReportFromALogsRoot, TheDayReportPageNamesTheUnreadAndEscapesEveryRecordText) {
    test::ScopedTimeZone utc("UTC");
    FixtureRoot root;
    const DayReport report = Report::aggregateDay(root.logs, kQueueDay);
    EXPECT_EQ(report.totals.transfers, 4);
    EXPECT_EQ(report.totals.sources, 3);  // A001 (two destinations), B002, the hostile card
    EXPECT_EQ(report.unreadableRecords.size(), 6u);

    Report::ReportPageOptions options;
    options.appVersion = "9.7.1";
    const std::string html = Report::renderReportHTML(report, options, momentFromEpoch(1'700'000'000));
    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\" dir=\"ltr\">"));
    EXPECT_TRUE(html.ends_with("</body></html>"));
    // Records Not Read stands before the first source section.
    const auto unread = html.find("<section class=\"unread\">");
    ASSERT_NE(unread, std::string::npos);
    EXPECT_LT(unread, html.find("<section class=\"src\">"));
    EXPECT_NE(html.find("6 records could not be read"), std::string::npos);
    EXPECT_NE(html.find("2023-11-14/\\xFF\\xFE.json"), std::string::npos);
    // Every record text arrives as text: no tag, attribute or class of the record's making.
    for (const char* planted : {"<script>", "<img src=x>", "<b>A</b>", "<i>", "onmouseover=\"", "onload=\"", "Log <&>"})
        EXPECT_EQ(html.find(planted), std::string::npos) << planted;
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"chip\">done&quot; onmouseover=&quot;steal()</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"chip chip--done\">done</span>"), std::string::npos);
    EXPECT_NE(html.find("Card &quot;A&quot; &amp; &lt;B&gt;"), std::string::npos);
    // The markup balances.
    for (const auto& [open, close] : std::vector<std::pair<std::string, std::string>>{{"<section", "</section>"},
                                                                                      {"<table", "</table>"},
                                                                                      {"<tr>", "</tr>"},
                                                                                      {"<div", "</div>"},
                                                                                      {"<span", "</span>"}})
        EXPECT_EQ(count(html, open), count(html, close)) << open;
    EXPECT_EQ(ReportChrome::documentLanguage(html), ReportLanguage::english());
    EXPECT_EQ(ReportChrome::footerPlainText(html),
              "GENERATED BY Marlox Vudoduz v9.7.1 TRANSFER REPORT \u00B7 2023-11-14 \u00B7 22:13");
}

// Prints the fixture's day report the way the application does, to PDF and to a picture. With
// MARLOX_REPORT_RENDERS set to a folder, the page, the PDF and the PNG are kept there.
TEST(DayReportFromALogsRoot, PrintsInAHeadlessBrowser) {
    const auto chromium = test::findTool("chromium");
    if (!chromium) GTEST_SKIP() << "chromium is not installed";
    test::ScopedTimeZone utc("UTC");
    FixtureRoot root;
    Report::ReportPageOptions options;
    options.appVersion = "9.7.1";
    const std::string html =
        Report::renderReportHTML(Report::aggregateDay(root.logs, kQueueDay), options, momentFromEpoch(1'700'000'000));
    test::TempDir dir;
    dir.write("report.html", html);
    const auto browser = [&](const std::string& output, const std::string& profile) {
        return test::runTool(
            {"/usr/bin/timeout", "90", chromium->string(), "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-pdf-header-footer", "--user-data-dir=" + (dir / profile).string(),
             "--window-size=900,1800", output, "file://" + (dir / "report.html").string()},
            dir.path());
    };
    const auto pdf = browser("--print-to-pdf=" + (dir / "report.pdf").string(), "p1");
    ASSERT_EQ(pdf.exitCode, 0) << pdf.errors;
    EXPECT_EQ(test::readFile(dir / "report.pdf").substr(0, 5), "%PDF-");
    const auto png = browser("--screenshot=" + (dir / "report.png").string(), "p2");
    ASSERT_EQ(png.exitCode, 0) << png.errors;
    EXPECT_GT(fs::file_size(dir / "report.png"), 20'000u);
    if (const char* keep = std::getenv("MARLOX_REPORT_RENDERS"))
        for (const char* name : {"report.html", "report.pdf", "report.png"})
            fs::copy_file(dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
}

TEST(DayReportRecords, FoldersAroundADayAndTheListingFingerprint) {
    test::ScopedTimeZone utc("UTC");
    EXPECT_EQ(Report::foldersAround("2024-03-01"),
              (std::vector<std::string>{"2024-02-29", "2024-03-01", "2024-03-02"}));
    EXPECT_EQ(Report::foldersAround("2023-12-31"),
              (std::vector<std::string>{"2023-12-30", "2023-12-31", "2024-01-01"}));
    EXPECT_EQ(Report::foldersAround("today"), (std::vector<std::string>{"today"}));
    EXPECT_EQ(Report::foldersAround("2023-02-30"), (std::vector<std::string>{"2023-02-30"}));

    test::TempDir dir;
    const fs::path logs = dir / "logs";
    EXPECT_EQ(Report::dayListFingerprint(logs), (std::vector<std::string>{"UTC"}));
    EXPECT_TRUE(Report::listDays(logs)->empty());
    EXPECT_TRUE(Report::scanLogs(logs).folders.empty());
    ASSERT_TRUE(Logs::writeJSON(record("R1", "2023-11-14T10:00:00Z", "1"), logs));
    ::utimensat(AT_FDCWD, (logs / "2023-11-14").c_str(), std::array<timespec, 2>{{{5, 0}, {5, 0}}}.data(), 0);
    const auto before = Report::dayListFingerprint(logs);
    EXPECT_EQ(before, (std::vector<std::string>{"UTC", "2023-11-14@5.0"}));
    ASSERT_TRUE(Logs::writeJSON(record("R2", "2023-11-14T11:00:00Z", "2"), logs));
    EXPECT_NE(Report::dayListFingerprint(logs), before);

    // A root that is a file cannot be listed.
    dir.write("plain", "x");
    EXPECT_EQ(Report::listDays(dir / "plain"), std::nullopt);
    const Report::LogScan scan = Report::scanLogs(dir / "plain");
    EXPECT_EQ(scan.unlistable, (std::set<std::string>{"plain"}));
    EXPECT_EQ(Report::dayListFingerprint(dir / "plain"), (std::vector<std::string>{"UTC", "?unlistable"}));
}

TEST(DayReportRecords, RecordsNamedByPathAfterARun) {
    test::TempDir dir;
    dir.write("good.json", *record("G1", "2023-11-14T10:00:00Z", "1").encoded());
    dir.write("bad.json", "{");
    const Report::RecordRead read = Report::readRecords(
        {{"T7", dir / "good.json"}, {"SSD", dir / "bad.json"}, {"RAID", std::nullopt}}, ReportLanguage::english());
    ASSERT_EQ(read.logs.size(), 1u);
    EXPECT_EQ(read.logs[0].id, "G1");
    EXPECT_EQ(read.unreadable,
              (std::vector<std::string>{"SSD (\u2068bad.json\u2069)", "RAID (no record was written)"}));
}

// --- Aggregation ---------------------------------------------------------------------------------

TEST(DayReportAggregation, CardsAtOnePathAreToldApartByVolumeAndLabel) {
    auto a = record("a", "", "1");
    a.sourceVolumeUUID = "UUID-1";
    auto b = record("b", "", "2");
    b.sourceVolumeUUID = "UUID-2";
    auto c = record("c", "", "3");  // neither UUID nor label: the first card made for its path
    auto d = record("d", "", "4");
    d.sourcePath = "";
    d.sourceName = "LOOSE";
    d.sourceLabel = "  Reel 9 ";
    const DayReport report = Report::aggregateDay({a, b, c, d}, "2025-03-01");
    ASSERT_EQ(report.sources.size(), 3u);
    EXPECT_EQ(report.sources[0].entries.size(), 2u);
    EXPECT_EQ(report.sources[0].volumeUUID, "UUID-1");
    EXPECT_EQ(report.sources[1].volumeUUID, "UUID-2");
    EXPECT_EQ(report.sources[2].displayName(), "Reel 9");
    EXPECT_EQ(report.totals.sources, 3);
    EXPECT_EQ(report.totals.destinations, 1);
}

TEST(DayReportAggregation, ACardContinuedIntoOneFolderCountsItsLargestPassOnce) {
    auto first = record("first", "", "1");
    first.totalFiles = 10;
    first.totalBytes = 1000;
    first.copiedFiles = 10;
    first.elements = {{"Camera", "A"}, {"Empty", ""}};
    auto second = record("second", "", "2");
    second.totalFiles = 12;
    second.totalBytes = 1200;
    second.copiedFiles = 2;
    second.continuation = Continuation::Proof::make("A001", "/media/T7/A001", "A001", 1, 10, std::nullopt, "continued");
    second.elements = {{"Camera", "A"}};
    auto canceled = record("canceled", "", "3");
    canceled.destPath = "/media/T9/A001";
    canceled.destRoot = "/media/T9";
    canceled.state = "canceled";
    canceled.totalFiles = 50;
    canceled.totalBytes = 5000;
    canceled.copiedFiles = 3;
    canceled.copiedBytes = 300;
    canceled.elements = {{"Camera", "A"}};
    const DayReport report = Report::aggregateDay({first, second, canceled}, "d");
    EXPECT_EQ(report.totals.files, 12 + 3);
    EXPECT_EQ(report.totals.bytes, 1200 + 300);
    EXPECT_EQ(report.totals.transferred, 15);
    EXPECT_EQ(report.sources.at(0).entries.at(1).ingestNumber, 2);
    EXPECT_EQ(report.sources.at(0).entries.at(1).files, 12);  // entries keep their own counts
    ASSERT_EQ(report.elements.size(), 1u);
    // The continued pair adds its counted bytes; the canceled pass its total.
    EXPECT_EQ(report.elements[0].groups, (std::vector<DayReport::ElementValueGroup>{{"A", 3, 15, 1200 + 0 + 5000}}));
}

TEST(DayReportAggregation, ProductionFieldsLanguageAndLogNames) {
    auto a = record("a", "", "1");
    a.production =
        std::map<std::string, std::string>{{"Director", " Ida "}, {"Client", "X"}, {"Zeta", "z"}, {"DP", "Q"}};
    a.reportLanguage = "fr";
    a.logFiles = {"one.txt", "two.txt"};
    auto b = record("b", "", "2");
    b.production = std::map<std::string, std::string>{{"Director", "Ida"}, {"Client", "Y"}, {"Zeta", "z"}};
    b.reportLanguage = "fr";
    b.logFiles = {"two.txt", ""};
    DayReport report = Report::aggregateDay({a, b}, "d");
    EXPECT_EQ(report.production, (std::vector<ProductionField>{{"Director", "Ida"}, {"Zeta", "z"}}));
    EXPECT_EQ(report.recordedLanguage(), ReportLanguage(Language::fr));
    EXPECT_EQ(report.logFileNames(), (std::vector<std::string>{"one.txt", "two.txt"}));
    b.reportLanguage = "pt";
    EXPECT_EQ(Report::aggregateDay({a, b}, "d").recordedLanguage(), std::nullopt);
    a.reportLanguage.reset();
    EXPECT_EQ(Report::aggregateDay({a, b}, "d").recordedLanguage(), ReportLanguage::english());
}

}  // namespace
}  // namespace marlox
