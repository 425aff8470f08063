#include "model/OrganizePrefs.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PrefsSamples.h"
#include "TempDir.h"

using marlox::Moment;
using marlox::momentFromEpoch;
using marlox::zidodev::FakeFormattedRecord;
using marlox::zidodev::OrganizePrefs;
using marlox::zidodev::PrefsDecodeNotes;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

OrganizePrefs read(const std::string& document, PrefsDecodeNotes* notes = nullptr) {
    auto prefs = OrganizePrefs::decode(document, notes);
    EXPECT_TRUE(prefs) << document;
    return prefs.value_or(OrganizePrefs());
}

// The defaults as a document of this version reads them back.
OrganizePrefs migratedDefaults() {
    OrganizePrefs prefs;
    prefs.writeHashFile = true;
    return prefs;
}

std::string golden(const std::string& name) {
    return marlox::test::readFile(std::string(MARLOX_APP_TEST_DATA) + "/prefs/" + name);
}

}  // namespace

TEST(OrganizePrefs, ANewInstallCarriesEveryMigrationMarker) {
    const OrganizePrefs prefs;
    EXPECT_TRUE(prefs.writeHashFileMigrated && prefs.cameraLookAutoMigrated && prefs.offerEjectDefaultOnMigrated &&
                prefs.reportPolicyMigrated);
    EXPECT_EQ(prefs.queueMode, marlox::QueueStrategy::singleSource);
    EXPECT_EQ(prefs.proAlgo, marlox::HashAlgorithm::xxh64);
    EXPECT_EQ(prefs.legacyChecksum, marlox::ChecksumKind::md5);
    EXPECT_EQ(prefs.sealChecksum, marlox::ChecksumKind::xxh128);
    EXPECT_EQ(prefs.verifyOverride, marlox::VerificationOverride::off);
    EXPECT_EQ(prefs.verifyOverride.patterns, "UNTITLED;ARRI UDF;A*_*;B*_*");
    // A document of this version never migrates again.
    EXPECT_EQ(read(*prefs.encode()), prefs);
}

TEST(OrganizePrefs, AnEmptyObjectReadsAsTheDefaultsWithTheHashFileMigrated) {
    PrefsDecodeNotes notes;
    EXPECT_EQ(read("{}", &notes), migratedDefaults());
    EXPECT_TRUE(notes.notices.empty());
}

TEST(OrganizePrefs, EveryFieldSurvivesARoundTrip) {
    const OrganizePrefs prefs = marlox::test::everyFieldSet();
    const ojson document = prefs.toJson();
    EXPECT_EQ(document.size(), 92u);
    OrganizePrefs back = read(*prefs.encode());
    EXPECT_EQ(back.httpApiToken, "");  // the one field the document never carries
    back.httpApiToken = prefs.httpApiToken;
    EXPECT_EQ(back, prefs);
}

TEST(OrganizePrefs, TheWriterEmitsTheFixedLayout) {
    EXPECT_EQ(*marlox::test::everyFieldSet().encode(), golden("every-field.json"));
    EXPECT_EQ(*OrganizePrefs().encode(), golden("new-install.json"));
    // Unset optional values are left out: 85 keys; a date is seconds since 2001.
    OrganizePrefs prefs;
    EXPECT_EQ(prefs.toJson().size(), 85u);
    prefs.acceptedAgreementDate = momentFromEpoch(978307200.0 + 100.5);
    EXPECT_EQ(prefs.toJson().size(), 86u);
    EXPECT_EQ(prefs.toJson()["acceptedAgreementDate"], 100.5);
}

TEST(OrganizePrefs, LegacyKeysAreReadForTheirFallbackAndNeverWritten) {
    const std::string stored = R"({"notifyOnFinish":false,"autoLabel":true,"activePresetId":"P1",)"
                               R"("seededStarterPresets":true,"legacyAlgo":"sha1","futureKey":{"a":1}})";
    const OrganizePrefs prefs = read(stored);
    EXPECT_FALSE(prefs.nativeNotifications);
    EXPECT_EQ(prefs.legacyChecksum, marlox::ChecksumKind::sha1);
    const ojson written = prefs.toJson();
    for (const char* key :
         {"notifyOnFinish", "autoLabel", "activePresetId", "seededStarterPresets", "futureKey", "legacyChecksum"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written["legacyAlgo"], "sha1");
}

TEST(OrganizePrefs, MigrationsRunOnceOnOlderDocuments) {
    struct Case {
        const char* document;
        bool writeHashFile;
        const char* cameraLookID;
        bool offerEject;
        bool autoCameraReport;
    };
    const Case cases[] = {
        {R"({"writeHashFile":false})", true, "auto", true, true},
        {R"({"writeHashFile":false,"writeHashFileMigrated":true})", false, "auto", true, true},
        {R"({"writeHashFile":false,"writeHashFileMigrated":"yes"})", true, "auto", true, true},
        {R"({"cameraLookID":"none"})", true, "auto", true, true},
        {R"({"cameraLookID":"none","cameraLookAutoMigrated":true})", true, "none", true, true},
        {R"({"cameraLookID":"logc4"})", true, "logc4", true, true},
        {R"({"offerEjectAfterZidodev":false})", true, "auto", true, true},
        {R"({"offerEjectAfterZidodev":false,"offerEjectDefaultOnMigrated":true})", true, "auto", false, true},
        {R"({"autoCameraReportAfterZidodev":false,"reportPolicyMigrated":false})", true, "auto", true, true},
        {R"({"autoCameraReportAfterZidodev":false,"reportPolicyMigrated":true})", true, "auto", true, false},
    };
    for (const Case& c : cases) {
        const OrganizePrefs prefs = read(c.document);
        EXPECT_EQ(prefs.writeHashFile, c.writeHashFile) << c.document;
        EXPECT_EQ(prefs.cameraLookID, c.cameraLookID) << c.document;
        EXPECT_EQ(prefs.offerEjectAfterZidodev, c.offerEject) << c.document;
        EXPECT_EQ(prefs.autoCameraReportAfterZidodev, c.autoCameraReport) << c.document;
        // Every marker is written, so reading the written document changes nothing.
        EXPECT_EQ(read(*prefs.encode()), prefs) << c.document;
    }
}

TEST(OrganizePrefs, FallbacksFollowTheFieldsTheyDependOn) {
    OrganizePrefs prefs = read(R"({"cameraLUTPath":"/luts/show.cube"})");
    EXPECT_EQ(prefs.cameraLookID, "custom");
    EXPECT_TRUE(prefs.cameraLookUserSet);
    prefs = read(R"({"cameraLUTPath":""})");
    EXPECT_EQ(prefs.cameraLookID, "custom");
    prefs = read(R"({"cameraLUTPath":7})");
    EXPECT_EQ(prefs.cameraLookID, "auto");
    EXPECT_FALSE(prefs.cameraLookUserSet);
    EXPECT_FALSE(prefs.cameraLUTPath);
    prefs = read(R"({"cameraLUTPath":"/luts/show.cube","cameraLookID":"none","cameraLookUserSet":false,)"
                 R"("cameraLookAutoMigrated":true})");
    EXPECT_EQ(prefs.cameraLookID, "none");
    EXPECT_FALSE(prefs.cameraLookUserSet);

    EXPECT_FALSE(read(R"({"notifyOnFinish":false})").nativeNotifications);
    EXPECT_TRUE(read(R"({"notifyOnFinish":"no"})").nativeNotifications);
    EXPECT_TRUE(read(R"({"notifyOnFinish":false,"nativeNotifications":true})").nativeNotifications);

    EXPECT_EQ(read(R"({"cameraReportLocation":"custom"})").transferReportLocation, "custom");
    EXPECT_EQ(read(R"({"cameraReportLocation":3})").transferReportLocation, "destination");
    EXPECT_EQ(read(R"({"cameraReportLocation":"custom","transferReportLocation":"documents"})").transferReportLocation,
              "documents");

    EXPECT_EQ(read(R"({"queueMode":"sequential"})").queueMode, marlox::QueueStrategy::singleSource);
    EXPECT_EQ(read(R"({"httpApiPort":"9000"})").httpApiPort, 8765);
    EXPECT_EQ(read(R"({"httpApiPort":9000.0})").httpApiPort, 9000);
    EXPECT_EQ(read(R"({"httpApiToken":"feedface"})").httpApiToken, "feedface");
}

// Each key of a full document in turn holds a value of the wrong type: that field alone falls
// back (to its default, or to what the fields it depends on give), everything else is kept.
TEST(OrganizePrefs, AValueOfTheWrongTypeCostsOnlyItsOwnField) {
    const OrganizePrefs full = marlox::test::everyFieldSet();
    const ojson fullDocument = full.toJson();
    const ojson defaults = OrganizePrefs().toJson();
    // Where the fallback is not the default.
    const std::map<std::string, std::map<std::string, ojson>> consequences = {
        {"cameraLookID", {{"cameraLookID", "custom"}}},
        {"transferReportLocation", {{"transferReportLocation", "custom"}}},
        {"writeHashFileMigrated", {{"writeHashFile", true}}},
        {"offerEjectDefaultOnMigrated", {{"offerEjectAfterZidodev", true}}},
        {"reportPolicyMigrated", {{"autoCameraReportAfterZidodev", true}}},
        {"cameraLookUserSet", {{"cameraLookUserSet", true}}},
    };
    for (const auto& [key, value] : fullDocument.items()) {
        ojson document = fullDocument;
        document[key] = value.is_array() ? ojson("x") : ojson::array({1});
        ojson expected = fullDocument;
        if (defaults.contains(key))
            expected[key] = defaults[key];
        else
            expected.erase(key);
        if (const auto it = consequences.find(key); it != consequences.end())
            for (const auto& [field, fallback] : it->second) expected[field] = fallback;
        PrefsDecodeNotes notes;
        const OrganizePrefs prefs = read(document.dump(), &notes);
        EXPECT_EQ(prefs.toJson(), expected) << key;
    }
}

TEST(OrganizePrefs, ADamagedListKeepsItsReadableElementsAndSaysWhatWasLeftOut) {
    PrefsDecodeNotes notes;
    const OrganizePrefs prefs =
        read(R"({"presets":[{"id":"P1","name":"Day"},{"id":3},{"id":4,"name":"Night"}]})", &notes);
    ASSERT_EQ(prefs.presets.size(), 1u);
    EXPECT_EQ(prefs.presets[0].name, "Day");
    EXPECT_EQ(
        notes.notices,
        (std::vector<std::string>{"2 saved presets could not be read and were left out. Names: \u2068Night\u2069."}));
}

TEST(OrganizePrefs, EachLenientListReportsOnItsOwn) {
    struct Case {
        const char* key;
        json good;
        const char* notAList;
        const char* twoLeftOut;
    };
    const OrganizePrefs full = marlox::test::everyFieldSet();
    const ojson fullDocument = full.toJson();
    const Case cases[] = {
        {"elements", fullDocument["elements"][0],
         "The saved organize elements could not be read at all and were left out.",
         "2 saved organize elements could not be read and were left out. Names: \u2068Bad\u2069."},
        {"presets", fullDocument["presets"][0], "The saved presets could not be read at all and were left out.",
         "2 saved presets could not be read and were left out. Names: \u2068Bad\u2069."},
        {"s3Configs", fullDocument["s3Configs"][0],
         "The saved S3 destinations could not be read at all and were left out.",
         "2 saved S3 destinations could not be read and were left out. Names: \u2068Bad\u2069."},
        {"proxyPresets", fullDocument["proxyPresets"][0],
         "The saved proxy presets could not be read at all and were left out.",
         "2 saved proxy presets could not be read and were left out. Names: \u2068Bad\u2069."},
        {"fakeFormattedCards", fullDocument["fakeFormattedCards"][0],
         "The Safe Erase restore records could not be read at all and were left out. A card this computer fake-formatted "
         "may no longer offer Restore.",
         "2 Safe Erase restore records could not be read and were left out. A card this computer fake-formatted may no "
         "longer offer Restore. Names: \u2068Bad\u2069."},
        {"workspaces", fullDocument["workspaces"][0],
         "The saved workspaces could not be read at all and were left out.",
         "2 saved workspaces could not be read and were left out. Names: \u2068Bad\u2069."},
    };
    for (const Case& c : cases) {
        PrefsDecodeNotes notes;
        const OrganizePrefs kept = read(json{{c.key, json::array({c.good, {{"name", "Bad"}}, 17})}}.dump(), &notes);
        EXPECT_EQ(kept.toJson()[c.key].size(), 1u) << c.key;
        ASSERT_EQ(notes.notices.size(), 1u) << c.key;
        EXPECT_EQ(notes.notices[0], c.twoLeftOut) << c.key;

        for (const json& notAList : {json(nullptr), json("x"), json::object()}) {
            PrefsDecodeNotes none;
            const OrganizePrefs empty = read(json{{c.key, notAList}}.dump(), &none);
            EXPECT_EQ(empty.toJson()[c.key], ojson::array()) << c.key;
            EXPECT_EQ(none.notices, std::vector<std::string>{c.notAList}) << c.key;
        }
        PrefsDecodeNotes missing;
        read("{}", &missing);
        EXPECT_TRUE(missing.notices.empty());
    }
}

TEST(OrganizePrefs, NoticesFollowTheReadingOrderAndNeedACollector) {
    const std::string document = R"({"workspaces":null,"presets":[1],"elements":"x"})";
    PrefsDecodeNotes notes;
    const OrganizePrefs withNotes = read(document, &notes);
    EXPECT_EQ(notes.notices,
              (std::vector<std::string>{"The saved organize elements could not be read at all and were left out.",
                                        "1 saved presets could not be read and were left out.",
                                        "The saved workspaces could not be read at all and were left out."}));
    EXPECT_EQ(read(document), withNotes);
}

TEST(OrganizePrefs, HostileDocumentsAreRefusedWhole) {
    const std::string deep = R"({"presets":[)" + std::string(40, '[') + std::string(40, ']') + "]}";
    const std::string huge = R"({"bundleIgnore":")" + std::string(OrganizePrefs::maxDocumentBytes, 'a') + R"("})";
    for (const std::string& bytes :
         {std::string(), std::string("{"), std::string("[]"), std::string("\"text\""), std::string("null"),
          std::string("{\"a\":1}x"), std::string("\xff\xfe{}"), deep, huge})
        EXPECT_FALSE(OrganizePrefs::decode(bytes)) << bytes.substr(0, 40);
    // Brackets inside texts are not nesting.
    EXPECT_EQ(read(R"({"bundleIgnore":")" + std::string(100, '[') + R"("})").bundleIgnore, std::string(100, '['));
}

TEST(OrganizePrefs, TheWriterRefusesWhatCouldNotBeReadBack) {
    OrganizePrefs prefs;
    prefs.proxyMeasuredRates["h264|0"] = marlox::ProxyMeasuredRate{std::numeric_limits<double>::infinity(), 1, 1};
    EXPECT_FALSE(prefs.encode());
    prefs = OrganizePrefs();
    prefs.bundleIgnore = std::string(OrganizePrefs::maxDocumentBytes, 'a');
    EXPECT_FALSE(prefs.encode());
}

// Secrets never reach the settings file: the API token is written empty, and a bucket setting has
// no secret field, so a secret key left in an older or hand-edited document is dropped.
TEST(OrganizePrefs, NoSecretIsWrittenInTheClear) {
    OrganizePrefs prefs = marlox::test::everyFieldSet();
    prefs.httpApiToken = "tok-0000-SECRET";
    const std::string written = *prefs.encode();
    EXPECT_EQ(written.find("tok-0000-SECRET"), std::string::npos);
    EXPECT_NE(written.find(R"("httpApiToken":"")"), std::string::npos);

    json stored = json::parse(written);
    stored["s3Configs"][0]["secretAccessKey"] = "wJalrXUtnFEMI-SECRET";
    stored["s3Configs"][0]["secretKey"] = "wJalrXUtnFEMI-SECRET";
    const OrganizePrefs reread = read(stored.dump());
    ASSERT_EQ(reread.s3Configs.size(), 1u);
    const std::string rewritten = *reread.encode();
    EXPECT_EQ(rewritten.find("SECRET"), std::string::npos);
    const ojson bucket = reread.toJson()["s3Configs"][0];
    std::vector<std::string> bucketKeys;
    for (const auto& member : bucket.items()) bucketKeys.push_back(member.key());
    EXPECT_EQ(bucketKeys,
              (std::vector<std::string>{"id", "name", "region", "bucket", "prefix", "accessKeyId", "endpoint"}));
}

TEST(OrganizePrefs, FakeFormattedRecordsAreNamedByTheirBestIdentity) {
    marlox::SafeErase::CardIdentity identity{std::nullopt, std::nullopt, "SD Card", std::nullopt, 64, std::nullopt};
    FakeFormattedRecord record{"/dev/sdc", "A001", 64, momentFromEpoch(0), std::nullopt};
    EXPECT_EQ(record.id(), "/dev/sdc");
    record.identity = identity;
    EXPECT_EQ(record.id(), "card:64|SD Card|A001");
    record.identity->volumeName = "CARD";
    record.identity->mediaName.reset();
    EXPECT_EQ(record.id(), "card:64||CARD");
    record.identity->volumeUUID = "";
    EXPECT_EQ(record.id(), "card:64||CARD");
    record.identity->volumeUUID = "6A1B-2C3D";
    EXPECT_EQ(record.id(), "uuid:6A1B-2C3D");
}

TEST(OrganizePrefs, FakeFormattedRecordsReadStrictly) {
    const ojson good = marlox::test::everyFieldSet().fakeFormattedCards[0].toJson();
    EXPECT_EQ(FakeFormattedRecord::fromJson(json::parse(good.dump())),
              marlox::test::everyFieldSet().fakeFormattedCards[0]);
    for (const char* key : {"deviceNode", "volumeName", "sizeBytes", "erasedAt"}) {
        json damaged = json::parse(good.dump());
        damaged.erase(key);
        EXPECT_FALSE(FakeFormattedRecord::fromJson(damaged)) << key;
    }
    json noIdentity = json::parse(good.dump());
    noIdentity.erase("identity");
    EXPECT_TRUE(FakeFormattedRecord::fromJson(noIdentity));
    noIdentity["identity"] = "sdc";
    EXPECT_FALSE(FakeFormattedRecord::fromJson(noIdentity));
}
