#include "cardcheck/CardCheckHistory.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace marlox {
namespace {

const std::filesystem::path data = std::filesystem::path(MARLOX_TEST_DATA) / "card-check-history";

std::string fixture(const char* name) { return test::readFile(data / name); }

TEST(CardCheckHistoryTests, ReadsEveryFieldAndKeepsTheVersion) {
    const auto file = CardCheckHistory::decode(fixture("two-records.json"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, 7);
    ASSERT_EQ(file->records.size(), 2u);

    const CardCheckRecord& full = file->records[0];
    EXPECT_EQ(full.id, "00000000000000a1");
    EXPECT_EQ(epochSeconds(full.date), 1741370645.25);
    EXPECT_EQ(full.card.diskSizeBytes, 64000000000);
    EXPECT_EQ(full.card.mediaSerial, " 0xA1B2 ");
    EXPECT_EQ(full.card.volumeUUID, std::nullopt);
    ASSERT_TRUE(full.reader);
    EXPECT_EQ(full.reader->productName, "SD Reader");
    EXPECT_EQ(full.reader->hubDepth, 0);
    EXPECT_EQ(full.filesystem, "exfat");
    EXPECT_EQ(full.verdict, "mostLikelyGenuine");
    EXPECT_EQ(full.evidence.size(), 2u);
    EXPECT_EQ(full.coverageFraction, 1.0);
    EXPECT_TRUE(full.reachedTop);
    EXPECT_EQ(full.boundaryBytes, std::nullopt);
    EXPECT_EQ(full.realStorageBytes, std::nullopt);
    EXPECT_EQ(full.accounting.dataOK, 63900000000);
    EXPECT_EQ(full.map.runs, (std::vector<CardCheck::BlockMap::Run>{{CardCheck::BlockState::ok, 7617}}));
    EXPECT_EQ(full.averageWriteMBps, 42.25);
    EXPECT_EQ(full.averageReadMBps, 91.5);
    ASSERT_EQ(full.writeCurve.size(), 2u);
    EXPECT_EQ(full.writeCurve[1], (CardCheck::CurvePoint{8388608, 44000000.5}));
    EXPECT_EQ(full.appVersion, "2.4.1");

    // Null optionals read as absent, unknown members are ignored, a whole-number double is an integer.
    const CardCheckRecord& fake = file->records[1];
    EXPECT_EQ(fake.reader, std::nullopt);
    EXPECT_EQ(fake.filesystem, std::nullopt);
    EXPECT_EQ(fake.averageReadMBps, std::nullopt);
    EXPECT_EQ(fake.averageWriteMBps, std::nullopt);
    EXPECT_EQ(fake.card.volumeUUID, "5E3A-1F20");
    EXPECT_EQ(fake.durationMs, 725000);
    EXPECT_EQ(fake.realStorageBytes, 31000000000);
    EXPECT_EQ(fake.accounting.overwritten, 33000000000);
    EXPECT_EQ(fake.map.runs.size(), 2u);
    EXPECT_TRUE(fake.writeCurve.empty());
    EXPECT_TRUE(fake.stoppedEarly);
}

// Every required member, taken away or set to null, makes the whole document unreadable: no
// record is half-read and no other record survives it.
TEST(CardCheckHistoryTests, ARecordWithoutARequiredMemberSpoilsTheFile) {
    const auto valid = nlohmann::json::parse(fixture("two-records.json"));
    const char* required[] = {"id", "date", "card", "cardName", "mode", "verdict", "signature", "qualifier",
                              "coverageLine", "evidence", "claimedTotalBytes", "freeBytesAtStart", "usedBytes",
                              "testSpaceBytes", "reserveBytes", "blockSize", "coverageFraction", "reachedTop",
                              "cancelled", "stoppedEarly", "accounting", "map", "durationMs", "writeMs", "readMs",
                              "bytesWritten", "bytesReadBack", "nonceHex", "seedHex", "writeCurve", "appVersion"};
    static_assert(std::size(required) == 31);
    for (const char* key : required) {
        auto missing = valid;
        missing["records"][1].erase(key);
        EXPECT_FALSE(CardCheckHistory::decode(missing.dump())) << key << " missing";
        auto null = valid;
        null["records"][1][key] = nullptr;
        EXPECT_FALSE(CardCheckHistory::decode(null.dump())) << key << " null";
    }
    for (const char* key : {"version", "records"}) {
        auto missing = valid;
        missing.erase(key);
        EXPECT_FALSE(CardCheckHistory::decode(missing.dump())) << key;
    }
}

TEST(CardCheckHistoryTests, WrongTypesSpoilTheFile) {
    const auto valid = nlohmann::json::parse(fixture("two-records.json"));
    const struct {
        const char* pointer;
        nlohmann::json value;
    } cases[] = {
        {"/records/0/claimedTotalBytes", "64000000000"},
        {"/records/0/durationMs", 12.5},
        {"/records/0/blockSize", 1e19},
        {"/records/0/reachedTop", 1},
        {"/records/0/evidence", nlohmann::json::array({"fine", 3})},
        {"/records/0/reader", "SD Reader"},
        {"/records/0/reader/usbVendorID", "1256"},
        {"/records/0/filesystem", 3},
        {"/records/0/boundaryBytes", "0"},
        {"/records/0/averageWriteMBps", "42"},
        {"/records/0/card/diskSizeBytes", nullptr},
        {"/records/0/accounting/notReached", nullptr},
        {"/records/0/writeCurve/1/bytesPerSecond", "fast"},
        {"/records/0/writeCurve/1", nlohmann::json::array({8388608, 44000000.5})},
        {"/records/0/map", "9*1"},
        {"/records/0/map", 7617},
        {"/records/0/date", "2025-03-07T18:04:05Z"},
        {"/records", nlohmann::json::object()},
        {"/version", "1"},
    };
    for (const auto& c : cases) {
        auto bad = valid;
        bad[nlohmann::json::json_pointer(c.pointer)] = c.value;
        EXPECT_FALSE(CardCheckHistory::decode(bad.dump())) << c.pointer << " = " << c.value.dump();
    }
    EXPECT_FALSE(CardCheckHistory::decode("[]"));
    EXPECT_FALSE(CardCheckHistory::decode("null"));
}

// The date of a run cannot be a number no clock reaches.
TEST(CardCheckHistoryTests, RefusesADateBeyondDoubles) {
    std::string text = fixture("two-records.json");
    text.replace(text.find("1741374245"), 10, "1e999");
    EXPECT_FALSE(CardCheckHistory::decode(text));
}

TEST(CardCheckHistoryTests, MalformedFilesLoadAsAnEmptyHistory) {
    for (const char* name : {"truncated.json", "nested-too-deep.json", "map-count-overflow.json"}) {
        EXPECT_FALSE(CardCheckHistory::decode(fixture(name))) << name;
        EXPECT_EQ(CardCheckHistory::load(data / name), CardCheckHistoryFile{}) << name;
    }
    test::TempDir dir;
    EXPECT_EQ(CardCheckHistory::load(dir / "missing.json"), CardCheckHistoryFile{});
    EXPECT_EQ(CardCheckHistory::load(dir.path()), CardCheckHistoryFile{});
    EXPECT_EQ(CardCheckHistory::load(dir.write("empty.json", "")), CardCheckHistoryFile{});
    EXPECT_EQ(CardCheckHistory::load(dir.write("binary.json", std::string("\xff\xfe{\0}", 5))), CardCheckHistoryFile{});
}

TEST(CardCheckHistoryTests, LoadsFromTheApplicationFolder) {
    test::TempDir dir;
    const auto path = CardCheckHistory::defaultPath(dir.path());
    EXPECT_EQ(path, dir / "card-check-history.json");
    std::filesystem::copy_file(data / "two-records.json", path);
    const auto file = CardCheckHistory::load(path);
    EXPECT_EQ(file.version, 7);
    EXPECT_EQ(file.records.size(), 2u);
}

TEST(CardCheckHistoryTests, RefusesAFileLargerThanTheBound) {
    std::string text = fixture("two-records.json");
    const std::string padding(CardCheckHistory::maxFileBytes - text.size() + 1, ' ');
    EXPECT_FALSE(CardCheckHistory::decode(text + padding));
    EXPECT_TRUE(CardCheckHistory::decode(text + padding.substr(1)));
}

}  // namespace
}  // namespace marlox
