#include "catalog/CatalogExport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CatalogFixture.h"
#include "CatalogTestEntries.h"
#include "RunTool.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "catalog/CatalogBuild.h"

namespace marlox {
namespace {

using test::entry;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

const std::string kHeader =
    "Clip,Drive,Volume UUID,Day,Reel,Codec,Resolution,Length (s),Size (bytes),Size,Proof,Algorithm,Digest,Path on "
    "drive,Card path,Transfer state,Production,Label,Source,Delivery";

TEST(CatalogExportCSV, CellsLinesAndTheNote) {
    EXPECT_EQ(CatalogExport::csv({}, {"Drive A", {}}), kHeader + "\r\n");
    EXPECT_EQ(lines(CatalogExport::csv({}, {"Drive A", {}, "Part of the records, could not be read"})),
              (std::vector<std::string>{kHeader, "\"# Part of the records, could not be read\""}));

    CatalogEntry formula = entry({.rel = "x/=SUM(A1)", .uuid = "U-1"});
    formula.width = 1920;
    formula.durationSec = 59.6;
    formula.sizeBytes = 1'500'000'000;
    formula.codec = "apch";
    formula.digest = "abc";
    formula.digestAlgorithm = "xxh64";
    CatalogEntry sourceOnly = entry({.rel = "x/-12", .sourceRel = "CARD/A001C003.MOV"});
    sourceOnly.location.mode = "source";
    sourceOnly.digest = "abc";
    sourceOnly.digestAlgorithm = "xxh64";
    sourceOnly.durationSec = 0;
    sourceOnly.provenPresent = true;
    CatalogEntry comma = entry({.rel = "x/A001, take \"2\".mov"});
    comma.width = 3840;
    comma.height = 2160;
    comma.durationSec = -3600;
    comma.location.production = "+3.5";
    const auto got = lines(CatalogExport::csv({formula, sourceOnly, comma}, {"Drive A", {}}));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1],
              "'=SUM(A1),Drive A,U-1,2024-03-01,,Apple ProRes 422 HQ,,59.600,1500000000,1.5 GB,"
              "PRO \u00b7 xxh64,xxh64,abc,x/=SUM(A1),,done,,A001,A001,copied");
    EXPECT_EQ(got[2],
              "-12,Drive A,,2024-03-01,A001,,,0.000,,,SOURCE \u00b7 card hashed,,,x/-12,CARD/A001C003.MOV,"
              "done,,A001,A001,already present");
    EXPECT_EQ(got[3],
              "\"A001, take \"\"2\"\".mov\",Drive A,,2024-03-01,,,3840x2160,-3600.000,,,Pro \u00b7 no digest"
              ",,,\"x/A001, take \"\"2\"\".mov\",,done,+3.5,A001,A001,copied");
}

// The list of a real catalog, read back by Python's csv module as a spreadsheet would.
TEST(CatalogExportCSV, PythonReadsBackEveryCellOfARealCatalog) {
    const auto python = test::findTool("python3");
    if (!python) GTEST_SKIP() << "needs python3";
    test::ScopedTimeZone utc("UTC");
    test::CatalogFixture root;
    const CatalogIndex index = Catalog::build(root.logs);
    std::vector<CatalogEntry> entries = index.entries;
    entries.push_back(entry({.rel = "x/line\nbreak, \"quoted\" =1+1.mov"}));
    const std::string text = CatalogExport::csv(entries, {"all", {}, "Not every record, could be read"});
    test::TempDir dir;
    dir.write("list.csv", text);
    const test::ToolRun run = test::runTool(
        {python->string(), "-c",
         "import csv, json, sys\n"
         "with open('list.csv', newline='', encoding='utf-8') as f: print(json.dumps(list(csv.reader(f))))"},
        dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto rows = nlohmann::json::parse(run.output);
    ASSERT_EQ(rows.size(), entries.size() + 2);
    EXPECT_EQ(rows[0].size(), 20u);
    EXPECT_EQ(rows[0][0], "Clip");
    EXPECT_EQ(rows[1], nlohmann::json::array({"# Not every record, could be read"}));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& row = rows[i + 2];
        ASSERT_EQ(row.size(), 20u) << i;
        EXPECT_EQ(row[13], entries[i].rel) << i;
        EXPECT_EQ(row[1], entries[i].location.destName) << i;
    }
    EXPECT_EQ(rows.back()[0], "line\nbreak, \"quoted\" =1+1.mov");
    std::size_t offloaded = 0;
    for (const auto& row : rows) {
        if (row.size() != 20 || !row[13].get<std::string>().starts_with("A001/")) continue;
        ++offloaded;
        EXPECT_EQ(row[10], "PRO \u00b7 xxh64");
        EXPECT_EQ(row[11], "xxh64");
        EXPECT_EQ(row[12].get<std::string>().size(), 16u);
        EXPECT_EQ(row[16], "Night Shift");
        EXPECT_EQ(row[4], "A001");
    }
    EXPECT_EQ(offloaded, 4u);
}

TEST(CatalogExportHTML, APagePrintableByTheReportChromeThatReadsBackRight) {
    test::ScopedTimeZone utc("UTC");
    CatalogEntry hostile = entry({.rel = "x/<b>&\"'.mov", .drive = "Drive <A>"});
    hostile.durationSec = 3600;
    hostile.sizeBytes = 2'000;
    CatalogEntry plain = entry({.rel = "y/A001C003.MOV", .drive = "B1"});
    plain.durationSec = 59.6;
    plain.codec = "hvc1";
    CatalogEntry empty = entry({.rel = "z/notes"});
    empty.durationSec = 0;
    const CatalogExport::Context context{"<Drive> & co", {"Day: 2024-03-01", "Reel: A001"}, "Only part & parcel"};
    const Moment generated = momentFromEpoch(1'773'511'500);  // 2026-03-14 18:05 UTC
    const std::string html = CatalogExport::html({hostile, plain, empty}, context, ReportLanguage::english(),
                                                 ReportPageSize::a4, ClockFormat::twelveHour, "9.7.1", generated);
    EXPECT_TRUE(
        html.starts_with("<!doctype html><html lang=\"en\" dir=\"ltr\"><head><meta charset=\"utf-8\">\n"
                         "<title>Catalog list</title>\n<style>"));
    EXPECT_TRUE(html.ends_with("</div>\n</body></html>\n"));
    EXPECT_NE(html.find(".cl-tbl tr{break-inside:avoid;}"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("2026-03-14 \u00b7 6:05 PM"), std::string::npos);
    EXPECT_NE(html.find("&lt;Drive&gt; &amp; co"), std::string::npos);
    EXPECT_NE(html.find("Day: 2024-03-01 \u00b7 Reel: A001"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"cl-note\">Only part &amp; parcel</p>"), std::string::npos);
    const std::string rtl = CatalogExport::html({}, {"x", {}}, ReportLanguage(Language::ar), ReportPageSize::usLetter,
                                                ClockFormat::twentyFourHour, "9.7.1", generated);
    EXPECT_NE(rtl.find("dir=\"rtl\""), std::string::npos);
    EXPECT_EQ(rtl.find("class=\"cl-note\""), std::string::npos);
    EXPECT_EQ(rtl.find("Filters"), std::string::npos);

    test::TempDir dir;
    dir.write("list.html", html);
    // tidy knows HTML5 (libxml2's HTML parser stops at HTML 4 and calls header or svg unknown).
    if (const auto tidy = test::findTool("tidy")) {
        const test::ToolRun check = test::runTool({tidy->string(), "-q", "-e", "-utf8", "list.html"}, dir.path());
        EXPECT_NE(check.exitCode, 2) << check.errors;
        // The one remark tidy makes is on the brand lockup's empty styling span, which is meant.
        std::string remarks = check.errors;
        for (std::size_t at; (at = remarks.find("Warning: trimming empty <span>")) != std::string::npos;)
            remarks.erase(remarks.rfind("line ", at), remarks.find('\n', at) + 1 - remarks.rfind("line ", at));
        EXPECT_EQ(remarks, "");
    }
    const auto xmllint = test::findTool("xmllint");
    if (!xmllint) GTEST_SKIP() << "needs xmllint (libxml2-utils)";
    const auto read = [&](const std::string& xpath) {
        const test::ToolRun run = test::runTool(
            {xmllint->string(), "--html", "--nowarning", "--recover", "--xpath", xpath, "list.html"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << xpath << run.errors;
        std::string text = run.output;
        if (text.ends_with('\n')) text.pop_back();
        return text;
    };
    EXPECT_EQ(read("count(//tbody/tr)"), "3");
    EXPECT_EQ(read("string(//tbody/tr[1]/td[1]/span[@class='cl-name'])"), "<b>&\"'.mov");
    EXPECT_EQ(read("string(//tbody/tr[1]/td[2])"), "Drive <A>");
    EXPECT_EQ(read("string(//tbody/tr[1]/td[6])"), "1:00:00");
    EXPECT_EQ(read("string(//tbody/tr[1]/td[7])"), "2.0 KB");
    EXPECT_EQ(read("string(//tbody/tr[2]/td[4])"), "A001");
    EXPECT_EQ(read("string(//tbody/tr[2]/td[5])"), "H.265 (HEVC)");
    EXPECT_EQ(read("string(//tbody/tr[2]/td[6])"), "1:00");
    EXPECT_EQ(read("string(//tbody/tr[3]/td[6])"), "\u2014");
    EXPECT_EQ(read("string(//tbody/tr[3]/td[8])"), "Pro \u00b7 no digest");
    EXPECT_EQ(read("string(//section[@class='prod'])"),
              "Of<Drive> & coFiles3Recorded size2.0 KBFiltersDay: 2024-03-01 \u00b7 Reel: A001");
    EXPECT_EQ(read("count(//thead/tr/th)"), "8");
    EXPECT_NE(read("string(//footer)").find("CATALOG LIST \u00b7 2026-03-14 \u00b7 6:05 PM"), std::string::npos);
}

TEST(CatalogExportHTML, AnEmptyListStillHasItsFrame) {
    const std::string html = CatalogExport::html({}, {"Drive A", {}}, ReportLanguage::english(), ReportPageSize::a4,
                                                 ClockFormat::twentyFourHour, "9.7.1", momentFromEpoch(0));
    EXPECT_NE(html.find("<div class=\"prod-k mono\">Files</div><div class=\"prod-v\">0</div>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"prod-k mono\">Recorded size</div><div class=\"prod-v\">\u2014</div>"),
              std::string::npos);
    EXPECT_NE(html.find("<tbody>\n</tbody>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"cl-foot\">Built from the transfer records"), std::string::npos);
    EXPECT_NE(html.find("<footer"), std::string::npos);
}

TEST(CatalogExport, FileNames) {
    test::ScopedTimeZone zone("Asia/Tokyo");
    const Moment date = momentFromEpoch(1'773'511'500);  // 2026-03-15 03:05 in Tokyo
    struct Case {
        std::string subject, name;
    };
    const std::vector<Case> cases{
        {"Drive A", "Catalog list - Drive A - 2026-03-15.csv"},
        {"A/B:C", "Catalog list - A-B-C - 2026-03-15.csv"},
        {"..Drive", "Catalog list - Drive - 2026-03-15.csv"},
        {" .-. ", "Catalog list - card - 2026-03-15.csv"},
        {std::string(100, 'x'), "Catalog list - " + std::string(80, 'x') + " - 2026-03-15.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(CatalogExport::fileName(c.subject, date, "csv"), c.name) << c.subject;
    EXPECT_EQ(CatalogExport::csvHeader().size(), 20u);
}

}  // namespace
}  // namespace marlox
