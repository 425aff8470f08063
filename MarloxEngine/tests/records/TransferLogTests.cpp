#include "records/TransferLog.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "TempDir.h"

using namespace marlox;
using nlohmann::json;

namespace {

const std::filesystem::path kRecords = std::filesystem::path(MARLOX_TEST_DATA) / "records";

// The smallest record the constructor accepts: every required field, nothing optional.
TransferLog minimalRecord() {
    TransferLog r;
    r.version = "9.7.1";
    r.id = "0F8E2C7A-1B3D-4E5F-9A6B-7C8D9E0F1A2B";
    r.state = "done";
    r.mode = "source";
    r.effectiveDate = "2025-03-01T10:00:00Z";
    r.sourceName = "A001";
    r.sourcePath = "/media/ana/A001";
    r.destRoot = "/media/ana/T7";
    r.destFolder = "A001";
    r.destPath = "/media/ana/T7/A001";
    r.folderFormat = "{Source Name}";
    r.startedAt = "2025-03-01T10:00:00Z";
    r.finishedAt = "2025-03-01T10:05:00Z";
    return r;
}

// One record with every kind of content: errors, warnings, a fan-out group, excluded files.
TransferLog fullRecord() {
    TransferLog r = minimalRecord();
    r.os = "macOS 14.4.1 (Build 23E224)";
    r.state = "failed";
    r.checksumAlgo = "xxh128";
    r.sourceLabel = "  A001\nREEL  ";
    r.sourceVolumeUUID = " 1111-2222 ";
    r.destVolumeName = "  T7 ";
    r.destVolumeKind = "ssd";
    r.destVolumeUUID = "3333-4444";
    r.label = "Unit B";
    r.renameFormat = "{Clip Name}_{Date}";
    r.elements = {{"Camera", "A"}, {"Day", "01"}};
    r.production = std::map<std::string, std::string>{{"Client", "  "}, {"Production", "Kite"}};
    r.copyMs = 1234.5;
    r.verifyMs = 600;
    r.durationMs = 300000;
    r.totalFiles = 4;
    r.totalBytes = 4000000000;
    r.copiedFiles = 2;
    r.copiedBytes = 3000000000;
    r.transferred = {"CLIPS/A001C001.mov", "CLIPS/A001C002.mov"};
    r.skipped = {"CLIPS/A001C003.mov"};
    r.renamed = {"CLIPS/A001C002.mov"};
    r.failed = {"CLIPS/A001C004.mov"};
    r.warnings = {"CLIPS/A001C004.mov could not be read.", "The card was removed early."};
    r.warningTexts = std::vector<EngineText>{EngineText("%@ could not be read.", {"CLIPS/A001C004.mov"}),
                                             EngineText::verbatim("The card was removed early.")};
    r.reportLanguage = "pt-PT";
    r.reused = 0;
    r.unstable = std::vector<std::string>{};
    r.clipsPending = true;
    r.clipsExpected = 2;
    r.checksums = std::vector<ChecksumEntry>{{"CLIPS/A001C001.mov", "0123456789abcdef0123456789abcdef", 1000000000, 1740823200000},
                                            {"CLIPS/A001C002.mov", "fedcba9876543210fedcba9876543210", 2000000000, 1740823260000}};
    r.deliveredNames = std::vector<DeliveredName>{{"CLIPS/A001C001.mov", "CLIPS/A001C001.mov"},
                                                  {"CLIPS/Kite_A001C002.mov", "CLIPS/A001C002.mov"}};
    r.skippedDestinations = std::vector<std::string>{"CLIPS/A001C003.mov"};
    r.logFiles = std::vector<std::string>{"Transfer Log A001 REEL_2025-03-01.txt"};
    r.legacyChecksumAlgo = "md5";
    r.legacyChecksumFile = "A001.md5";
    r.checksumFile = "A001.xxh128";
    r.fingerprintsWritten = 2;
    r.fingerprintFailures = 0;
    r.fingerprintsSkipped = 1;
    r.fingerprintKind = "xxh128";
    r.manifestRequested = true;
    r.moved = false;
    r.movedAcrossVolumes = false;
    r.sourceConsumptionHalted = false;
    r.scanIncomplete = false;
    r.presetName = "Dailies";
    r.continuation = Continuation::Proof::make("A001", "/media/ana/T7/A001", "A001 · 128 GB", 1, 120,
                                               "2025-02-28T18:00:00Z", "",
                                               EngineText("Continuing %@: offload %lld of this card.", {"A001", 2}));
    r.excludedFiles = 2;
    r.excludedBytes = 8192;
    r.excluded = std::vector<std::string>{".DS_Store", "CLIPS/._A001C001.mov"};
    r.excludedEntries = std::vector<ExcludedEntry>{{".DS_Store", 6148}, {"CLIPS/._A001C001.mov", 2044}};
    r.zidodev = ZidodevGroup{"9B2E5D1C-0000-4000-8000-00000000AAAA",
                             {ZidodevDestination::make(r.id, "/media/ana/T7", "/media/ana/T7/A001", "T7", "ssd",
                                                       "3333-4444", "failed"),
                              ZidodevDestination::make("5A5A5A5A-0000-4000-8000-000000000002", "/mnt/nas/dailies",
                                                       "/mnt/nas/dailies/A001", "dailies", "network", std::nullopt,
                                                       "done")}};
    return TransferLog::make(std::move(r));
}

}  // namespace

TEST(TransferLogRules, BlankAndInconsistentValuesAreLeftOut) {
    TransferLog r = minimalRecord();
    r.os = "   ";
    r.sourceLabel = "\n\t";
    r.sourceVolumeUUID = " \t";
    r.destVolumeName = "   ";
    r.destVolumeKind = "ssd";
    r.production = std::map<std::string, std::string>{{"Client", ""}};
    r.clipsPending = false;
    r.clipsExpected = 0;
    r.checksums = std::vector<ChecksumEntry>{};
    r.skipped = {"a", "b", "c"};
    r.skippedDestinations = std::vector<std::string>{"a", "b"};
    r.excludedFiles = 0;
    r.excludedBytes = 500;
    r.reportLanguage = "pt";
    const TransferLog made = TransferLog::make(r);
    const json written = json::parse(*made.encoded());
    for (const char* key : {"os", "sourceLabel", "sourceVolumeUUID", "destVolumeName", "destVolumeKind", "production",
                            "clipsPending", "clipsExpected", "checksums", "skippedDestinations", "excludedFiles",
                            "excludedBytes", "reportLanguage", "zidodev", "logFiles"})
        EXPECT_FALSE(written.contains(key)) << key;
}

TEST(TransferLogRules, KeptValuesAreCleanedAsTheRecordStoresThem) {
    TransferLog r = minimalRecord();
    r.os = " macOS 14 ";
    r.sourceLabel = "  A001\n\tREEL  ";
    r.destVolumeName = "  T7  ";
    r.destVolumeKind = "ssd";
    r.production = std::map<std::string, std::string>{{"Client", "  "}, {"Notes", " night "}};
    r.excludedFiles = 2;
    const TransferLog made = TransferLog::make(r);
    EXPECT_EQ(made.os, " macOS 14 ");
    EXPECT_EQ(made.sourceLabel, "A001 REEL");
    EXPECT_EQ(made.destVolumeName, "T7");
    EXPECT_EQ(made.destVolumeKind, "ssd");
    EXPECT_EQ(made.production, (std::map<std::string, std::string>{{"Notes", " night "}}));
    EXPECT_EQ(made.excludedFiles, 2);
    EXPECT_FALSE(made.excludedBytes);

    r.sourceLabel = std::string(70, 'x');
    EXPECT_EQ(TransferLog::make(r).sourceLabel, std::string(64, 'x'));
    r.destVolumeKind = "";
    EXPECT_FALSE(TransferLog::make(r).destVolumeName);
    r.destVolumeKind.reset();
    EXPECT_FALSE(TransferLog::make(r).destVolumeName);
}

TEST(TransferLogRules, ReportLanguageCodes) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt}, {"en", std::nullopt}, {"xx", std::nullopt}, {"pt", std::nullopt},
        {"EN", std::nullopt},         {"pt-PT", "pt-PT"},   {"de", "de"},         {"pt-BR", "pt-BR"},
    };
    for (const auto& [given, stored] : cases) {
        TransferLog r = minimalRecord();
        r.reportLanguage = given;
        EXPECT_EQ(TransferLog::make(r).reportLanguage, stored) << given.value_or("<none>");
    }
}

TEST(TransferLogRules, WarningTextsOnlyWhenTheyAddSomething) {
    TransferLog r = minimalRecord();
    r.warnings = {"one", "two"};
    const EngineText keyed("Disk %@ is slow.", {"T7"});
    r.warningTexts = std::vector<EngineText>{keyed, EngineText::verbatim("two"), EngineText::verbatim("three")};
    EXPECT_FALSE(TransferLog::make(r).warningTexts);
    r.warningTexts = std::vector<EngineText>{EngineText::verbatim("one"), EngineText::verbatim("two")};
    EXPECT_FALSE(TransferLog::make(r).warningTexts);
    r.warningTexts = std::vector<EngineText>{EngineText::verbatim("one"), keyed};
    EXPECT_EQ(TransferLog::make(r).warningTexts, r.warningTexts);
}

TEST(TransferLogRules, FingerprintNoteOfFixedWordingKeepsOnlyTheEnglish) {
    TransferLog r = minimalRecord();
    r.fingerprintVolumeNoteText = EngineText::verbatim("No xattrs on exFAT.");
    const TransferLog made = TransferLog::make(r);
    EXPECT_EQ(made.fingerprintVolumeNote, "No xattrs on exFAT.");
    EXPECT_FALSE(made.fingerprintVolumeNoteText);

    r.fingerprintVolumeNoteText = EngineText("%@ keeps no fingerprints.", {"T7"});
    const TransferLog keyed = TransferLog::make(r);
    EXPECT_EQ(keyed.fingerprintVolumeNote, "T7 keeps no fingerprints.");
    EXPECT_TRUE(keyed.fingerprintVolumeNoteText);
}

TEST(TransferLogRules, OffloadGroupMustNameThisRecord) {
    const TransferLog base = minimalRecord();
    const auto own = ZidodevDestination::make(base.id, "/a", "/a/x");
    const auto other = ZidodevDestination::make("B", "/b", "/b/x");
    const auto third = ZidodevDestination::make("C", "/c", "/c/x");
    TransferLog r = base;
    r.zidodev = ZidodevGroup{"G", {own}};
    EXPECT_FALSE(TransferLog::make(r).zidodev);
    r.zidodev = ZidodevGroup{"G", {other, third}};
    EXPECT_FALSE(TransferLog::make(r).zidodev);
    r.zidodev = ZidodevGroup{"G", {other, own, third}};
    EXPECT_EQ(TransferLog::make(r).zidodev, r.zidodev);

    const TransferLog grouped = base.withZidodevGroup(ZidodevGroup{"G", {own, other, third}});
    EXPECT_EQ(grouped.zidodev->destinations.size(), 3u);
    EXPECT_FALSE(grouped.withZidodevGroup(ZidodevGroup{"G", {own}}).zidodev);
    EXPECT_FALSE(grouped.withZidodevGroup(std::nullopt).zidodev);
}

TEST(TransferLogViews, DestinationVolumeNeedsANameAndAKnownKind) {
    TransferLog r = minimalRecord();
    r.destVolumeName = "T7";
    r.destVolumeKind = "ssd";
    EXPECT_EQ(r.destinationVolume(), (DestinationVolume{"T7", VolumeKind::ssd}));
    r.destVolumeKind = "tape";
    EXPECT_FALSE(r.destinationVolume());
    r.destVolumeKind = "ssd";
    r.destVolumeName = "";
    EXPECT_FALSE(r.destinationVolume());
}

TEST(TransferLogViews, ClipsAreFinalUnlessPending) {
    TransferLog r = minimalRecord();
    EXPECT_TRUE(r.clipsAreFinal());
    r.clipsPending = false;
    EXPECT_TRUE(r.clipsAreFinal());
    r.clipsPending = true;
    EXPECT_FALSE(r.clipsAreFinal());
}

TEST(TransferLogJson, GoldenRecordIsWrittenByteForByteAndReadsBackEqual) {
    const TransferLog record = fullRecord();
    const auto written = record.encoded();
    ASSERT_TRUE(written);
    const std::string golden = test::readFile(kRecords / "full-record.json");
    ASSERT_FALSE(golden.empty()) << "fixture missing";
    EXPECT_EQ(*written, golden);
    EXPECT_EQ(TransferLog::decode(golden), record);
}

TEST(TransferLogJson, SortedKeysAndEscapedSlashes) {
    const std::string written = *fullRecord().encoded();
    const auto algo = written.find("\"checksumAlgo\"");
    const auto sums = written.find("\"checksums\"");
    const auto clips = written.find("\"clipsExpected\"");
    EXPECT_LT(algo, sums);
    EXPECT_LT(sums, clips);
    EXPECT_NE(written.find(R"("destRoot" : "\/media\/ana\/T7")"), std::string::npos);
}

TEST(TransferLogJson, NonFiniteDurationsAreNotWritten) {
    TransferLog r = minimalRecord();
    r.durationMs = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(r.encoded());
    r = minimalRecord();
    ClipInfo clip;
    clip.rel = "A.mov";
    clip.durationSec = std::nan("");
    r.clips = std::vector<ClipInfo>{clip};
    EXPECT_FALSE(r.encoded());
}

TEST(TransferLogJson, MinimalRecordRoundTripsAndOptionalKeysMayBeNull) {
    const TransferLog r = TransferLog::make(minimalRecord());
    const auto back = TransferLog::decode(*r.encoded());
    EXPECT_EQ(back, r);

    json withNulls = json::parse(*r.encoded());
    withNulls["production"] = nullptr;
    withNulls["clips"] = nullptr;
    withNulls["zidodev"] = nullptr;
    withNulls["somethingNew"] = {1, 2};
    EXPECT_EQ(TransferLog::fromJson(withNulls), r);
}

TEST(TransferLogJson, ReadingKeepsWhatTheFileHolds) {
    json j = json::parse(*TransferLog::make(minimalRecord()).encoded());
    j["checksums"] = json::array();
    j["reportLanguage"] = "pt";
    j["mode"] = "Secure";
    j["totalBytes"] = 4096.0;  // whole-number doubles read as integers
    const auto r = TransferLog::fromJson(j);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->checksums, std::vector<ChecksumEntry>{});
    EXPECT_EQ(r->documentLanguage(), ReportLanguage::english());
    EXPECT_EQ(r->recordedMode(), RecordedMode(RetiredCopyMode(RetiredCopyMode::secure)));
    EXPECT_EQ(r->totalBytes, 4096);
}

TEST(TransferLogJson, AnOlderRecordWithUnknownKeysReads) {
    const auto r = TransferLog::decode(test::readFile(kRecords / "older-record.json"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->copyMs, 1.5);
    EXPECT_FALSE(r->zidodev);
    EXPECT_FALSE(r->production);
    EXPECT_EQ(r->transferred, std::vector<std::string>{"a.mov"});
}

TEST(TransferLogJson, MalformedRecordFixturesAreRefused) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kRecords / "malformed")) {
        ++count;
        EXPECT_FALSE(TransferLog::decode(test::readFile(entry.path()))) << entry.path().filename();
    }
    EXPECT_GT(count, 0);
}

TEST(TransferLogJson, EveryRequiredKeyIsRequired) {
    const json full = json::parse(*fullRecord().encoded());
    const char* required[] = {"version",     "id",           "state",       "mode",        "effectiveDate",
                              "sourceName",  "sourcePath",   "destRoot",    "destFolder",  "destPath",
                              "label",       "folderFormat", "renameFormat", "elements",   "startedAt",
                              "finishedAt",  "copyMs",       "verifyMs",    "durationMs",  "totalFiles",
                              "totalBytes",  "copiedFiles",  "copiedBytes", "transferred", "skipped",
                              "renamed",     "failed",       "warnings"};
    EXPECT_EQ(std::size(required), 28u);
    for (const char* key : required) {
        json missing = full;
        missing.erase(key);
        EXPECT_FALSE(TransferLog::fromJson(missing)) << key;
        json null = full;
        null[key] = nullptr;
        EXPECT_FALSE(TransferLog::fromJson(null)) << key;
    }
    EXPECT_TRUE(TransferLog::fromJson(full));
}

TEST(TransferLogJson, ClipDetailsRoundTripAndReadStrictly) {
    TransferLog r = TransferLog::make(minimalRecord());
    ClipInfo full;
    full.rel = "CLIPS/A001C001.mov";
    full.durationSec = 12.5;
    full.width = 3840;
    full.height = 2160;
    full.codec = "ProRes 422 HQ";
    full.thumbnailPath = "/thumbs/A001C001.jpg";
    full.sizeBytes = 1000000000;
    full.audioChannels = 4;
    ClipInfo bare;
    bare.rel = "CLIPS/A001C002.mov";
    r.clips = std::vector<ClipInfo>{full, bare};
    EXPECT_EQ(TransferLog::decode(*r.encoded()), r);

    const char* refused[] = {R"({"rel":"a","width":1.5})", R"({"rel":"a","durationSec":"2"})",
                             R"({"rel":"a","codec":7})", R"({"rel":3})"};
    for (const char* text : refused) EXPECT_FALSE(ClipInfo::fromJson(json::parse(text))) << text;
    EXPECT_EQ(ClipInfo::fromJson(json::parse(R"({"rel":"a","width":1920.0,"codec":null})"))->width, 1920);
}
