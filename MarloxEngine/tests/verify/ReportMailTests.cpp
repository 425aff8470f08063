#include "verify/ReportMail.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunTool.h"
#include "TempDir.h"
#include "verify/BatchRun.h"
#include "verify/VerifyResults.h"

using marlox::ChecksumKind;
using marlox::ReportLanguage;
using namespace marlox::VerifyFolder;
namespace ReportMail = marlox::ReportMail;

namespace {

Result result(std::string folder) {
    Result r;
    r.folder = std::move(folder);
    r.manifestPath = r.folder + "/A001.xxh3";
    r.algorithm = ChecksumKind::xxh128;
    r.algorithms = {ChecksumKind::xxh128, ChecksumKind::md5};
    r.recordCount = 3;
    r.matched.push_back({"a.mov", "aa", "aa", 1, {}});
    r.extra.push_back({"b.pdf", {}, {}, 1, {}});
    r.durationMs = 2345;
    return r;
}

}  // namespace

TEST(ReportMail, RecipientsAreSplitTrimmedAndChecked) {
    const auto parsed = ReportMail::parseRecipients(" dit@set.example ;\n, producer@studio.co.uk,bad@@x.com , a b@c.de;x@y..z");
    EXPECT_EQ(parsed.accepted, (std::vector<std::string>{"dit@set.example", "producer@studio.co.uk", "x@y..z"}));
    EXPECT_EQ(parsed.rejected, (std::vector<std::string>{"bad@@x.com", "a b@c.de"}));
    for (const char* bad : {"@x.com", "a@", "a@com", "a@.com", "a@com.", "a\t@b.com", "a<b@c.com"})
        EXPECT_FALSE(ReportMail::isPlausibleAddress(bad)) << bad;
    EXPECT_TRUE(ReportMail::parseRecipients(" ,;\n ").accepted.empty());
}

TEST(ReportMail, OneVerificationReadsAsAlignedRows) {
    const auto message = ReportMail::compose(result("/media/dit/A001"), "dit@set.example", {"/tmp/r.pdf"},
                                             ReportLanguage::english());
    EXPECT_EQ(message.subject, "VERIFIED: \u2068A001\u2069");
    EXPECT_TRUE(message.carriesAttachments());
    EXPECT_NE(message.body.find("\nRecord:     checksum list \u2014 A001.xxh3 and 2 more of the same format\n"),
              std::string::npos)
        << message.body;
    EXPECT_NE(message.body.find("\nAlgorithm:  xxHash128, MD5\n"), std::string::npos);
    EXPECT_NE(message.body.find("\nUnreadable: 0\n"), std::string::npos);
    EXPECT_TRUE(message.body.ends_with("Extra:      1   (never a failure)"));
    EXPECT_NE(message.body.find("Took:       2.3 s"), std::string::npos);
}

TEST(ReportMail, MailtoLinksRoundTripHostileNames) {
    const auto python = marlox::test::findTool("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    Result r = result("/media/dit/Card & Co?x=1#frag+more=2");
    r.missing.push_back({"c.mov", "cc", {}, 1, {}});
    const auto message = ReportMail::compose(r, "dit@set.example, second@set.example", {}, ReportLanguage::english());
    const auto url = message.mailtoURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->find_first_of(" \n#"), std::string::npos);
    marlox::test::TempDir dir;
    dir.write("decode.py",
              "import sys, json, urllib.parse\n"
              "u = urllib.parse.urlsplit(open('url').read())\n"
              "q = urllib.parse.parse_qs(u.query, keep_blank_values=True)\n"
              "print(json.dumps({'scheme': u.scheme, 'to': urllib.parse.unquote(u.path), 'keys': sorted(q),"
              " 'subject': q['subject'], 'body': q['body']}))\n");
    dir.write("url", *url);
    const auto run = marlox::test::runTool({python->string(), "decode.py"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto decoded = nlohmann::json::parse(run.output);
    EXPECT_EQ(decoded["scheme"], "mailto");
    EXPECT_EQ(decoded["to"], "dit@set.example,second@set.example");
    EXPECT_EQ(decoded["keys"], nlohmann::json::array({"body", "subject"}));  // no header added by the name
    EXPECT_EQ(decoded["subject"][0], message.subject);
    EXPECT_EQ(decoded["body"][0], message.body);
}

TEST(ReportMail, LongBodiesAreTrimmedByCharacters) {
    ReportMail::Message m;
    m.body = std::string(1799, 'x') + "e\u0301";
    EXPECT_EQ(m.mailtoURL()->find("trimmed"), std::string::npos);
    m.body += "y";
    EXPECT_NE(m.mailtoURL()->find("%0A%0A%5B%E2%80%A6%20trimmed"), std::string::npos);
    EXPECT_EQ(m.mailtoURL()->rfind("mailto:?subject=", 0), 0u);
}

TEST(ReportMail, BatchesMarkEachFolder) {
    BatchReport report;
    report.operationText = BatchOperation::verify(true).displayText();
    BatchItem ok{"/v/A001", BatchItem::Outcome::verified, true, marlox::EngineText("VERIFIED: 1 of 1", {}), {}, {}};
    BatchItem bad{"/v/A002", BatchItem::Outcome::failed, false, marlox::EngineText("NOT VERIFIED: 1 missing.", {}), {}, {}};
    BatchItem skipped{"/v/A003", BatchItem::Outcome::notAttempted, false, marlox::EngineText("Not attempted", {}), {}, {}};
    report.items = {ok, bad, skipped};
    report.canceled = true;
    const auto message = ReportMail::compose(report, "", {}, ReportLanguage::english());
    EXPECT_TRUE(message.recipients.empty());
    EXPECT_EQ(message.subject, "Attention needed: Verify, 3 folders");
    EXPECT_EQ(message.body, "Verify: 1 of 3 folders succeeded.\n"
                            "The batch was CANCELED, so it is not a pass whatever the counts say.\n\n"
                            "OK   A001\n     VERIFIED: 1 of 1\n"
                            "FAIL A002\n     NOT VERIFIED: 1 missing.\n"
                            "--   A003\n     Not attempted");
    EXPECT_EQ(ReportMail::labelWidth("\u6587\u4ef6:"), 5);
    EXPECT_EQ(ReportMail::labelWidth("e\u0301"), 1);
}
