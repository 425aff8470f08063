#include "model/Transfer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ScopedStrings.h"
#include "base/JsonWriter.h"

using marlox::EngineText;
using marlox::Transfer;
using marlox::TransferPhase;
using marlox::TransferProgressBar;
using marlox::TransferSource;
using marlox::TransferState;
using marlox::TransferStats;
using nlohmann::json;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TransferStats stats(std::int64_t copied, std::int64_t total, std::int64_t proven = 0, std::int64_t verified = 0,
                    std::int64_t verifyTotal = 0) {
    TransferStats s;
    s.copiedBytes = copied;
    s.totalBytes = total;
    s.provenBytes = proven;
    s.verifiedBytes = verified;
    s.verifyTotalBytes = verifyTotal;
    return s;
}

Transfer transfer(TransferState state, TransferStats s = {}, std::string id = "6F1C2D3E-0000-4000-8000-00000000000A") {
    return Transfer(std::move(id), TransferSource("A001", "/media/dit/A001"), "/media/dit/RAID", "A001_Day1",
                    "/media/dit/RAID/A001_Day1", state, s);
}

std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
}

void expectBar(const TransferProgressBar& bar, double copy, double verify, double pass, bool complete) {
    EXPECT_DOUBLE_EQ(bar.copyFraction(), copy);
    EXPECT_DOUBLE_EQ(bar.verifyFraction(), verify);
    EXPECT_DOUBLE_EQ(bar.verifyPassFraction(), pass);
    EXPECT_EQ(bar.isComplete(), complete);
}

}  // namespace

TEST(SaturatingBytes, StopsAtTheEndsOfTheRange) {
    EXPECT_EQ(marlox::saturatingAdd(kMax - 5, 10), kMax);
    EXPECT_EQ(marlox::saturatingAdd(kMax, kMax), kMax);
    EXPECT_EQ(marlox::saturatingAdd(kMin + 5, -10), kMin);
    EXPECT_EQ(marlox::saturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(marlox::saturatingAdd(40, 2), 42);
    EXPECT_EQ(marlox::saturatingSubtract(kMin, 1), kMin);
    EXPECT_EQ(marlox::saturatingSubtract(kMax, -1), kMax);
    EXPECT_EQ(marlox::saturatingSubtract(0, kMin), kMax);
    EXPECT_EQ(marlox::saturatingSubtract(10, 3), 7);
}

TEST(TransferStats, DealtWithAndOutstandingBytes) {
    TransferStats s = stats(30, 100, 80);
    EXPECT_EQ(s.dealtWithBytes(), 110);
    EXPECT_EQ(s.outstandingWriteBytes(), 0);
    s.provenBytes = -50;
    EXPECT_EQ(s.dealtWithBytes(), 30);
    EXPECT_EQ(s.outstandingWriteBytes(), 70);
    s.phase = TransferPhase::verify;
    EXPECT_EQ(s.outstandingWriteBytes(), 0);

    // Near the top of the range the sums stop there instead of wrapping negative.
    const TransferStats huge = stats(kMax - 10, kMax, kMax - 10);
    EXPECT_EQ(huge.dealtWithBytes(), kMax);
    EXPECT_EQ(huge.outstandingWriteBytes(), 0);
    const TransferStats negativeTotal = stats(10, kMin + 5);
    EXPECT_EQ(negativeTotal.outstandingWriteBytes(), 0);
    EXPECT_EQ(stats(0, kMax).outstandingWriteBytes(), kMax);
}

TEST(TransferStats, JsonWritesThirteenKeysAndReadsForgivingly) {
    TransferStats s = stats(40, 100, 60, 50, 40);
    s.copiedFiles = 3;
    s.totalFiles = 7;
    s.speed = 125.5;
    s.eta = 2.25;
    s.phase = TransferPhase::verify;
    s.errors = 1;
    s.skipped = 2;
    s.renamed = 4;
    s.scanIncomplete = true;
    s.unstableFiles = 9;
    const auto written = s.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"copiedBytes", "totalBytes", "copiedFiles", "totalFiles",
                                                        "speed", "eta", "phase", "errors", "skipped", "renamed",
                                                        "verifiedBytes", "verifyTotalBytes", "scanIncomplete"}));
    EXPECT_EQ(written["phase"], "verify");
    EXPECT_TRUE(written["copiedBytes"].is_number_integer());

    const auto read = TransferStats::fromJson(json::parse(written.dump()));
    ASSERT_TRUE(read);
    TransferStats expected = s;
    expected.provenBytes = 0;  // memory only
    expected.unstableFiles = 0;
    EXPECT_EQ(*read, expected);

    json doc = json::parse(written.dump());
    doc["speed"] = "fast";
    doc["totalFiles"] = 7.5;
    doc["phase"] = "Verify";
    doc["errors"] = 1e30;
    doc["copiedBytes"] = 40.0;
    doc.erase("skipped");
    doc["provenBytes"] = 99;
    const auto lenient = TransferStats::fromJson(doc);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->speed, 0);
    EXPECT_EQ(lenient->totalFiles, 0);
    EXPECT_EQ(lenient->phase, TransferPhase::copy);
    EXPECT_EQ(lenient->errors, 0);
    EXPECT_EQ(lenient->skipped, 0);
    EXPECT_EQ(lenient->provenBytes, 0);
    EXPECT_EQ(lenient->copiedBytes, 40);
    EXPECT_EQ(lenient->eta, 2.25);
    EXPECT_EQ(lenient->renamed, 4);
    EXPECT_TRUE(lenient->scanIncomplete);

    EXPECT_EQ(TransferStats::fromJson(json::object()), TransferStats());
    EXPECT_FALSE(TransferStats::fromJson(json::array()));
    EXPECT_FALSE(TransferStats::fromJson(json(5)));
}

TEST(TransferProgressBar, ExplicitFractionsAreClamped) {
    expectBar(TransferProgressBar(0.4, 0.9, 0.2, false), 0.4, 0.4, 0.2, false);
    const double inf = std::numeric_limits<double>::infinity();
    expectBar(TransferProgressBar(inf, 0.3, std::nan(""), false), 0, 0, 0, false);
    expectBar(TransferProgressBar(-1, -1, 3, false), 0, 0, 1, false);
    expectBar(TransferProgressBar(0.1, std::nan(""), -inf, true), 1, 1, 1, true);
    expectBar(TransferProgressBar::empty(), 0, 0, 0, false);
}

TEST(TransferProgressBar, OneTransfer) {
    struct Case {
        TransferStats stats;
        TransferState state;
        double copy, verify, pass;
        bool complete;
    };
    const Case cases[] = {
        {stats(0, 0), TransferState::running, 0, 0, 0, false},
        {stats(0, 0, 0, 5, 10), TransferState::running, 0, 0, 0.5, false},
        {stats(40, 100, 60, 50, 40), TransferState::verifying, 1, 0.5, 1, false},
        {stats(30, 100), TransferState::failed, 0.3, 0, 0, false},
        {stats(30, 100), TransferState::canceled, 0.3, 0, 0, false},
        {stats(0, 0), TransferState::done, 1, 1, 1, true},
        {stats(10, 100, -50, 90, 100), TransferState::running, 0.1, 0.1, 0.9, false},
        {stats(kMax - 1, kMax, kMax), TransferState::running, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.rawValue());
        expectBar(TransferProgressBar(c.stats, c.state), c.copy, c.verify, c.pass, c.complete);
    }
}

TEST(TransferProgressBar, AggregateOverTransfers) {
    expectBar(TransferProgressBar::aggregate({}), 0, 0, 0, false);

    // The done transfer counts as copied and verified in full, whatever its statistics say.
    const std::vector<Transfer> mixed{transfer(TransferState::done, stats(0, 100)),
                                      transfer(TransferState::running, stats(50, 100))};
    expectBar(TransferProgressBar::aggregate(mixed), 0.75, 0.5, 1, false);

    const std::vector<Transfer> allDone{transfer(TransferState::done, stats(0, -5)),
                                        transfer(TransferState::done, stats(3, 10))};
    expectBar(TransferProgressBar::aggregate(allDone), 1, 1, 1, true);

    // Counts beyond a transfer's own total are held to it; negative totals add nothing.
    const std::vector<Transfer> odd{transfer(TransferState::running, stats(500, 100, 0, 400, 100)),
                                    transfer(TransferState::failed, stats(50, -100, 0, 50, -1)),
                                    transfer(TransferState::queued, stats(0, 100))};
    expectBar(TransferProgressBar::aggregate(odd), 0.5, 0.5, 1, false);
}

TEST(TransferProgressBar, AggregateSaturatesInsteadOfOverflowing) {
    // Three transfers of nearly the largest size: every sum would wrap negative.
    const std::vector<Transfer> done(3, transfer(TransferState::done, stats(0, kMax - 1)));
    expectBar(TransferProgressBar::aggregate(done), 1, 1, 1, true);

    const std::vector<Transfer> running{
        transfer(TransferState::running, stats(kMax / 2, kMax, kMax, kMax / 2, kMax)),
        transfer(TransferState::running, stats(kMax, kMax, 0, kMax, kMax)),
        transfer(TransferState::verifying, stats(kMax, kMax, kMax, kMax, kMax))};
    const TransferProgressBar bar = TransferProgressBar::aggregate(running);
    EXPECT_DOUBLE_EQ(bar.copyFraction(), 1);
    EXPECT_DOUBLE_EQ(bar.verifyFraction(), 1);
    EXPECT_DOUBLE_EQ(bar.verifyPassFraction(), 1);
    EXPECT_FALSE(bar.isComplete());

    // A half-copied transfer beside a full one still reads as less than complete, never negative.
    const std::vector<Transfer> partial{transfer(TransferState::running, stats(kMax / 2, kMax)),
                                        transfer(TransferState::running, stats(kMax, kMax))};
    const TransferProgressBar half = TransferProgressBar::aggregate(partial);
    EXPECT_GT(half.copyFraction(), 0.5);
    EXPECT_LE(half.copyFraction(), 1);
}

TEST(Transfer, PlainTextFormsOnlyAsFallback) {
    const Transfer withError("id", TransferSource("A", "/a"), "/r", "n", "/r/n", TransferState::failed, {},
                             "Disk full", {});
    ASSERT_TRUE(withError.failure);
    EXPECT_TRUE(withError.failure->isVerbatim());
    EXPECT_EQ(withError.failure->english(), "Disk full");
    EXPECT_EQ(withError.error(), "Disk full");

    const Transfer both("id", TransferSource("A", "/a"), "/r", "n", "/r/n", TransferState::failed, {}, "ignored", {},
                        EngineText("Card %@ vanished", {"A001"}));
    EXPECT_EQ(both.failure->english(), "Card A001 vanished");

    const Transfer warned("id", TransferSource("A", "/a"), "/r", "n", "/r/n", TransferState::queued, {}, std::nullopt,
                          {"first", "second %@"});
    ASSERT_EQ(warned.warningTexts.size(), 2u);
    EXPECT_TRUE(warned.warningTexts[0].isVerbatim());
    EXPECT_EQ(warned.warnings(), (std::vector<std::string>{"first", "second %@"}));
    EXPECT_TRUE(warned.hasWarnings());

    const Transfer emptyWins("id", TransferSource("A", "/a"), "/r", "n", "/r/n", TransferState::queued, {},
                             std::nullopt, {"dropped"}, std::nullopt, std::vector<EngineText>{});
    EXPECT_TRUE(emptyWins.warningTexts.empty());
    EXPECT_FALSE(emptyWins.hasWarnings());

    Transfer t = transfer(TransferState::queued);
    EXPECT_FALSE(t.error());
    t.setError("Stopped");
    EXPECT_EQ(t.failure, EngineText::verbatim("Stopped"));
    t.setError(std::nullopt);
    EXPECT_FALSE(t.failure);
    t.setWarnings({""});
    EXPECT_TRUE(t.hasWarnings());  // whatever the text says
    t.setWarnings({});
    EXPECT_FALSE(t.hasWarnings());
}

TEST(Transfer, ErrorAndWarningsReadInTheApplicationLanguage) {
    marlox::test::ScopedStrings strings(
        marlox::test::ScopedStrings::Tables{{"en", {}}, {"fr", {{"Card %@ vanished", "Carte %@ disparue"}}}}, "fr");
    if (marlox::EngineLocalization::appLanguage() != marlox::Language::fr)
        GTEST_SKIP() << "the application language could not be set to French here";
    Transfer t = transfer(TransferState::failed);
    t.failure = EngineText("Card %@ vanished", {"A001"});
    t.warningTexts = {EngineText("Card %@ vanished", {"B002"})};
    EXPECT_EQ(t.error(), "Carte A001 disparue");
    EXPECT_EQ(t.warnings(), (std::vector<std::string>{"Carte B002 disparue"}));
}

TEST(Transfer, ResumableOriginAndEquality) {
    for (TransferState s : TransferState::allCases())
        EXPECT_EQ(transfer(s).isResumable(), s == TransferState::failed || s == TransferState::canceled) << s.rawValue();

    Transfer secondary = transfer(TransferState::queued);
    EXPECT_EQ(secondary.originSource(), secondary.source);
    const TransferSource card("A001", "/media/A001", "ARRI", "ALEXA 35");
    secondary.handoff = Transfer::CascadeHandoff{card, 12};
    EXPECT_EQ(secondary.originSource(), card);

    // Engine texts compare by English wording.
    Transfer a = transfer(TransferState::failed), b = a;
    a.failure = EngineText("Card %@ vanished", {"A001"});
    b.failure = EngineText::verbatim("Card A001 vanished");
    EXPECT_EQ(a, b);
    b.stats.unstableFiles = 1;
    EXPECT_NE(a, b);
}

TEST(Transfer, JsonWritesRequiredMembersAndPresentOptionals) {
    const Transfer plain = transfer(TransferState::running, stats(1, 2));
    const auto written = plain.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"id", "source", "destRoot", "destName", "destPath", "state",
                                                        "stats", "warningTexts"}));
    EXPECT_EQ(written["warningTexts"], nlohmann::ordered_json::array());
    EXPECT_EQ(written["state"], "running");
    EXPECT_EQ(Transfer::fromJson(json::parse(written.dump())), plain);

    Transfer full = transfer(TransferState::failed, stats(5, 10));
    full.failure = EngineText("Card %@ vanished", {"A001"});
    full.warningTexts = {EngineText::verbatim("one"), EngineText("Card %@ vanished", {"B"})};
    full.dependsOn = "PRIMARY-ID";
    full.cascadeVia = "RAID";
    full.handoff = Transfer::CascadeHandoff{TransferSource("A001", "/media/A001", std::nullopt, std::nullopt, "Roll 1"), 42};
    const auto fullJson = full.toJson();
    EXPECT_EQ(keysOf(fullJson), (std::vector<std::string>{"id", "source", "destRoot", "destName", "destPath", "state",
                                                         "stats", "failure", "warningTexts", "dependsOn",
                                                         "cascadeVia", "handoff"}));
    EXPECT_EQ(keysOf(fullJson["handoff"]), (std::vector<std::string>{"origin", "expectedFiles"}));
    // Through the engine's own writer and back.
    const auto text = marlox::writeJson(fullJson);
    ASSERT_TRUE(text);
    const auto back = Transfer::fromJson(json::parse(*text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
    EXPECT_EQ(back->failure->key(), "Card %@ vanished");
}

TEST(Transfer, JsonReadingRefusals) {
    const json good = json::parse(transfer(TransferState::done).toJson().dump());
    ASSERT_TRUE(Transfer::fromJson(good));
    const auto without = [&](const char* key) {
        json d = good;
        d.erase(key);
        return d;
    };
    const auto with = [&](const char* key, json value) {
        json d = good;
        d[key] = std::move(value);
        return d;
    };
    for (const char* key : {"id", "source", "destRoot", "destName", "destPath", "state", "stats", "warningTexts"})
        EXPECT_FALSE(Transfer::fromJson(without(key))) << key;
    for (const json& bad : {with("state", "Done"), with("state", "cancelled"), with("stats", json::array()),
                            with("warningTexts", json::array({"plain"})), with("failure", "plain"),
                            with("dependsOn", 5), with("handoff", json{{"expectedFiles", 3}}),
                            with("handoff", json{{"origin", {{"name", "A"}, {"path", "/a"}}}, {"expectedFiles", "3"}}),
                            with("source", json{{"name", "A"}})})
        EXPECT_FALSE(Transfer::fromJson(bad)) << bad;

    // Null and missing optionals read as absent; the older plain-text members are ignored.
    json older = with("failure", nullptr);
    older["error"] = "Disk full";
    older["warnings"] = json::array({"old"});
    older["handoff"] = nullptr;
    const auto read = Transfer::fromJson(older);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->failure);
    EXPECT_TRUE(read->warningTexts.empty());
    EXPECT_FALSE(read->handoff);

    // The stats object is read forgivingly even inside a transfer.
    const auto lenient = Transfer::fromJson(with("stats", json{{"copiedBytes", "x"}}));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->stats, TransferStats());
}
