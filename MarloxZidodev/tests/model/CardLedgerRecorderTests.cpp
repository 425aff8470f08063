// The one recorder of the card ledger and the Card Check history: an offload, a Card Check and
// an erase of one card end in one record with its sentences; a Card Check's history entry lands
// before its ledger entry; demo mode writes nothing.
#include "model/CardLedgerRecorder.h"

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"
#include "cardcheck/CardCheckHistory.h"

namespace marlox::zidodev {
namespace {

using test::testVolume;
using test::waitUntil;

CardLedgerRecorder::Options in(const test::TempDir& dir, bool demo = false) {
    CardLedgerRecorder::Options options;
    options.demo = demo;
    options.folder = [&dir] { return dir / "data"; };
    options.mediaSerial = [](const std::string& bsd) -> std::optional<std::string> {
        return bsd == "mmcblk0p1" ? std::optional<std::string>("0x1234ABCD") : std::nullopt;
    };
    return options;
}

CardCheckRecord checkRecord(const Volume& card) {
    CardCheckRecord r;
    r.id = "00000000000000aa";
    r.date = std::chrono::system_clock::now();
    r.card = CardLedger::identity(card, std::nullopt);
    r.cardName = card.name;
    r.verdict = "mostLikelyGenuine";
    return r;
}

TEST(CardLedgerRecorderTests, OneCardsEventsMakeOneRecord) {
    test::ScopedTimeZone utc("UTC");
    test::TempDir dir;
    CardLedgerRecorder recorder(in(dir));
    Volume card = testVolume("A001", "/media/u/A001");
    card.bsdName = "mmcblk0p1";
    const Moment end = std::chrono::system_clock::now();

    recorder.recordOffload(card);
    bool historyFirst = false;
    recorder.appendHistory(checkRecord(card));
    recorder.record(card, [&](CardLedgerFile ledger, const SafeErase::CardIdentity& identity) {
        historyFirst = CardCheckHistory::load(recorder.historyPath()).records.size() == 1;
        EXPECT_EQ(identity.mediaSerial, "0x1234ABCD");
        return CardLedger::recordingCheck(std::move(ledger), identity, {end, "mostLikelyGenuine", 10, 80'000'000},
                                          RateSample::fromBytesPerSecond(end, 90e6, 95e6, RateSample::Source::cardCheck),
                                          end);
    });
    // The erase comes from Safe Erase's own identity: no serial, a device node, the size given.
    SafeErase::CardIdentity erased{"UUID-A001", "A001", std::nullopt, std::string("reader serial"), 0, "/dev/mmcblk0"};
    recorder.recordErase(erased, 64'000'000'000, end);
    recorder.recordSpeedTest(erased, RateSample::fromBytesPerSecond(end, std::nullopt, std::nullopt, RateSample::Source::speedTest));
    recorder.drain();

    EXPECT_TRUE(historyFirst);
    const auto ledger = CardLedger::load(recorder.ledgerPath());
    ASSERT_EQ(ledger.cards.size(), 1u);
    const CardRecord& r = ledger.cards[0];
    EXPECT_EQ(r.key, "uuid:UUID-A001");
    EXPECT_EQ(r.zidodevCount, 1);
    EXPECT_EQ(r.eraseCount, 1);
    EXPECT_EQ(r.identity.mediaSerial, "0x1234ABCD");
    EXPECT_EQ(r.identity.wholeDiskNode, std::nullopt);
    ASSERT_EQ(r.rateSamples.size(), 1u);
    EXPECT_EQ(r.rateSamples[0].writeMBps, 90.0);
    const auto sentences = CardLedger::sentences(r);
    ASSERT_EQ(sentences.size(), 3u);
    EXPECT_EQ(sentences[0].rfind("1 offloads and 1 erases recorded since ", 0), 0u) << sentences[0];
    EXPECT_EQ(sentences[2].rfind("Ownership or authority to erase confirmed for 1 erases", 0), 0u) << sentences[2];
}

TEST(CardLedgerRecorderTests, AVolumeWithoutADeviceNameHasNoSerial) {
    test::TempDir dir;
    CardLedgerRecorder recorder(in(dir));
    Volume card = testVolume("A001", "/media/u/A001");
    card.volumeUUID.reset();
    recorder.recordOffload(card);
    recorder.drain();
    const auto ledger = CardLedger::load(recorder.ledgerPath());
    ASSERT_EQ(ledger.cards.size(), 1u);
    EXPECT_EQ(ledger.cards[0].key, "card:64000000000||A001");
}

TEST(CardLedgerRecorderTests, DemoModeWritesNothing) {
    test::TempDir dir;
    CardLedgerRecorder recorder(in(dir, /*demo=*/true));
    const Volume card = testVolume("A001", "/media/u/A001");
    recorder.recordOffload(card);
    recorder.appendHistory(checkRecord(card));
    recorder.recordErase({}, 1, std::nullopt);
    recorder.drain();
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(CardLedgerRecorderTests, AnUnreadableLedgerIsKeptAsideSilently) {
    test::TempDir dir;
    CardLedgerRecorder recorder(in(dir));
    dir.write("data/card-ledger.json", "{\"version\": 3}");
    recorder.recordOffload(testVolume("A001", "/media/u/A001"));
    recorder.drain();
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "data"))
        if (e.path().filename().string().starts_with("card-ledger.json.unreadable-")) {
            ++aside;
            EXPECT_EQ(test::readFile(e.path()), "{\"version\": 3}");
        }
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(CardLedger::load(recorder.ledgerPath()).cards.size(), 1u);
}

}  // namespace
}  // namespace marlox::zidodev
