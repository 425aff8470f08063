#include "verify/VerifyRecordDocument.h"

#include <gtest/gtest.h>

#include "RunTool.h"
#include "TempDir.h"

using marlox::ChecksumKind;
using marlox::ClockFormat;
using marlox::Language;
using marlox::ReportLanguage;
using marlox::ReportPageSize;
using marlox::VerifyRecord;
using namespace marlox::VerifyFolder;
namespace Document = marlox::VerifyRecordDocument;

namespace {

const VerifyRecord::Mac kMac{"cart", std::nullopt, "Debian GNU/Linux 12.0"};
const auto kFinished = marlox::momentFromEpoch(1'755'871'500);  // 2025-08-22 14:05:00 UTC

VerifyRecord record(int matched, int missing) {
    Result r;
    r.folder = "/media/dit/Card <A> & \"B\"";
    r.manifestPath = r.folder + "/ascmhl/0002_A.mhl";
    r.manifestKind = ManifestKind::ascmhl;
    r.recordCount = 2;
    r.algorithm = ChecksumKind::xxh64;
    r.algorithms = {ChecksumKind::xxh64};
    for (int i = 0; i < matched; ++i) r.matched.push_back({"clip" + std::to_string(i) + ".mov", "aa", "aa", 10, {}});
    for (int i = 0; i < missing; ++i) r.missing.push_back({"gone" + std::to_string(i) + ".mov", "bb", {}, 10, {}});
    r.renamed.push_back({"old<1>.mov", "new&1.mov", "cc", 4});
    r.durationMs = 61'000;
    return VerifyRecord::manifest(r, kFinished, kMac, "9.7.1");
}

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(VerifyRecordDocument, LaysOutTheRecordCappedAndEscaped) {
    const std::string html = Document::html(record(201, 200), ReportLanguage::english(), ReportPageSize::usLetter,
                                            ClockFormat::twelveHour, kFinished);
    EXPECT_EQ(html.rfind("<!doctype html><html lang=\"en\" dir=\"ltr\"><head><meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_NE(html.find("<section class=\"vr-verdict vr-bad\"><div class=\"vr-head mono\">NOT VERIFIED</div>"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"gen mono\">2025-08-22 \u00B7 2:05 PM</div>"), std::string::npos);
    EXPECT_NE(html.find("Card &lt;A&gt; &amp; &quot;B&quot;"), std::string::npos);
    EXPECT_EQ(html.find("Card <A>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"mono p\">old&lt;1&gt;.mov \u2192 new&amp;1.mov</td>"), std::string::npos);
    EXPECT_EQ(occurrences(html, "<td class=\"mono p\">gone"), 200u);
    EXPECT_EQ(occurrences(html, "<td class=\"mono p\">clip"), 200u);
    EXPECT_EQ(occurrences(html, "class=\"vr-more\""), 1u);
    EXPECT_NE(html.find("… and 1 more, not printed here."), std::string::npos);
    // Failing buckets first, matched files last; the stat strip keeps the record's order.
    EXPECT_LT(html.find("<td class=\"mono p\">gone0"), html.find("<td class=\"mono p\">clip0"));
    EXPECT_NE(html.find("all 2 generations \u00B7 xxHash64"), std::string::npos);
    EXPECT_NE(html.find("<footer class=\"rpt-foot mono\">"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</div>\n</body></html>\n"));
}

TEST(VerifyRecordDocument, RightToLeftAndCouldNotVerify) {
    const std::string hebrew = Document::html(record(1, 0), ReportLanguage(Language::he), ReportPageSize::a4,
                                              ClockFormat::twentyFourHour, kFinished);
    EXPECT_EQ(hebrew.rfind("<!doctype html><html lang=\"he\" dir=\"rtl\">", 0), 0u);
    const Failure failure(Failure::NotFound{"/media/dit/X"});
    const VerifyRecord none =
        VerifyRecord::couldNotVerify("/media/dit/X", VerifyRecord::Check::manifest, failure, kFinished, kMac, "9.7.1");
    const std::string html =
        Document::html(none, ReportLanguage::english(), ReportPageSize::usLetter, ClockFormat::twentyFourHour, kFinished);
    EXPECT_NE(html.find("vr-verdict vr-warn"), std::string::npos);
    EXPECT_EQ(html.find("<p class=\"vr-against\">"), std::string::npos);
    EXPECT_EQ(html.find("<section class=\"stats\">"), std::string::npos);
    EXPECT_NE(html.find("\u2014"), std::string::npos);  // no record format
}

TEST(VerifyRecordDocument, LoadsInAHeadlessBrowser) {
    const auto chromium = marlox::test::findTool("chromium");
    if (!chromium) GTEST_SKIP() << "chromium is not installed";
    marlox::test::TempDir dir;
    dir.write("record.html", Document::html(record(3, 1), ReportLanguage::english(), ReportPageSize::usLetter,
                                            ClockFormat::twentyFourHour, kFinished));
    const auto run = marlox::test::runTool(
        {"/usr/bin/timeout", "90", chromium->string(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
         "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + (dir / "profile").string(), "--window-size=900,1400",
         "--screenshot=" + (dir / "record.png").string(), "file://" + (dir / "record.html").string()},
        dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(std::filesystem::file_size(dir / "record.png"), 10'000u);
    const auto dom = marlox::test::runTool(
        {"/usr/bin/timeout", "90", chromium->string(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
         "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + (dir / "profile2").string(), "--dump-dom", "file://" + (dir / "record.html").string()},
        dir.path());
    ASSERT_EQ(dom.exitCode, 0) << dom.errors;
    EXPECT_NE(dom.output.find("vr-verdict vr-bad"), std::string::npos);
    EXPECT_NE(dom.output.find("rpt-foot"), std::string::npos);
}
