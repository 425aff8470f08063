#include "automation/ToolResults.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace marlox {
namespace {

using namespace StatusCompanion;
using Summary = std::map<std::string, std::int64_t>;

Moment at(double seconds) { return momentFromEpoch(1741370645 + seconds); }

CardCheckRecord check(std::string name, double seconds, std::optional<std::string> uuid = std::nullopt) {
    CardCheckRecord r;
    r.cardName = name;
    r.date = at(seconds);
    r.card.volumeUUID = std::move(uuid);
    r.card.volumeName = std::move(name);
    r.card.diskSizeBytes = 64000000000;
    r.verdict = "mostLikelyGenuine";
    return r;
}

SpeedTestRun speed(std::string name, double seconds, std::optional<std::string> cardKey) {
    SpeedTestRun r;
    r.volumeName = std::move(name);
    r.date = at(seconds);
    r.cardKey = std::move(cardKey);
    return r;
}

std::vector<std::string> cards(const std::vector<ToolResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(fmt::format("{}:{}", toolKindWire(r.kind), r.card));
    return out;
}

TEST(ToolResultsTests, SnakeCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"mostLikelyGenuine", "most_likely_genuine"},
        {"mostLikelyCounterfeit", "most_likely_counterfeit"},
        {"couldNotDetermine", "could_not_determine"},
        {"canceled", "canceled"},
        {"ABC", "a_b_c"},
        {"Completed", "completed"},
        {"already_snake_case", "already_snake_case"},
        {"x9Yz", "x9_yz"},
        {"Étoile", "Étoile"},
        {"aÉb", "aÉb"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(snakeCase(in), out) << in;
}

TEST(ToolResultsTests, KindWords) {
    EXPECT_EQ(toolKindFromWire("card_check"), ToolKind::cardCheck);
    EXPECT_EQ(toolKindFromWire("speed_test"), ToolKind::speedTest);
    for (const char* word : {"cardCheck", "Card_check", "speed_test ", ""}) EXPECT_EQ(toolKindFromWire(word), std::nullopt);
}

TEST(ToolResultsTests, CardCheckMeasures) {
    auto r = check("A001", 0);
    r.bytesReadBack = 0;
    r.accounting.dataOK = 5;
    r.claimedTotalBytes = 0;
    EXPECT_EQ(toolResult(r).summary, Summary{});

    r.realStorageBytes = 0;
    EXPECT_EQ(toolResult(r).summary, (Summary{{"likelyRealBytes", 0}}));

    r.bytesReadBack = 1;
    r.claimedTotalBytes = 64000000000;
    r.realStorageBytes = 31000000000;
    r.verdict = "mostLikelyCounterfeit";
    const ToolResult result = toolResult(r);
    EXPECT_EQ(result, (ToolResult{ToolKind::cardCheck, "A001", at(0), "most_likely_counterfeit",
                                  {{"verifiedBytes", 5}, {"claimedBytes", 64000000000}, {"likelyRealBytes", 31000000000}}}));
}

TEST(ToolResultsTests, SpeedTestRates) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto r = speed("A002", 0, "k");
    r.completion = SpeedTest::Completion::canceled;
    r.write = SpeedTestRun::DirectionSummary{};
    r.write->burst = 1234.5;
    r.write->sustained = 0.5;
    r.write->worstWindow = -3;
    EXPECT_EQ(toolResult(r), (ToolResult{ToolKind::speedTest, "A002", at(0), "canceled",
                                         {{"burstWrite", 1235}, {"sustainedWrite", 1}}}));

    for (const double bad : {0.0, -1234.5, nan, inf, -inf, 9.3e18, 1e300}) {
        r.write->burst = bad;
        EXPECT_EQ(toolResult(r).summary.count("burstWrite"), 0u) << bad;
    }
    // The largest double below 2^63 still fits.
    r.write->burst = 9223372036854774784.0;
    EXPECT_EQ(toolResult(r).summary.at("burstWrite"), 9223372036854774784);

    r.read = SpeedTestRun::DirectionSummary{};
    r.read->burst = 5;
    r.read->sustained = 1640000000.4;
    r.completion = SpeedTest::Completion::failed;
    EXPECT_EQ(toolResult(r).summary.at("read"), 1640000000);
    EXPECT_EQ(toolResult(r).verdict, "failed");
}

TEST(ToolResultsTests, LatestRunPerCard) {
    CardCheckHistoryFile checks;
    checks.records = {check("A001", 10, "uuid-a"), check("A001 renamed", 20, "uuid-a"), check("A001 older", 5, "uuid-a"),
                      check("B001", 30), check("B001 same date", 30), check("C001", 1)};
    checks.records[4].card = checks.records[3].card;  // the same card by its ledger key
    SpeedTestHistoryFile speeds;
    speeds.runs = {speed("A002", 40, "uuid:1"), speed("A002 newer", 50, "uuid:1"), speed("no key", 60, std::nullopt),
                   speed("empty key", 60, ""), speed("D002", 50, "UUID:1")};

    EXPECT_EQ(cards(toolResults(checks, speeds)),
              (std::vector<std::string>{"speed_test:A002 newer", "speed_test:D002", "card_check:B001",
                                        "card_check:A001 renamed", "card_check:C001"}));
    EXPECT_TRUE(toolResults({}, {}).empty());
}

TEST(ToolResultsTests, OrderAtEqualTimes) {
    CardCheckHistoryFile checks;
    // "Ä" written decomposed orders as the composed letter, after "B".
    checks.records = {check("A\u0308001", 0), check("B001", 0), check("A001", 0)};
    SpeedTestHistoryFile speeds;
    speeds.runs = {speed("0 first by name", 0, "k")};
    EXPECT_EQ(cards(toolResults(checks, speeds)),
              (std::vector<std::string>{"card_check:A001", "card_check:B001", "card_check:A\u0308001",
                                        "speed_test:0 first by name"}));
}

TEST(ToolResultsTests, KeepsTheTwentyNewest) {
    CardCheckHistoryFile checks;
    for (int i = 0; i < 25; ++i) checks.records.push_back(check(fmt::format("card {:02}", i), i));
    const auto results = toolResults(checks, {});
    ASSERT_EQ(results.size(), maxToolResults);
    EXPECT_EQ(results.front().card, "card 24");
    EXPECT_EQ(results.back().card, "card 05");
}

TEST(ToolResultsTests, FromTheHistoryFiles) {
    const std::filesystem::path data(MARLOX_TEST_DATA);
    const auto results = toolResults(CardCheckHistory::load(data / "card-check-history" / "two-records.json"),
                                      SpeedTestHistory::load(data / "speed-test-history" / "two-runs.json"));
    EXPECT_EQ(toolResultsJSON(results), nlohmann::json::parse(R"([
        {"kind": "card_check", "card": "FAKE64", "at": "2025-03-07T19:04:05Z", "verdict": "most_likely_counterfeit",
         "summary": {"verifiedBytes": 31000000000, "claimedBytes": 64000000000, "likelyRealBytes": 31000000000}},
        {"kind": "card_check", "card": "A001", "at": "2025-03-07T18:04:05Z", "verdict": "most_likely_genuine",
         "summary": {"verifiedBytes": 63900000000, "claimedBytes": 64000000000}},
        {"kind": "speed_test", "card": "A002", "at": "2025-03-07T14:05:09Z", "verdict": "completed",
         "summary": {"burstWrite": 1500000000, "sustainedWrite": 620000000, "worstTenSecondsWrite": 580000001,
                     "read": 1640000000}}
    ])"));
    EXPECT_EQ(toolResultsJSON({}), nlohmann::json::array());
    EXPECT_EQ(ToolResult{}.json().at("summary"), nlohmann::json::object());
    EXPECT_EQ(ToolResult{}.json().size(), 5u);
}

}  // namespace
}  // namespace marlox
