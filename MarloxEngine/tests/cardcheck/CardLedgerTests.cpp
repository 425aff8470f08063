#include "cardcheck/CardLedger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "RunTool.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "base/FileIO.h"

namespace marlox {
namespace {

using Source = RateSample::Source;

SafeErase::CardIdentity card(std::optional<std::string> uuid, std::optional<std::string> serial,
                             std::optional<std::string> media = "M", std::optional<std::string> volume = "V") {
    SafeErase::CardIdentity id;
    id.volumeUUID = std::move(uuid);
    id.volumeName = std::move(volume);
    id.mediaName = std::move(media);
    id.mediaSerial = std::move(serial);
    id.diskSizeBytes = 64000000000;
    id.wholeDiskNode = "/dev/sdb";
    return id;
}

Moment at(double seconds) { return momentFromEpoch(seconds); }

// A program by its full path, as posix_spawn needs it.
std::string program(const std::string& name) {
    const auto found = test::findTool(name);
    return found ? found->string() : name;
}

TEST(CardLedgerTests, Keys) {
    const struct {
        SafeErase::CardIdentity identity;
        const char* key;
    } cases[] = {
        {card(" 5E3A-1F20", "X"), "uuid: 5E3A-1F20"},
        {card("", std::nullopt), "card:64000000000|M|V"},
        {card(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "card:64000000000||"},
        {card(std::nullopt, " \n\t"), "card:64000000000|M|V"},
        {card(std::nullopt, "  0xA1B2\n"), "card:64000000000|M|V|0xa1b2"},
        {card(std::nullopt, "ÄB"), "card:64000000000|M|V|äb"},
    };
    for (const auto& c : cases) EXPECT_EQ(CardLedger::key(c.identity), c.key);
}

TEST(CardLedgerTests, SameCardAndSerialConflicts) {
    const struct {
        SafeErase::CardIdentity a, b;
        bool conflict, same;
    } cases[] = {
        {card(" ab-12 ", std::nullopt), card("AB-12\n", std::nullopt), false, true},
        {card("AB-12", "s1"), card("ab-12", "S2"), true, false},
        {card("AB-12", "s1"), card("ab-12", " S1 "), false, true},
        {card("AB-12", "s1"), card("ab-12", std::nullopt), false, true},
        {card(std::nullopt, "s1"), card(std::nullopt, "s1"), false, false},
        {card(" ", std::nullopt), card(" ", std::nullopt), false, false},
        // The same UUID composed and decomposed.
        {card("Caf\u00e9", std::nullopt), card("CAFE\u0301", std::nullopt), false, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(CardLedger::serialsConflict(cases[i].a, cases[i].b), cases[i].conflict) << i;
        EXPECT_EQ(CardLedger::describesSameCard(cases[i].a, cases[i].b), cases[i].same) << i;
    }
}

std::string utf8(const std::string& codePoints) {
    std::string out;
    std::istringstream in(codePoints);
    std::string hex;
    while (in >> hex) {
        const auto cp = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Unicode's own conformance table: in every line the source, NFC and NFD columns are canonically
// equivalent, so as serials and UUIDs they name one card.
TEST(CardLedgerTests, CanonicallyEquivalentNamesAreOneCardPerUnicodesTable) {
    // Debian ships the table compressed.
    const std::filesystem::path packed = "/usr/share/unicode/NormalizationTest.txt.bz2";
    std::istringstream table;
    if (const auto bzip2 = test::findTool("bzip2"); bzip2 && std::filesystem::exists(packed))
        table.str(test::runTool({bzip2->string(), "-dc", packed.string()}, "/").output);
    else if (std::filesystem::exists(packed.parent_path() / "NormalizationTest.txt"))
        table.str(test::readFile(packed.parent_path() / "NormalizationTest.txt"));
    if (table.str().empty()) GTEST_SKIP() << "NormalizationTest.txt is not installed (packages unicode-data, bzip2)";
    std::string line;
    int lines = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; columns.size() < 3 && std::getline(fields, field, ';');) columns.push_back(utf8(field));
        ASSERT_EQ(columns.size(), 3u) << line;
        ++lines;
        for (const auto& other : {columns[1], columns[2]}) {
            const auto a = card("u" + columns[0], "s" + columns[0]), b = card("u" + other, "s" + other);
            ASSERT_FALSE(CardLedger::serialsConflict(a, b)) << line;
            ASSERT_TRUE(CardLedger::describesSameCard(a, b)) << line;
            ASSERT_EQ(CardLedger::key(card(std::nullopt, "s" + columns[0])), CardLedger::key(card(std::nullopt, "s" + other)))
                << line;
        }
    }
    EXPECT_GT(lines, 10000);
}

TEST(CardLedgerTests, Identities) {
    Volume v{.name = "A001", .path = "/media/u/A001", .totalBytes = -5, .freeBytes = 0, .usedBytes = 0,
             .kind = VolumeKind::sdcard, .isRemovable = true, .isEjectable = true, .volumeUUID = "  ",
             .mediaName = " SD Card Reader ", .bsdName = "sdb1"};
    const auto fromVolume = CardLedger::identity(v, std::string("\t"));
    EXPECT_EQ(fromVolume.volumeUUID, std::nullopt);
    EXPECT_EQ(fromVolume.volumeName, "A001");
    EXPECT_EQ(fromVolume.mediaName, " SD Card Reader ");  // stored texts are never rewritten
    EXPECT_EQ(fromVolume.mediaSerial, std::nullopt);
    EXPECT_EQ(fromVolume.diskSizeBytes, 0);
    EXPECT_EQ(fromVolume.wholeDiskNode, std::nullopt);

    auto erased = card("U", "S");
    erased.diskSizeBytes = -1;
    const struct {
        std::optional<std::int64_t> capacity;
        std::int64_t size;
    } cases[] = {{std::nullopt, 0}, {0, 0}, {-3, 0}, {7, 7}};
    for (const auto& c : cases) {
        const auto id = CardLedger::identity(erased, c.capacity);
        EXPECT_EQ(id.diskSizeBytes, c.size);
        EXPECT_EQ(id.mediaSerial, std::nullopt);
        EXPECT_EQ(id.wholeDiskNode, std::nullopt);
        EXPECT_EQ(id.volumeUUID, "U");
    }
    EXPECT_EQ(RateSample::fromBytesPerSecond(at(1), 250'000'000.0, 0.0, Source::speedTest),
              (RateSample{at(1), 250.0, std::nullopt, Source::speedTest}));
    EXPECT_TRUE(RateSample::fromBytesPerSecond(at(1), -1.0, std::numeric_limits<double>::quiet_NaN(), Source::cardCheck)
                    .isEmpty());
}

TEST(CardLedgerTests, RecordingEvents) {
    CardLedgerFile ledger;
    const auto noUUID = CardLedger::identity(std::nullopt, "A001", "SD", 64'000'000'000, std::nullopt);
    ledger = CardLedger::recordingZidodev(ledger, noUUID, at(100));
    // The same card later seen with a UUID is a second record; neither event finds the other.
    auto withUUID = noUUID;
    withUUID.volumeUUID = "5E3A-1F20";
    ledger = CardLedger::recordingZidodev(ledger, withUUID, at(200));
    ASSERT_EQ(ledger.cards.size(), 2u);
    EXPECT_EQ(ledger.cards[0].key, "card:64000000000|SD|A001");
    EXPECT_EQ(ledger.cards[1].key, "uuid:5E3A-1F20");
    EXPECT_EQ(CardLedger::migrated(ledger).cards.size(), 2u);

    // A renamed card with a UUID is found again and its name follows; an earlier event keeps lastSeen.
    auto renamed = withUUID;
    renamed.volumeName = "B002";
    renamed.volumeUUID = "5e3a-1f20 ";
    renamed.diskSizeBytes = 0;
    ledger = CardLedger::recordingErase(ledger, renamed, std::nullopt, at(150));
    ASSERT_EQ(ledger.cards.size(), 2u);
    const CardRecord& r = ledger.cards[1];
    EXPECT_EQ(r.key, "uuid:5e3a-1f20 ");
    EXPECT_EQ(r.identity.volumeName, "B002");
    EXPECT_EQ(r.identity.diskSizeBytes, 64'000'000'000);
    EXPECT_EQ(r.lastSeen, at(200));
    EXPECT_EQ(r.firstSeen, at(200));
    EXPECT_EQ(r.eraseCount, 1);
    ASSERT_TRUE(r.eraseSamples);
    EXPECT_EQ(r.eraseSamples->front(), (EraseSample{at(150), false, std::nullopt}));
    // Without a UUID a new volume name is a new card.
    auto otherName = noUUID;
    otherName.volumeName = "A002";
    EXPECT_EQ(CardLedger::recordingZidodev(ledger, otherName, at(300)).cards.size(), 3u);
    // An empty speed test still makes the card's record.
    const auto speed = CardLedger::recordingSpeedTest({}, noUUID, RateSample{at(5), {}, {}, Source::speedTest}, at(5));
    ASSERT_EQ(speed.cards.size(), 1u);
    EXPECT_TRUE(speed.cards[0].rateSamples.empty());
    EXPECT_EQ(speed.cards[0].zidodevCount, 0);
    EXPECT_FALSE(speed.cards[0].eraseSamples);
}

TEST(CardLedgerTests, SamplesAreCappedExceptErases) {
    CardLedgerFile ledger;
    const auto id = card("U", std::nullopt);
    for (int i = 0; i < 51; ++i) {
        const CheckSample check{at(i), "mostLikelyGenuine", i, i};
        ledger = CardLedger::recordingCheck(ledger, id, check, RateSample{at(i), 10.0 + i, {}, Source::cardCheck}, at(i));
        ledger = CardLedger::recordingErase(ledger, id, at(i), at(i));
    }
    // A cancelled run's sample without rates adds no rate sample.
    ledger = CardLedger::recordingCheck(ledger, id, {at(60), "couldNotDetermine", 0, 0}, RateSample{}, at(60));
    const CardRecord& r = ledger.cards.at(0);
    ASSERT_EQ(r.checkSamples.size(), 50u);
    EXPECT_EQ(r.checkSamples.front().blocksVerified, 2);
    ASSERT_EQ(r.rateSamples.size(), 50u);
    EXPECT_EQ(r.rateSamples.front().writeMBps, 11.0);
    EXPECT_EQ(r.erases().size(), 51u);
    EXPECT_EQ(r.eraseCount, 51);
}

TEST(CardLedgerTests, MigrationRekeysAndMerges) {
    CardRecord first;
    first.key = "stale";
    first.identity = card("AB", "s");
    first.firstSeen = at(10);
    first.lastSeen = at(20);
    first.zidodevCount = 2;
    first.checkSamples = {{at(15), "mostLikelyGenuine", 1, 1}};
    CardRecord other;
    other.key = "x";
    other.identity = card(std::nullopt, std::nullopt);
    CardRecord second = first;
    second.identity = card(" ab ", std::nullopt);
    second.identity.volumeName = std::nullopt;
    second.firstSeen = at(5);
    second.lastSeen = at(30);
    second.zidodevCount = std::numeric_limits<std::int64_t>::max();
    second.checkSamples = {{at(12), "mostLikelyCounterfeit", 2, 2}};
    second.eraseSamples = std::vector<EraseSample>{{at(1), true, at(1)}};

    const auto out = CardLedger::migrated({1, {first, other, second}});
    EXPECT_EQ(out.version, 3);
    ASSERT_EQ(out.cards.size(), 2u);
    const CardRecord& m = out.cards[0];
    EXPECT_EQ(m.key, "uuid: ab ");
    EXPECT_EQ(m.identity.volumeName, "V");
    EXPECT_EQ(m.identity.mediaSerial, "s");
    EXPECT_EQ(m.firstSeen, at(5));
    EXPECT_EQ(m.lastSeen, at(30));
    EXPECT_EQ(m.zidodevCount, std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(m.checkSamples.size(), 2u);
    EXPECT_EQ(m.checkSamples[0].verdict, "mostLikelyCounterfeit");
    EXPECT_EQ(m.erases().size(), 1u);
    EXPECT_EQ(out.cards[1].key, "card:64000000000|M|V");

    const CardLedgerFile found = out;
    EXPECT_EQ(found.record(card("AB", std::nullopt)), &found.cards[0]);
    EXPECT_EQ(found.record(card("AB", "other serial")), nullptr);
    EXPECT_EQ(found.record(std::string_view("card:64000000000|M|V")), &found.cards[1]);
}

TEST(CardLedgerTests, Sentences) {
    test::ScopedTimeZone utc("UTC");
    const double day = 86400;
    CardRecord r;
    r.firstSeen = at(1'741'046'400);  // 4 Mar 2025
    r.zidodevCount = 1;
    EXPECT_EQ(CardLedger::sentences(r),
              std::vector<std::string>{"1 offloads and 0 erases recorded since 4 Mar 2025."});

    r.checkSamples = {{at(1'741'046'400 + day), "mostLikelyGenuine", 1, 1}};
    r.eraseCount = 3;
    r.eraseSamples = std::vector<EraseSample>{{at(1'741'046'400), true, at(1'741'046'400)},
                                              {at(1'741'046'400 + 2 * day), true, std::nullopt}};
    const auto s = CardLedger::sentences(r);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1], "1 Card Check runs recorded, the most recent on 5 Mar 2025.");
    EXPECT_EQ(s[2], "Ownership or authority to erase confirmed for 2 erases, the most recent on 6 Mar 2025.");
    r.eraseSamples->push_back({at(0), false, std::nullopt});
    EXPECT_EQ(CardLedger::sentences(r)[2], "Ownership or authority to erase confirmed for 2 of 3 recorded erases.");

    const auto rates = [](std::vector<std::pair<double, Source>> samples) {
        CardRecord rec;
        for (const auto& [mbps, source] : samples) rec.rateSamples.push_back({at(0), mbps, {}, source});
        return rec;
    };
    const Source cc = Source::cardCheck, st = Source::speedTest;
    const struct {
        CardRecord record;
        std::optional<std::string> sentence;
    } trends[] = {
        {rates({{100, cc}, {90, cc}}), std::nullopt},
        {rates({{100, cc}, {100, cc}, {100, cc}, {80, cc}, {80, cc}, {80, cc}}),
         "Write rate across 6 measurements: 100.0 MB/s early, 80.0 MB/s recently, down 20%."},
        {rates({{100, cc}, {0, cc}, {50, cc}, {99.6, cc}}), "Write rate across 3 measurements: 100.0 MB/s early, 99.6 MB/s recently, unchanged."},
        {rates({{100, cc}, {50, cc}, {99.5, cc}}), "Write rate across 3 measurements: 100.0 MB/s early, 99.5 MB/s recently, down 1%."},
        {rates({{100, cc}, {50, cc}, {100.6, cc}}), "Write rate across 3 measurements: 100.0 MB/s early, 100.6 MB/s recently, up 1%."},
        // The kind measured last decides; Card Check runs are left out however many.
        {rates({{10, cc}, {10, cc}, {10, cc}, {10, cc}, {50, st}, {60, st}, {70, st}}),
         "Write rate across 3 measurements: 50.0 MB/s early, 70.0 MB/s recently, up 40%."},
    };
    for (const auto& t : trends) {
        auto rec = t.record;
        const auto out = CardLedger::sentences(rec);
        EXPECT_EQ(out.size() == 2 ? std::optional<std::string>(out[1]) : std::nullopt, t.sentence);
    }
    // A last speed-test sample with only a read rate does not decide the source.
    auto readOnly = rates({{10, cc}, {20, cc}, {30, cc}});
    readOnly.rateSamples.push_back({at(0), std::nullopt, 400.0, st});
    EXPECT_EQ(CardLedger::writeTrend(readOnly), (CardLedger::RateTrend{10, 30, 200, 3}));
}

TEST(CardLedgerTests, FileIsPrivateSortedAndReadsBackInJqAndPython) {
    test::TempDir home;
    const auto path = home / "data/marlox-zidodev/card-ledger.json";
    const auto id = card("5E3A", "s/1");
    EXPECT_EQ(CardLedger::mutate(path, [&](CardLedgerFile l) { return CardLedger::recordingZidodev(l, id, at(1.5)); }),
              std::nullopt);
    EXPECT_EQ(CardLedger::mutate(path, [&](CardLedgerFile l) {
                  l = CardLedger::recordingErase(l, id, at(2.25), at(3));
                  return CardLedger::recordingCheck(l, id, {at(4), "mostLikelyGenuine", 3, 24},
                                                   RateSample{at(4), 90.5, std::nullopt, Source::cardCheck}, at(4));
              }),
              std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto back = CardLedger::load(path);
    ASSERT_EQ(back.cards.size(), 1u);
    EXPECT_EQ(back.cards[0].firstSeen, at(1.5));
    EXPECT_EQ(back.cards[0].erases().at(0).ownershipConfirmedAt, at(2.25));
    EXPECT_EQ(back.cards[0].rateSamples.at(0).readMBps, std::nullopt);
    EXPECT_EQ(CardLedger::decode(test::readFile(path)), back);

    const std::string text = test::readFile(path);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(text.find("readMBps"), std::string::npos);
    if (const auto jq = test::findTool("jq")) {
        // Sorting changes nothing: every object's keys are already in byte order.
        const auto sorted = test::runTool({jq->string(), "-S", "-c", ".", path.string()}, home.path());
        const auto asIs = test::runTool({jq->string(), "-c", ".", path.string()}, home.path());
        ASSERT_EQ(sorted.exitCode, 0) << sorted.errors;
        EXPECT_EQ(sorted.output, asIs.output);
        const auto first = test::runTool({jq->string(), "-r", ".cards[0] | keys_unsorted | join(\",\")", path.string()},
                                         home.path());
        EXPECT_EQ(first.output,
                  "checkSamples,eraseCount,eraseSamples,firstSeen,identity,key,lastSeen,rateSamples,zidodevCount\n");
        const auto date = test::runTool({jq->string(), ".cards[0].eraseSamples[0].ownershipConfirmedAt", path.string()},
                                        home.path());
        EXPECT_EQ(date.output, "2.25\n");
    }
    if (const auto python = test::findTool("python3")) {
        const auto run = test::runTool(
            {python->string(), "-c",
             "import json,sys; d=json.load(open(sys.argv[1])); c=d['cards'][0]; "
             "print(d['version'], c['key'], c['zidodevCount'], c['eraseCount'], c['identity']['mediaSerial'], "
             "c['rateSamples'][0]['writeMBps'], c['checkSamples'][0]['date'])",
             path.string()},
            home.path());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, "3 uuid:5E3A 1 1 s/1 90.5 4\n");
    }
}

TEST(CardLedgerTests, UnreadableFilesAreKeptAside) {
    test::TempDir home;
    const auto id = card("U", std::nullopt);
    const auto offload = [&](CardLedgerFile l) { return CardLedger::recordingZidodev(l, id, at(9)); };
    const auto bad = R"({"version":3,"cards":[{"key":"k","identity":{"diskSizeBytes":1},"firstSeen":1,"lastSeen":1,
        "zidodevCount":0,"eraseCount":0,"checkSamples":[],"rateSamples":[{"date":1,"source":"benchmark"}]}]})";
    const auto path = home.write("card-ledger.json", bad);
    EXPECT_TRUE(CardLedger::load(path).cards.empty());
    EXPECT_EQ(test::readFile(path), bad);  // load keeps nothing aside

    const Moment found = at(1'740'824'100);  // 2025-03-01 10:15:00 UTC
    auto notice = CardLedger::mutate(path, offload, found);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("card-ledger.json.unreadable-20250301T101500Z"), std::string::npos);
    EXPECT_EQ(home.read("card-ledger.json.unreadable-20250301T101500Z"), bad);
    EXPECT_EQ(CardLedger::load(path).cards.at(0).zidodevCount, 1);

    home.write("card-ledger.json", "{");
    notice = CardLedger::mutate(path, offload, found);
    ASSERT_TRUE(notice);
    EXPECT_EQ(home.read("card-ledger.json.unreadable-20250301T101500Z-2"), "{");

    // A foreign version that reads is accepted and written back as version 3.
    home.write("card-ledger.json", R"({"version":1,"cards":[],"extra":true})");
    EXPECT_EQ(CardLedger::mutate(path, offload), std::nullopt);
    EXPECT_EQ(CardLedger::decode(test::readFile(path))->version, 3);
}

// Root remounts a private tmpfs read-only so the unreadable file cannot be moved aside.
TEST(CardLedgerTests, AnUnreadableFileThatCannotMoveDropsTheEvent) {
    if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
    test::TempDir home;
    const auto mount = home / "ro";
    std::filesystem::create_directory(mount);
    if (test::runTool({program("mount"), "-t", "tmpfs", "tmpfs", mount.string()}, "/").exitCode != 0)
        GTEST_SKIP() << "tmpfs could not be mounted";
    const auto path = mount / "card-ledger.json";
    { std::ofstream(path) << "not json"; }
    const bool readOnly = test::runTool({program("mount"), "-o", "remount,ro", mount.string()}, "/").exitCode == 0;
    std::optional<std::string> notice;
    if (readOnly)
        notice = CardLedger::mutate(path, [](CardLedgerFile l) {
            return CardLedger::recordingZidodev(l, card("U", std::nullopt), at(1));
        });
    const std::string left = test::readFile(path);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(mount)) names.push_back(e.path().filename().string());
    test::runTool({program("umount"), mount.string()}, "/");
    if (!readOnly) GTEST_SKIP() << "the tmpfs could not be made read-only";
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("could not be read or moved aside"), std::string::npos);
    EXPECT_EQ(left, "not json");
    EXPECT_EQ(names, std::vector<std::string>{"card-ledger.json"});
}

// Two processes, each its own lock of the process, meet only at the file's flock.
TEST(CardLedgerTests, TwoProcessesChangingTheLedgerLoseNothing) {
    test::TempDir home;
    const auto path = home / "card-ledger.json";
    constexpr int rounds = 60;
    const auto work = [&](const char* uuid) {
        for (int i = 0; i < rounds; ++i) {
            CardLedger::mutate(path, [&](CardLedgerFile l) {
                l = CardLedger::recordingZidodev(l, card("SHARED", std::nullopt), at(i));
                return CardLedger::recordingZidodev(l, card(uuid, std::nullopt), at(i));
            });
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work("CHILD");
        ::_exit(0);
    }
    work("PARENT");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto ledger = CardLedger::load(path);
    ASSERT_EQ(ledger.cards.size(), 3u);
    for (const char* uuid : {"SHARED", "CHILD", "PARENT"}) {
        const CardRecord* r = ledger.record(card(uuid, std::nullopt));
        ASSERT_NE(r, nullptr) << uuid;
        EXPECT_EQ(r->zidodevCount, std::string(uuid) == "SHARED" ? 2 * rounds : rounds) << uuid;
    }
}

}  // namespace
}  // namespace marlox
