#include "verify/VerifyRecord.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunTool.h"
#include "TempDir.h"
#include "verify/FingerprintCheck.h"
#include "verify/VerifyRecordFile.h"

using marlox::ChecksumKind;
using marlox::ClockFormat;
using marlox::Moment;
using marlox::ReportLanguage;
using marlox::VerifyRecord;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;
namespace RecordFile = marlox::VerifyRecordFile;

namespace {

const VerifyRecord::Mac kMac{"cart", std::nullopt, "Debian GNU/Linux 12.0"};
const Moment kFinished = marlox::momentFromEpoch(1'741'381'500);  // 2025-03-07 21:05:00 UTC

Result manifestResult() {
    Result r;
    r.folder = "/media/dit/CARD/A001";
    r.manifestPath = "/media/dit/CARD/A001/ascmhl/0001_A001.mhl";
    r.manifestKind = ManifestKind::ascmhl;
    r.algorithm = ChecksumKind::xxh128;
    r.algorithms = {ChecksumKind::xxh128};
    for (int i = 0; i < 8; ++i) r.matched.push_back({"clip" + std::to_string(i) + ".mov", "aa", "aa", 10, {}});
    r.durationMs = 1234.5;
    return r;
}

}  // namespace

TEST(VerifyRecord, ManifestRecordsWordTheirVerdict) {
    Result r = manifestResult();
    r.extra.push_back({"report.pdf", {}, {}, 3, {}});
    VerifyRecord passed = VerifyRecord::manifest(r, kFinished, kMac, "9.7.1");
    EXPECT_EQ(passed.verdict, VerifyRecord::Verdict::verified);
    EXPECT_EQ(passed.count(VerifyRecord::BucketKind::notInRecord), 1);
    EXPECT_EQ(passed.summary(ReportLanguage::english()), "8 of 8 recorded files re-read and matched their xxHash128 digest.");
    EXPECT_TRUE(passed.reasons(ReportLanguage::english()).empty());

    r.corrupted.push_back({"clip9.mov", "aa", "bb", 10, {}});
    r.corrupted.push_back({"clip10.mov", "aa", "bb", 10, {}});
    r.canceled = true;
    r.renamed.push_back({"old.mov", "new.mov", "cc", 4});
    const VerifyRecord failed = VerifyRecord::manifest(r, kFinished, kMac, "9.7.1");
    EXPECT_EQ(failed.verdict, VerifyRecord::Verdict::notVerified);
    EXPECT_EQ(failed.summary(ReportLanguage::english()),
              "8 of 11 recorded files matched. This folder does not match the record it carries.");
    const auto reasons = failed.reasons(ReportLanguage::english());
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_EQ(reasons[0].rfind("The verify was canceled part-way.", 0), 0u);
    const auto* renamed = failed.bucket(VerifyRecord::BucketKind::renamed);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->entries[0].renamedTo, "new.mov");
    EXPECT_EQ(failed.bucket(VerifyRecord::BucketKind::noFingerprint), nullptr);
}

TEST(VerifyRecord, TextFormListsEverythingAligned) {
    Result r = manifestResult();
    r.missing.push_back({"gone.mov", "dd", {}, 0, {}});
    r.scanFailures.push_back("\u2068sub\u2069: directory could not be read: Permission denied");
    VerifyRecord record = VerifyRecord::manifest(r, kFinished, kMac, "9.7.1");
    record.generation = VerifyRecord::Generation{7, "0007_A001.mhl"};
    const std::string text = record.text(ReportLanguage::english(), ClockFormat::twentyFourHour);
    EXPECT_EQ(text.rfind("Marlox Vudoduz \u00B7 Verification record\n\nNOT VERIFIED\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nFolder:        /media/dit/CARD/A001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNot in record: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\u2022 1 places in this folder could not be read"), std::string::npos);
    EXPECT_NE(text.find("generation 0007, \u2068" "0007_A001.mhl\u2069"), std::string::npos);
    EXPECT_NE(text.find("\u2500\u2500 Places that would not read (1) \u2500\u2500\n  sub: directory"), std::string::npos);
    EXPECT_NE(text.find("\u2500\u2500 Missing (1) \u2500\u2500\n  gone.mov\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n"));
}

TEST(VerifyRecord, DurationsAndCoverageNotes) {
    EXPECT_EQ(VerifyRecord::durationText(59'949), "59.9 s");
    EXPECT_EQ(VerifyRecord::durationText(59'950), "60.0 s");
    EXPECT_EQ(VerifyRecord::durationText(61'000), "1 m 01 s");
    EXPECT_EQ(VerifyRecord::durationText(3'599'499), "59 m 59 s");
    EXPECT_EQ(VerifyRecord::durationText(3'600'000), "1 h 00 m");
    EXPECT_EQ(VerifyRecord::durationText(-5), "0.0 s");

    FingerprintResult f;
    f.target = "/media/dit/CARD/A001";
    for (int i = 0; i < 8; ++i) f.verified.push_back({"f" + std::to_string(i), "aa", "aa", ChecksumKind::xxh64, 5, {}, {}});
    f.noFingerprint = {{"n1", {}, {}, {}, 1, {}, {}}, {"n2", {}, {}, {}, 1, {}, {}}};
    const VerifyRecord record = VerifyRecord::fingerprints(f, kFinished, kMac, "9.7.1");
    EXPECT_EQ(record.verdict, VerifyRecord::Verdict::verified);
    EXPECT_DOUBLE_EQ(*record.coverage, 0.8);
    EXPECT_EQ(record.notes(ReportLanguage::english()),
              std::vector<std::string>{"2 file(s) here carry no fingerprint and were NOT checked (20% of what was walked)."});
}

TEST(VerifyRecord, JsonParsesAndRefusesWhatItCannotWrite) {
    Result r = manifestResult();
    r.missing.push_back({"sub/gone.mov", "dd", {}, 0, "\u2068why\u2069 it went"});
    VerifyRecord record = VerifyRecord::manifest(r, kFinished, kMac, "9.7.1");
    const auto json = record.json();
    ASSERT_TRUE(json);
    const auto doc = nlohmann::json::parse(*json);
    EXPECT_EQ(doc["schema"], "marlox-zidodev.verification-record.1");
    EXPECT_EQ(doc["durationMs"], 1235);
    EXPECT_EQ(doc["finishedAt"], "2025-03-07T21:05:00Z");
    EXPECT_EQ(doc["files"]["missing"][0]["detail"], "why it went");
    EXPECT_EQ(doc["counts"]["not-in-record"], 0);
    EXPECT_FALSE(doc.contains("coverage"));
    EXPECT_NE(json->find("\"target\" : \"/media/dit/CARD/A001\""), std::string::npos);  // slashes as they are
    EXPECT_EQ(json->back(), '}');

    if (const auto python = marlox::test::findTool("python3")) {
        TempDir dir;
        dir.write("record.json", *json);
        const auto run = marlox::test::runTool({python->string(), "-m", "json.tool", "record.json"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
    }

    VerifyRecord broken = record;
    broken.coverage = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(broken.json());
    VerifyRecord badName = record;
    badName.target = "/media/dit/CARD/\xff";
    EXPECT_FALSE(badName.json());
}

TEST(VerifyRecord, CouldNotVerifyRecordsTheFailure) {
    const Failure failure(Failure::NoManifest{"/media/dit/CARD/A001"});
    const VerifyRecord record =
        VerifyRecord::couldNotVerify("/media/dit/CARD/A001", VerifyRecord::Check::manifest, failure, kFinished, kMac, "9.7.1");
    EXPECT_EQ(record.startedAt, record.finishedAt);
    EXPECT_TRUE(record.buckets.empty());
    EXPECT_EQ(record.summary(ReportLanguage::english()), "No check was made. No manifest in \u2068A001\u2069. There is nothing to verify against.");
    const std::string text = record.text(ReportLanguage::english(), ClockFormat::twelveHour);
    EXPECT_NE(text.find("Attempted:"), std::string::npos);
    EXPECT_EQ(text.find("Started:"), std::string::npos);
    const auto doc = nlohmann::json::parse(*record.json());
    EXPECT_EQ(doc["verdict"], "could-not-verify");
    EXPECT_EQ(doc["passed"], false);
}

TEST(VerifyRecordFile, NamesAndFirstFreeNames) {
    EXPECT_EQ(RecordFile::safeComponent("a/b:c"), "a-b-c");
    EXPECT_EQ(RecordFile::safeComponent(". x"), "x");
    EXPECT_EQ(RecordFile::safeComponent(" .-. "), "folder");
    EXPECT_EQ(RecordFile::safeComponent("a\u200Fb\u200Dc"), "a-b-c");
    EXPECT_EQ(RecordFile::safeComponent(std::string(100, 'x')).size(), 80u);
    VerifyRecord record = VerifyRecord::manifest(manifestResult(), kFinished, kMac, "9.7.1");
    EXPECT_EQ(RecordFile::stem(record, "UTC"), "Verification A001 2025-03-07 2105");
    record.target = "/media/dit/clip.final.mov";
    record.targetIsFile = true;
    EXPECT_EQ(RecordFile::stem(record, "Europe/Berlin"), "Verification clip.final 2025-03-07 2205");
    EXPECT_EQ(RecordFile::besideDirectory("/"), fs::path("/"));
    EXPECT_EQ(RecordFile::besideDirectory("/x/y/../DCIM"), fs::path("/x"));

    TempDir dir;
    dir.write("S.pdf", "1");
    dir.write("S (3).pdf", "3");
    const auto written = RecordFile::write("record", "S", RecordFile::Format::pdf, dir.path());
    ASSERT_TRUE(std::holds_alternative<RecordFile::Written>(written));
    EXPECT_EQ(std::get<RecordFile::Written>(written).file.filename(), "S (2).pdf");
    EXPECT_EQ(dir.read("S.pdf"), "1");
    for (int n = 4; n <= 99; ++n) dir.write("S (" + std::to_string(n) + ").pdf", "n");
    const auto full = RecordFile::write("record", "S", RecordFile::Format::pdf, dir.path());
    ASSERT_TRUE(std::holds_alternative<RecordFile::Failed>(full));
    EXPECT_NE(std::get<RecordFile::Failed>(full).sentence.find("already 99 records"), std::string::npos);
    const auto gone = RecordFile::write("record", "S", RecordFile::Format::text, dir / "missing");
    EXPECT_EQ(std::get<RecordFile::Failed>(gone).sentence, "Nothing was saved: the folder \u2068missing\u2069 is not there any more.");
}
