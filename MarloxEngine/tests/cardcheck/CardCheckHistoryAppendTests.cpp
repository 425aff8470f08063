#include "cardcheck/CardCheckHistory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "RunTool.h"
#include "TempDir.h"
#include "base/FileIO.h"
#include "cardcheck/CardCheckRecordDocument.h"
#include "cardcheck/CardCheckScratch.h"

namespace marlox {
namespace {

using namespace CardCheck;

Result finished(std::uint64_t nonce) {
    Result r;
    r.blockSize = 1000;
    r.map = BlockMap::joining({{BlockState::ok, 10}});
    r.blocksPlanned = r.blocksVerified = 10;
    r.bytesCovered = r.claimedFreeBytes = 10'000;
    r.claimedTotalBytes = 64'000'000'000;
    r.nonce = r.seed = nonce;
    r.writeRate = 25'000'000;
    r.readRate = std::numeric_limits<double>::infinity();
    r.stop = Stops::CheckBackFailed{5, std::nullopt};
    for (int i = 0; i < 400; ++i) r.writeCurve.push_back({i, 1.0 * i});
    return verdict(r);
}

CardCheckRecord recordOf(std::uint64_t nonce, double date = 1'741'370'645.25) {
    SafeErase::CardIdentity card;
    card.volumeUUID = "UUID-1";
    card.diskSizeBytes = 64'000'000'000;
    return CardCheckHistory::record(finished(nonce), card, "A001", std::nullopt, momentFromEpoch(date), "1.0");
}

TEST(CardCheckHistoryAppendTests, BuildsARecordFromAResult) {
    const CardCheckRecord r = recordOf(31);
    EXPECT_EQ(r.id, "000000000000001f");
    EXPECT_EQ(r.nonceHex, r.id);
    EXPECT_EQ(r.averageWriteMBps, 25.0);
    EXPECT_EQ(r.averageReadMBps, std::nullopt);
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_EQ(r.writeCurve.size(), 120u);
    EXPECT_EQ(r.writeCurve.back().bytes, 399);
    EXPECT_EQ(r.mode, "full");
    const auto json = r.toJson();
    EXPECT_FALSE(json.contains("reader"));
    EXPECT_FALSE(json.contains("averageReadMBps"));
    EXPECT_EQ(CardCheckRecord::fromJson(nlohmann::json::parse(json.dump())), r);
    CardCheckRecord odd = r;
    odd.verdict = "maybe";
    odd.signature = "odd";
    EXPECT_EQ(odd.verdictValue(), std::nullopt);
    EXPECT_EQ(odd.signatureValue(), Signature::none);
}

TEST(CardCheckHistoryAppendTests, AppendsIntoAPrivateFileWithACap) {
    test::TempDir home;
    const auto path = home / "data/marlox-zidodev/card-check-history.json";
    EXPECT_EQ(CardCheckHistory::append(recordOf(1), path), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (const auto python = test::findTool("python3")) {
        const auto run = test::runTool({python->string(), "-m", "json.tool", path.string()}, home.path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
    }
    // A full history, written whole, then one more record and a record again.
    CardCheckHistoryFile full;
    full.version = CardCheckHistory::currentVersion;
    for (std::uint64_t n = 1; n <= 500; ++n) full.records.push_back(recordOf(n));
    ASSERT_FALSE(FileIO::writeAtomically(path, *CardCheckHistory::encode(full), 0600));
    CardCheckHistory::append(recordOf(501), path);
    CardCheckHistory::append(recordOf(300), path);
    const auto file = CardCheckHistory::load(path);
    ASSERT_EQ(file.records.size(), 500u);
    EXPECT_EQ(file.records.front().id, CardCheck::hex(2));
    EXPECT_EQ(file.records.back().id, CardCheck::hex(300));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CardCheckHistoryAppendTests, ConcurrentAppendsLoseNothing) {
    test::TempDir home;
    const auto path = home / "card-check-history.json";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) CardCheckHistory::append(recordOf(static_cast<std::uint64_t>(t * 100 + i + 1)), path);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(CardCheckHistory::load(path).records.size(), 40u);
}

TEST(CardCheckHistoryAppendTests, KeepsAnUnreadableFileAside) {
    test::TempDir home;
    const auto path = home.write("card-check-history.json", "not json");
    home.write("card-check-history.json.unreadable-20250102T030405Z", "taken");
    const auto notice = CardCheckHistory::append(recordOf(1), path, momentFromEpoch(1'735'787'045));
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("card-check-history.json.unreadable-20250102T030405Z-2"), std::string::npos);
    EXPECT_EQ(test::readFile(home / "card-check-history.json.unreadable-20250102T030405Z-2"), "not json");
    EXPECT_EQ(CardCheckHistory::load(path).records.size(), 1u);
}

TEST(CardCheckHistoryAppendTests, MatchesCardsAndEstimatesRates) {
    CardCheckHistoryFile file;
    Volumes::ReaderInfo reader;
    reader.productName = "SD Reader";
    const double rates[][2] = {{10, 10}, {50, 70}, {30, 90}, {40, 80}};  // oldest first
    for (int i = 0; i < 4; ++i) {
        CardCheckRecord r = recordOf(static_cast<std::uint64_t>(i + 1), 1000.0 + i);
        r.reader = reader;
        r.averageWriteMBps = rates[i][0];
        r.averageReadMBps = rates[i][1];
        file.records.push_back(r);
    }
    SafeErase::CardIdentity card;
    card.volumeUUID = " uuid-1 ";
    card.diskSizeBytes = 1;
    const auto e = CardCheckHistory::estimate(card, reader, file);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->writeBytesPerSecond, 30'000'000);
    EXPECT_EQ(e->readBytesPerSecond, 70'000'000);
    EXPECT_EQ(epochSeconds(e->date), 1003);
    EXPECT_EQ(CardCheckHistory::estimate(card, std::nullopt, file), std::nullopt);
    card.mediaSerial = "A";
    file.records[0].card.mediaSerial = "b";
    EXPECT_EQ(CardCheckHistory::records(card, file).size(), 3u);
    EXPECT_EQ(CardCheckHistory::readerKey(reader), "SD Reader|||:");
    Volumes::ReaderInfo usb;
    usb.usbVendorName = "Acme";
    usb.productName = "Card Reader";
    EXPECT_EQ(CardCheckHistory::readerLabel(usb), "Acme Card Reader");
    EXPECT_EQ(CardCheckHistory::readerLabel(Volumes::ReaderInfo{}), std::nullopt);
}

TEST(CardCheckHistoryAppendTests, RecordPage) {
    EXPECT_EQ(CardCheckRecordDocument::safeComponent("..hidden"), "hidden");
    EXPECT_EQ(CardCheckRecordDocument::safeComponent("A001/B:C"), "A001-B-C");
    EXPECT_EQ(CardCheckRecordDocument::safeComponent(" .-. "), "card");
    EXPECT_EQ(CardCheckRecordDocument::safeComponent("a\tb\n"), "a-b-");
    EXPECT_EQ(CardCheckRecordDocument::safeComponent(std::string(100, 'x')).size(), 80u);
    EXPECT_EQ(CardCheckRecordDocument::fileName("A001", momentFromEpoch(1'741'910'400)),
              "Card Check record - A001 - 2025-03-14.pdf");

    const auto empty = CardCheckRecordDocument::mapSVG(BlockMap{}, 32, 18);
    EXPECT_EQ(empty, R"(<svg class="cc-map" viewBox="0 0 541 303" width="100%" role="img"></svg>)");
    const auto svg = CardCheckRecordDocument::mapSVG(BlockMap::joining({{BlockState::ok, 576}}), 32, 18);
    EXPECT_NE(svg.find(R"(<rect x="17.0" y="17.0" width="14.0" height="14.0" rx="2" fill="#7D62CE"/>)"), std::string::npos);

    CardCheckRecord r = recordOf(7);
    r.cardName = "A<001>&\"";
    r.evidence = {};
    const auto page = CardCheckRecordDocument::html(r, ReportLanguage::english(), ReportPageSize::a4,
                                                    ClockFormat::twentyFourHour, momentFromEpoch(1'741'910'400));
    EXPECT_NE(page.find("A&lt;001&gt;&amp;"), std::string::npos);
    EXPECT_EQ(page.find("A<001>"), std::string::npos);
    EXPECT_NE(page.find(R"(<section class="cc-verdict cc-ok"><div class="cc-head mono">MOST LIKELY GENUINE</div>)"),
              std::string::npos);
    EXPECT_NE(page.find(R"(<ul class="cc-ev"></ul>)"), std::string::npos);
    EXPECT_EQ(page.find("cc-real\">"), std::string::npos);
    EXPECT_NE(page.find("Not reported"), std::string::npos);

    const auto rsvg = test::findTool("rsvg-convert");
    if (!rsvg) GTEST_SKIP() << "rsvg-convert (package librsvg2-bin) is not installed";
    test::TempDir dir;
    const auto file = dir.write("map.svg", "<?xml version=\"1.0\"?>" +
                                               std::string(svg).insert(4, " xmlns=\"http://www.w3.org/2000/svg\""));
    const auto run = test::runTool({rsvg->string(), "-o", (dir / "map.png").string(), file.string()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto png = test::readFile(dir / "map.png");
    ASSERT_GT(png.size(), 24u);
    const auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 541u);
    EXPECT_EQ(be32(20), 303u);
}

}  // namespace
}  // namespace marlox
