#include "cardcheck/CardCheckResult.h"

#include <gtest/gtest.h>

#include <limits>

namespace marlox::CardCheck {
namespace {

using namespace Findings;
using S = BlockState;

// A finished result over `runs` of blocks of `blockSize`, every planned block in the map.
Result resultOf(std::vector<BlockMap::Run> runs, std::int64_t blockSize = 1'000'000) {
    Result r;
    r.blockSize = blockSize;
    r.map = BlockMap::joining(runs);
    r.blocksPlanned = r.map->blockCount();
    r.blocksVerified = r.map->count(S::ok);
    r.bytesCovered = r.blocksVerified * blockSize;
    r.claimedFreeBytes = r.blocksPlanned * blockSize;
    r.claimedTotalBytes = 64'000'000'000;
    r.bytesWritten = r.bytesReadBack = r.claimedFreeBytes;
    r.stop = Stops::ReachedTop{};
    return verdict(r);
}

TEST(CardCheckResultTests, DecidesVerdicts) {
    const auto okMap = BlockMap::joining({{S::ok, 4}});
    const struct {
        const char* name;
        std::int64_t planned, verified;
        std::vector<Finding> findings;
        std::optional<BlockMap> map;
        bool direct;
        Verdict expected;
    } cases[] = {
        {"all verified", 4, 4, {}, okMap, true, Verdict::mostLikelyGenuine},
        {"one unreadable finding", 4, 4, {Unreadable{0, "x"}}, okMap, true, Verdict::couldNotDetermine},
        {"bit errors", 4, 3, {BitErrors{0, 1}}, std::nullopt, true, Verdict::mostLikelyCounterfeit},
        {"lost block in map", 4, 3, {}, BlockMap::joining({{S::ok, 3}, {S::foreign, 1}}), true,
         Verdict::mostLikelyCounterfeit},
        {"unchecked block in map", 4, 3, {}, BlockMap::joining({{S::ok, 3}, {S::writeFailed, 1}}), true,
         Verdict::couldNotDetermine},
        {"not every block", 4, 3, {}, BlockMap::joining({{S::ok, 3}, {S::notReached, 1}}), true,
         Verdict::couldNotDetermine},
        {"nothing planned", 0, 0, {}, BlockMap{}, true, Verdict::couldNotDetermine},
        // Reads that may have come from a cache prove nothing genuine, but lost data still counts.
        {"cached reads, all ok", 4, 4, {}, okMap, false, Verdict::couldNotDetermine},
        {"cached reads, lost data", 4, 3, {Blank{0, 0}}, std::nullopt, false, Verdict::mostLikelyCounterfeit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide(c.planned, c.verified, c.findings, c.map, c.direct), c.expected) << c.name;
}

TEST(CardCheckResultTests, Signatures) {
    const struct {
        std::vector<BlockMap::Run> lost;
        Signature expected;
    } cases[] = {
        {{{S::overwritten, 40}, {S::blank, 40}}, Signature::wrapAround},
        {{{S::overwritten, 40}, {S::blank, 41}}, Signature::writesDiscarded},
        {{{S::blank, 5}, {S::bitErrors, 5}}, Signature::writesDiscarded},
        {{{S::blank, 3}, {S::bitErrors, 5}}, Signature::bitErrors},
        {{{S::ok, 1}}, Signature::none},
    };
    for (const auto& c : cases) EXPECT_EQ(resultOf(c.lost).signature(), c.expected) << resultOf(c.lost).map->encode();
}

TEST(CardCheckResultTests, BoundaryOfAWrapIsTheLowestFoundStart) {
    Result r = resultOf({{S::overwritten, 2}, {S::ok, 10}}, 8'000'000);
    r.overwriteRuns = {{0, 8'000'000, 32'000'000'000}, {8'000'000, 16'000'000, 40'000'000'000}};
    EXPECT_EQ(r.firstBadOffset(), 0);
    EXPECT_EQ(r.boundary(), 32'000'000'000);

    Result bits;
    bits.blockSize = 100;
    bits.findings = {BitErrors{700, 2}};
    bits = verdict(bits);
    EXPECT_EQ(bits.verdict, Verdict::mostLikelyCounterfeit);
    EXPECT_EQ(bits.signature(), Signature::bitErrors);
    EXPECT_EQ(bits.boundary(), 700);
    EXPECT_EQ(resultOf({{S::ok, 3}}).boundary(), std::nullopt);
}

TEST(CardCheckResultTests, CoverageTexts) {
    const struct {
        std::int64_t covered, claimed, planned, verified;
        const char* text;
    } cases[] = {
        {0, 0, 0, 0, "0 %"},          {3, 100, 100, 3, "3.0 %"},         {997, 1000, 1000, 997, "99.7 %"},
        {9995, 10000, 10000, 9995, "99.9 %"}, {997, 1000, 10, 10, "100 %"}, {1000, 1000, 10, 10, "100 %"},
        {1000, 1000, 10, 9, "99.9 %"}, {500, 1000, 10, 5, "50 %"},
    };
    for (const auto& c : cases) {
        Result r;
        r.bytesCovered = c.covered;
        r.claimedFreeBytes = c.claimed;
        r.blocksPlanned = c.planned;
        r.blocksVerified = c.verified;
        EXPECT_EQ(r.coverageText(), c.text) << c.covered << "/" << c.claimed;
    }
    Result over;
    over.bytesCovered = 20;
    over.claimedFreeBytes = 10;
    EXPECT_EQ(over.coverageFraction(), 1.0);
}

TEST(CardCheckResultTests, RealStorageOfAnEmptiedCounterfeit) {
    Result r = resultOf({{S::ok, 30}, {S::overwritten, 34}}, 1'000'000'000);
    r.overwriteRuns = {{30'000'000'000, 64'000'000'000, 0}};
    r.usedBytes = 200'000'000;  // under the 320 MB allowance of a 64 GB card
    EXPECT_EQ(r.realStorageBytes(), 30'000'000'000);
    Result used = r;
    used.usedBytes = 400'000'000;
    EXPECT_EQ(used.realStorageBytes(), std::nullopt);
    Result cancelled = r;
    cancelled.cancelled = true;
    EXPECT_EQ(cancelled.realStorageBytes(), std::nullopt);
    Result noSpace = r;
    noSpace.stop = Stops::NoSpace{1};
    EXPECT_EQ(noSpace.realStorageBytes(), std::nullopt);
}

TEST(CardCheckResultTests, EmptyCardsClocksAndGrouping) {
    EXPECT_TRUE(isEffectivelyEmpty(64'000'000, 12'799'999'999));
    EXPECT_FALSE(isEffectivelyEmpty(64'000'001, 12'799'999'999));
    EXPECT_TRUE(isEffectivelyEmpty(1'000'000'000, 200'000'000'000));
    const struct {
        double seconds;
        const char* text;
    } clocks[] = {{0.4, "0:00"}, {7, "0:07"},     {42, "0:42"},     {59.5, "1:00"},      {725, "12:05"},
                  {3599, "59:59"}, {3600, "1h 00m"}, {4500, "1h 15m"}, {7500, "2h 05m"}, {-3, "0:00"},
                  {std::numeric_limits<double>::infinity(), "0:00"}, {std::nan(""), "0:00"}};
    for (const auto& c : clocks) EXPECT_EQ(clock(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(Result::grouped(1234567), "1,234,567");
    EXPECT_EQ(Result::grouped(-1234), "-1,234");
    EXPECT_EQ(Result::grouped(999), "999");
}

TEST(CardCheckResultTests, FreeBytesAtStartAndStopJson) {
    Result r;
    r.claimedFreeBytes = 10'000;
    r.reserveBytes = 256;
    EXPECT_EQ(verdict(r).freeBytesAtStart, 10'256);
    const Stop stops[] = {Stops::ReachedTop{},        Stops::CheckBackFailed{5, 3}, Stops::CheckBackUnreadable{5, {}},
                          Stops::Cancelled{1},        Stops::NoSpace{2},           Stops::WriteFailed{3},
                          Stops::FlushFailed{},       Stops::SetupFailed{}};
    for (const Stop& s : stops) EXPECT_EQ(stopFromJson(nlohmann::json::parse(stopToJson(s).dump())), s);
    EXPECT_EQ(stopToJson(Stops::CheckBackFailed{5, {}}).dump(), R"({"checkBackFailed":{"writtenAt":5}})");
    std::string error;
    EXPECT_EQ(stopFromJson(nlohmann::json::parse(R"({"noSpace":{"writtenAt":1},"cancelled":{"writtenAt":1}})"), &error),
              std::nullopt);
    EXPECT_EQ(error, "Invalid number of keys found, expected one.");
    EXPECT_EQ(stopFromJson(nlohmann::json::object()), std::nullopt);
}

TEST(CardCheckResultTests, EvidenceOfAGenuineRun) {
    Result r = resultOf({{S::ok, 10}});
    r.checkBacks = 2;
    r.durationMs = 42'000;
    EXPECT_EQ(r.verdict, Verdict::mostLikelyGenuine);
    EXPECT_EQ(r.qualifier(), qualifier(Verdict::mostLikelyGenuine));
    EXPECT_EQ(r.coverageLine(), "Full \u00b7 100 % of free space (10.0 MB) \u00b7 reached the top \u00b7 0:42");
    EXPECT_EQ(r.evidence(),
              (std::vector<std::string>{
                  "Read back 10.0 MB of the 10.0 MB of free space tested exactly as written, which is 100 %.",
                  "Writing reached the top of the free space, and every check-back along the way read back exactly.",
                  "Positions are measured in the test data, not physical locations on the card.",
                  "Verified 10.0 MB of free space. The card was empty, so nothing was out of reach, but this test only "
                  "ever writes into free space."}));
}

TEST(CardCheckResultTests, ReadsThroughACacheWithholdTheGenuineVerdictAndSaySo) {
    Result r = resultOf({{S::ok, 10}});
    r.readsBypassedCache = false;
    r = verdict(r);
    EXPECT_EQ(r.verdict, Verdict::couldNotDetermine);
    const auto evidence = r.evidence();
    EXPECT_NE(std::find_if(evidence.begin(), evidence.end(),
                           [](const std::string& s) { return s.find("could not be read past the system's caches") != std::string::npos; }),
              evidence.end());
}

TEST(CardCheckResultTests, EvidenceOfAWrapListsThreeRanges) {
    Result r = resultOf({{S::ok, 5}, {S::overwritten, 5}}, 1000);
    for (int i = 0; i < 5; ++i) {
        const std::int64_t start = 5000 + i * 1000;
        r.overwriteRuns.push_back({start, start + 1000, 100'000 + i * 10'000});
        r.findings.push_back(Mismatch{start, 100'000 + i * 10'000, 0});
    }
    r = verdict(r);
    EXPECT_EQ(r.qualifier(),
              "Data written past 100.0 KB landed on top of data written earlier. A genuine card does not do this. Do "
              "not put footage on it.");
    const auto e = r.evidence();
    // Read back, three ranges, the count of the others, positions, caveat: the wraps are not
    // listed again as findings, and there is no first-problem line.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[1], "The test data at 5.0 KB to 6.0 KB read back as the data written at 100.0 KB to 101.0 KB. That is "
                    "a wrap: the card stores two positions in the same place.");
    EXPECT_EQ(e[4], "2 further overwritten ranges not listed here.");
}

TEST(CardCheckResultTests, EvidenceListsEightFindingsAndCountsTheRest) {
    Result r = resultOf({{S::ok, 8}, {S::blank, 12}}, 1000);
    for (int i = 0; i < 12; ++i) r.findings.push_back(Blank{8000 + i * 1000, 0});
    r = verdict(r);
    const auto e = r.evidence();
    ASSERT_EQ(e.size(), 1u + 1 + 8 + 1 + 2);
    EXPECT_EQ(e[1], "First problem at 8.0 KB into the test data.");
    EXPECT_EQ(e[10], "4 further findings not listed here.");
}

TEST(CardCheckResultTests, StopsTellHowWritingEnded) {
    Result r = resultOf({{S::ok, 4}, {S::notReached, 4}}, 1'000'000'000);
    r.stop = Stops::CheckBackFailed{2'000'000'000, 1'000'000'000};
    auto e = r.evidence();
    EXPECT_EQ(e[1], "At the check-back after 2.0 GB had been written, data written earlier no longer read back as "
                    "written, so writing stopped there. The check-back after 1.0 GB was clean.");
    EXPECT_EQ(r.qualifier(), "The check did not reach the top of the free space, so it cannot say this card holds what "
                             "it claims. Nothing it read back was wrong, and that is not the same as passing.");

    r.stop = Stops::FlushFailed{};
    r.bytesReadBack = 0;
    e = r.evidence();
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const std::string& s) { return s.starts_with("The read-back was stopped"); }), 0);

    r.stop = std::nullopt;
    r.bytesReadBack = r.bytesWritten;
    r.cancelled = true;
    r.usedBytes = 2'500'000'000;
    r.cleanupFailure = "x.bin: Permission denied";
    e = r.evidence();
    EXPECT_EQ(e[1], "This run was canceled. What it had already checked is reported above rather than thrown away; "
                    "what it had not reached is not claimed.");
    EXPECT_NE(e[2].find("x.bin: Permission denied"), std::string::npos);
    EXPECT_NE(e[2].find(".marlox-zidodev_cardcheck_"), std::string::npos);
    EXPECT_EQ(e.back(), "Verified 4.0 GB of free space. The 2.5 GB already in use on this card was not written to and "
                        "could not be tested.");
}

}  // namespace
}  // namespace marlox::CardCheck
