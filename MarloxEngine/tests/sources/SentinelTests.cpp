#include "sources/Sentinel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

using marlox::SentinelFile;
namespace Sentinel = marlox::Sentinel;

namespace {
std::string fixture(const char* name) {
    return marlox::test::readFile(std::filesystem::path(MARLOX_TEST_DATA) / "cardrecords" / name);
}
}  // namespace

TEST(Sentinel, DecodesFixturesOrRefusesThem) {
    struct Case {
        const char* file;
        bool readable;
    };
    const Case cases[] = {
        {"card-valid.json", true},
        {"card-ingest-without-files.json", false},
        {"card-entry-bad-size.json", false},
        {"card-identity-without-size.json", false},
        {"card-binary.json", false},
        {"folder-not-json.json", false},
        {"folder-array.json", false},
    };
    for (const Case& c : cases) {
        const auto bytes = fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const auto decoded = Sentinel::decode(bytes);
        EXPECT_EQ(std::holds_alternative<SentinelFile>(decoded), c.readable) << c.file;
        if (const auto* bad = std::get_if<marlox::ReadFailure>(&decoded)) {
            EXPECT_FALSE(bad->reason.english().empty()) << c.file;
        }
    }
}

TEST(Sentinel, ReadsKeysInAnyOrderAndWritesThemInFieldOrder) {
    const auto decoded = Sentinel::decode(fixture("card-valid.json"));
    ASSERT_TRUE(std::holds_alternative<SentinelFile>(decoded));
    const auto& file = std::get<SentinelFile>(decoded);
    ASSERT_EQ(file.ingests.size(), 2u);
    EXPECT_EQ(file.ingests[0].files[0].m, 1700000000000);
    EXPECT_FALSE(file.ingests[0].card);
    EXPECT_EQ(file.ingests[1].files_count, 3);  // a whole-number double reads as an integer
    ASSERT_TRUE(file.ingests[1].card);
    EXPECT_EQ(file.ingests[1].card->volumeUUID, "5E1F-0A2B");

    const std::string text = Sentinel::encode(file);
    EXPECT_LT(text.find("\"marlox_zidodev_version\""), text.find("\"ingests\""));
    EXPECT_LT(text.find("\"date\""), text.find("\"destination\""));
    EXPECT_NE(text.find("\\/srv\\/footage\\/Day1"), std::string::npos);
    EXPECT_EQ(text.find("\"card\" : null"), std::string::npos);
    EXPECT_EQ(std::get<SentinelFile>(Sentinel::decode(text)), file);
}

TEST(Sentinel, LoadTellsMissingFromDamaged) {
    marlox::test::TempDir dir;
    EXPECT_FALSE(Sentinel::load(dir.path()));
    EXPECT_FALSE(Sentinel::load(dir / "no-such-card"));

    dir.write(".marlox-zidodev.json", "{");
    auto loaded = Sentinel::load(dir.path());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(*loaded));

    // A folder under the record's name, and a file too large to be a record, are refused unread.
    marlox::test::TempDir other;
    std::filesystem::create_directory(other / ".marlox-zidodev.json");
    ASSERT_TRUE(Sentinel::load(other.path()));
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(*Sentinel::load(other.path())));

    marlox::test::TempDir pipe;
    ASSERT_EQ(::mkfifo((pipe / ".marlox-zidodev.json").c_str(), 0600), 0);
    ASSERT_TRUE(Sentinel::load(pipe.path()));
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(*Sentinel::load(pipe.path())));

    marlox::test::TempDir big;
    const auto file = big.write(".marlox-zidodev.json", "{}");
    std::filesystem::resize_file(file, Sentinel::maxRecordBytes + 1);  // sparse
    ASSERT_TRUE(Sentinel::load(big.path()));
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(*Sentinel::load(big.path())));
}

TEST(Sentinel, DeepNestingIsRefusedWithoutCrashing) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(Sentinel::decode(deep)));
    const std::string open = "{\"ingests\":" + std::string(100000, '[');
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(Sentinel::decode(open)));
}

namespace {
// 2026-12-16 21:15:00 UTC.
const marlox::Moment quarterPastNine = marlox::momentFromEpoch(1797455700.25);
}  // namespace

TEST(Sentinel, AppendCreatesThenGrowsTheRecord) {
    marlox::test::TempDir card;
    marlox::SafeErase::CardIdentity identity;
    identity.volumeUUID = "UUID-1";
    identity.diskSizeBytes = 64'000'000'000;

    auto first = Sentinel::appendIngest(card.path(), "/dest/Day1/A001", {}, identity, 10, 2, 12, quarterPastNine);
    ASSERT_TRUE(std::holds_alternative<SentinelFile>(first));
    auto record = Sentinel::read(card.path());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->marlox_zidodev_version, "9.7.1");
    ASSERT_EQ(record->ingests.size(), 1u);
    EXPECT_EQ(record->ingests[0].date, "2026-12-16T21:15:00Z");
    EXPECT_EQ(record->ingests[0].files_count, 12);  // the total, not the empty list's length
    EXPECT_EQ(record->ingests[0].files_copied, 10);
    EXPECT_EQ(record->ingests[0].card, identity);
    const std::string bytes = marlox::test::readFile(card / ".marlox-zidodev.json");
    EXPECT_NE(bytes.find(R"(\/dest\/Day1\/A001)"), std::string::npos);

    // An older version's record with a key we do not know: the old ingest stays first, the
    // version is ours and the unknown key is dropped. The short form writes no card and no counts.
    card.write(".marlox-zidodev.json",
               R"({"marlox_zidodev_version":"8.0","extra":1,"ingests":[{"date":"2020-01-01T00:00:00Z",)"
               R"("destination":"/old","files_count":1,"files":[],"card":null,"files_copied":null}]})");
    marlox::SentinelFileEntry entry{"CLIPS/A.mov", 10, 1000};
    auto second = Sentinel::appendIngest(card.path(), "/new", {entry, entry}, quarterPastNine);
    ASSERT_TRUE(std::holds_alternative<SentinelFile>(second));
    record = Sentinel::read(card.path());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->marlox_zidodev_version, "9.7.1");
    ASSERT_EQ(record->ingests.size(), 2u);
    EXPECT_EQ(record->ingests[0].destination, "/old");
    EXPECT_EQ(record->ingests[1].files_count, 2);
    const std::string rewritten = marlox::test::readFile(card / ".marlox-zidodev.json");
    for (const char* gone : {"extra", "null", "files_copied", "\"card\""})
        EXPECT_EQ(rewritten.find(gone), std::string::npos) << gone;
}

TEST(Sentinel, AppendLeavesAnUnusableRecordUntouched) {
    const char* damaged[] = {"{", R"({"marlox_zidodev_version":"9"})",
                             R"({"marlox_zidodev_version":"9","ingests":[{"date":"d","destination":"/x","files":[]}]})"};
    for (const char* bytes : damaged) {
        marlox::test::TempDir card;
        card.write(".marlox-zidodev.json", bytes);
        EXPECT_FALSE(Sentinel::read(card.path()));
        auto result = Sentinel::appendIngest(card.path(), "/d", {}, std::nullopt, 1, 0, 1, quarterPastNine);
        EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(result)) << bytes;
        EXPECT_EQ(marlox::test::readFile(card / ".marlox-zidodev.json"), bytes);
    }
    marlox::test::TempDir folderCard;
    std::filesystem::create_directory(folderCard / ".marlox-zidodev.json");
    EXPECT_TRUE(std::holds_alternative<marlox::ReadFailure>(
        Sentinel::appendIngest(folderCard.path(), "/d", {}, std::nullopt, 1, 0, 1, quarterPastNine)));
}

TEST(Sentinel, WriteProbe) {
    marlox::test::TempDir folder;
    EXPECT_TRUE(Sentinel::isWritable(folder.path()));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(Sentinel::isWritable(folder / "missing"));
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(Sentinel::isWritable(folder.path()));
    EXPECT_TRUE(std::holds_alternative<std::error_code>(
        Sentinel::appendIngest(folder.path(), "/d", {}, std::nullopt, 1, 0, 1, quarterPastNine)));
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
}
