#include "app/AcceptanceRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "TempDir.h"

namespace marlox::zidodev {
namespace {

using test::TempDir;
using std::chrono::milliseconds;

AcceptanceTime at(std::int64_t ms) { return AcceptanceTime(milliseconds(ms)); }

// 2026-03-11T09:41:07.250Z
constexpr std::int64_t sampleMs = 1773222067250;

AcceptanceRecord sampleRecord() {
    return {"0f8fad5b-d9cb-469f-a165-70867728950e", "1.1", "2.0", at(sampleMs), 60, "9.7.1", "412", "Debian GNU/Linux 12.0",
            std::string(64, 'a'), AcceptanceRecord::Source::deviceRecord};
}

constexpr std::string_view sampleDocument = R"({
  "entries" : [
    {
      "attempts" : 2,
      "deliveredAt" : "2026-03-12T00:00:00.000Z",
      "record" : {
        "acceptanceID" : "0f8fad5b-d9cb-469f-a165-70867728950e",
        "acceptedAt" : "2026-03-11T09:41:07.250Z",
        "agreementVersion" : "1.1",
        "appBuild" : "412",
        "appVersion" : "9.7.1",
        "hw" : "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "osVersion" : "Debian GNU\/Linux 12.0",
        "privacyVersion" : "2.0",
        "source" : "device_record",
        "tzOffsetMinutes" : 60
      },
      "stopped" : "the service refused it"
    }
  ],
  "lastResult" : "Could not record acceptance"
})";

TEST(AcceptanceCodec, WritesTheFixedLayoutAndReadsItBack) {
    AcceptanceOutbox outbox;
    outbox.entries.push_back({sampleRecord(), 2, std::nullopt, at(1773273600000), std::nullopt, "the service refused it"});
    outbox.lastResult = "Could not record acceptance";
    ASSERT_EQ(AcceptanceCodec::encode(outbox), std::string(sampleDocument));
    const auto read = AcceptanceCodec::decode(sampleDocument);
    ASSERT_TRUE(std::holds_alternative<AcceptanceOutbox>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<AcceptanceOutbox>(read), outbox);
    EXPECT_EQ(AcceptanceCodec::encode({}), std::string("{\n  \"entries\" : []\n}"));
}

TEST(AcceptanceCodec, DatesReadWithOrWithoutFractionAndAnyOffset) {
    const struct {
        std::string text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"2026-03-11T09:41:07.250Z", sampleMs},
        {"2026-03-11T09:41:07Z", sampleMs - 250},
        {"2026-03-11T09:41:07.2501234Z", sampleMs},
        {"2026-03-11T11:41:07.250+02:00", sampleMs},
        {"2026-03-11T05:11:07.250-04:30", sampleMs},
        {"2026-03-11t09:41:07.250z", sampleMs},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"2026-12-31T23:59:60Z", 1798761600000},  // a leap second reads as the next minute's first
        {"1969-12-31T23:59:58.500Z", -1500},
        {"2026-03-11T24:00:00Z", std::nullopt},
        {"2026-04-31T09:41:07Z", std::nullopt},
        {"2026-03-11T09:41:07+24:00", std::nullopt},
        {"2026-03-11 09:41:07Z", std::nullopt},
        {"2026-02-29T09:41:07Z", std::nullopt},
        {"2026-03-11T09:41:07.Z", std::nullopt},
        {"2026-03-11T09:41:07", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = AcceptanceCodec::parseDate(c.text);
        EXPECT_EQ(read ? std::optional(read->time_since_epoch().count()) : std::nullopt, c.ms) << c.text;
    }
    EXPECT_EQ(AcceptanceCodec::formatDate(at(sampleMs - 250)), "2026-03-11T09:41:07.000Z");
}

TEST(AcceptanceCodec, ABrokenDocumentIsRefusedWholeWithItsReason) {
    const std::string entry = R"({"attempts":0,"record":{"acceptanceID":"x","acceptedAt":"2026-03-11T09:41:07Z",)"
                              R"("agreementVersion":"1.1","appVersion":"9.7.1","osVersion":"Linux","source":"press"}})";
    const struct {
        std::string document, reason;
    } cases[] = {
        {"", "not JSON"},
        {R"({"entries":[)" + entry.substr(0, 40), "not JSON"},  // truncated
        {"[]", "not a JSON object"},
        {"{}", "missing \"entries\""},
        {R"({"entries":[{"record":{}}]})", "missing \"acceptanceID\""},
        {R"({"entries":[)" + std::string(entry).replace(entry.find("\"attempts\":0,"), 13, "") + "]}",
         "missing \"attempts\""},
        {R"({"entries":[)" + std::string(entry).replace(entry.find("press"), 5, "click") + "]}", "unknown source: click"},
        {R"({"entries":[)" + std::string(entry).replace(entry.find("2026-03-11T09:41:07Z"), 20, "yesterday") + "]}",
         "not an ISO-8601 date: yesterday"},
        {R"({"entries":[)" + std::string(entry).replace(entry.find("\"attempts\":0"), 12, "\"attempts\":\"0\"") + "]}",
         "\"attempts\" is not a number"},
    };
    for (const auto& c : cases) {
        const auto read = AcceptanceCodec::decode(c.document);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.document;
        EXPECT_EQ(std::get<std::string>(read), c.reason) << c.document;
    }
    // Keys the format does not name are read past (and gone at the next write); nulls are absent.
    const auto lenient = AcceptanceCodec::decode(R"({"entries":[)" + std::string(entry).insert(1, R"("extra":1,"stopped":null,)") +
                                                 R"(],"lastResult":null,"future":true})");
    ASSERT_TRUE(std::holds_alternative<AcceptanceOutbox>(lenient)) << std::get<std::string>(lenient);
    EXPECT_EQ(std::get<AcceptanceOutbox>(lenient).entries.at(0).stopped, std::nullopt);
}

TEST(CloudAccount, TheDeviceHashIsOfTheTrimmedUpperCasedID) {
    const auto hash = CloudAccount::hardwareHash(" 4c4c4544-0042 \n", "salt");
    EXPECT_EQ(hash, CloudAccount::hardwareHash("4C4C4544-0042", "salt"));
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_NE(hash, CloudAccount::hardwareHash("4C4C4544-0042", "other salt"));
    // echo -n 'salt|ABC' | sha256sum
    EXPECT_EQ(CloudAccount::hardwareHash("abc", "salt"), "4921000a6e03b11ed9b9a4ba2331a976cb2f435f2327459479df01631ae6d0ca");
}

// A recorder over a private defaults file and outbox file, with fixed facts.
struct RecorderFixture : ::testing::Test {
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    std::filesystem::path file = dir / "data" / "acceptance" / "acceptance.json";
    std::optional<std::string> machineID = "4c4c4544004210";
    int ids = 0;

    AcceptanceRecorder::Storage storage() { return {&defaults, file}; }
    AcceptanceRecorder::Facts facts() {
        return {[this] { return machineID; }, [] { return std::string("Debian GNU/Linux 12.0 (Build 6.1.0)"); },
                [] { return std::optional<std::string>(); }, [this] { return "id-" + std::to_string(++ids); }};
    }
    AcceptanceRecorder make(bool persists = true) { return AcceptanceRecorder(persists, storage(), facts()); }
    std::string fileBytes() { return test::readFile(file); }
    std::string defaultsBytes() { return defaults.value(std::string(AcceptanceRecorder::defaultsKey))->get<std::string>(); }
};

TEST_F(RecorderFixture, APressIsRecordedOncePerVersionInBothPlaces) {
    ::setenv("TZ", "UTC", 1);
    auto recorder = make();
    EXPECT_TRUE(recorder.outbox().entries.empty());
    EXPECT_EQ(recorder.recordDeviceRecord(std::nullopt, std::nullopt, false), std::nullopt);
    const auto first = recorder.recordPress("1.1", at(sampleMs), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->acceptanceID, "id-1");
    EXPECT_EQ(first->source, AcceptanceRecord::Source::press);
    EXPECT_EQ(first->tzOffsetMinutes, 0);
    EXPECT_EQ(first->privacyVersion, std::nullopt);
    EXPECT_EQ(first->appBuild, std::nullopt);
    EXPECT_EQ(first->hw, CloudAccount::hardwareHash("4c4c4544004210", CloudAccount::hardwareSalt));
    EXPECT_EQ(fileBytes(), defaultsBytes());
    EXPECT_EQ(std::get<AcceptanceOutbox>(AcceptanceCodec::decode(fileBytes())), recorder.outbox());

    EXPECT_EQ(recorder.recordPress("1.1", at(sampleMs + 1000), false), std::nullopt);
    EXPECT_EQ(recorder.recordPress("2.0", at(sampleMs), true), std::nullopt);  // demo
    EXPECT_TRUE(recorder.recordPress("2.0", at(sampleMs), false));
    // The outbox stops at eight, whatever the version.
    for (int v = 3; v < 20; ++v) recorder.recordPress(std::to_string(v) + ".0", at(sampleMs), false);
    EXPECT_EQ(recorder.outbox().entries.size(), AcceptanceRecorder::maxEntries);

    // The next launch reads what was written.
    EXPECT_EQ(make().outbox(), recorder.outbox());
    EXPECT_TRUE(make(false).outbox().entries.empty());
}

TEST_F(RecorderFixture, ADeviceRecordIsMadeOnlyIntoAnEmptyOutbox) {
    machineID.reset();
    auto recorder = make();
    EXPECT_EQ(recorder.recordDeviceRecord("1.1", at(sampleMs), true), std::nullopt);
    EXPECT_EQ(recorder.recordDeviceRecord("1.1", std::nullopt, false), std::nullopt);
    const auto made = recorder.recordDeviceRecord("1.1", at(sampleMs), false);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->source, AcceptanceRecord::Source::deviceRecord);
    EXPECT_EQ(made->tzOffsetMinutes, std::nullopt);
    EXPECT_EQ(made->hw, std::nullopt);
    EXPECT_EQ(make().recordDeviceRecord("1.1", at(sampleMs), false), std::nullopt);
    // A press for the recorded version adds nothing.
    EXPECT_EQ(make().recordPress("1.1", at(sampleMs), false), std::nullopt);
}

TEST_F(RecorderFixture, ACorruptFileFallsBackAndIsKeptAside) {
    {
        auto recorder = make();
        recorder.recordPress("1.1", at(sampleMs), false);
    }
    const std::string good = fileBytes();
    const std::string truncated = good.substr(0, good.size() / 2);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << truncated;

    auto recorder = make();
    ASSERT_EQ(recorder.outbox().entries.size(), 1u);  // from the user-defaults copy
    ASSERT_TRUE(recorder.loadProblem());
    EXPECT_NE(recorder.loadProblem()->find("acceptance.json: not JSON"), std::string::npos);
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().starts_with("acceptance.json.unreadable-")) aside.push_back(test::readFile(e.path()));
    EXPECT_EQ(aside, std::vector<std::string>{truncated});
    recorder.recordPress("2.0", at(sampleMs), false);
    EXPECT_EQ(fileBytes(), defaultsBytes());

    // Both places unreadable: an empty outbox, and the defaults value is kept aside too.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"entries\":7}";
    defaults.set(std::string(AcceptanceRecorder::defaultsKey), "garbage");
    auto empty = make();
    EXPECT_TRUE(empty.outbox().entries.empty());
    EXPECT_NE(empty.loadProblem()->find("\"entries\" is not an array"), std::string::npos);
    EXPECT_EQ(defaults.value(std::string(AcceptanceRecorder::defaultsKey) + ".unreadable"), nlohmann::json("garbage"));
}

TEST(AcceptanceRecorder, TheOffsetIsTheZonesAtTheMomentOfAcceptance) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    const struct {
        const char* zone;
        std::int64_t ms;
        std::int64_t minutes;
    } cases[] = {
        {"Asia/Kathmandu", sampleMs, 345},
        {"America/St_Johns", 1767225600000, -210},  // January: standard time
        {"America/St_Johns", 1783296000000, -150},  // July: summer time
        {"Europe/Berlin", 1783296000000, 120},
    };
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        EXPECT_EQ(AcceptanceRecorder::timeZoneOffsetMinutes(at(c.ms)), c.minutes) << c.zone;
    }
    if (saved) ::setenv("TZ", before.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace marlox::zidodev
