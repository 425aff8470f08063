#include "copy/RateMeter.h"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "copy/CopyLedger.h"

using marlox::CopyLedger;
using marlox::CopyProgress;
using marlox::Moment;
using marlox::RateMeter;
using marlox::TransferPhase;
using marlox::momentFromEpoch;
namespace CopyEngine = marlox::CopyEngine;

namespace {

// A clock the test moves by hand; seconds since 1970.
struct HandClock {
    std::shared_ptr<double> seconds = std::make_shared<double>(1000.0);
    RateMeter::Now now() const {
        return [s = seconds] { return momentFromEpoch(*s); };
    }
    void set(double value) const { *seconds = value; }
    void advance(double by) const { *seconds += by; }
};

}  // namespace

TEST(RateMeter, NoRateBeforeTheFirstSample) {
    const HandClock clock;
    RateMeter meter(clock.now());
    EXPECT_EQ(meter.update(5'000), 0);
    clock.advance(0.149);
    EXPECT_EQ(meter.update(10'000), 0);
}

TEST(RateMeter, FirstSampleAfterTwoHundredMilliseconds) {
    const HandClock clock;
    RateMeter meter(clock.now());
    clock.advance(0.2);
    EXPECT_NEAR(meter.update(10'000'000), 50'000'000, 1e-3);
}

TEST(RateMeter, ReportsEveryHundredMillisecondsSampleEverySecondOne) {
    const HandClock clock;
    RateMeter meter(clock.now());
    // Bytes at 0.1 s steps; a sample is taken at 0.2 and 0.4 s only.
    const struct {
        std::int64_t bytes;
        double rate;
    } steps[] = {
        {1'000, 0},         // 0.1 s: too soon
        {2'000, 10'000},    // 0.2 s: 2000 B over 0.2 s
        {3'000, 10'000},    // 0.3 s: repeats the mean
        {6'000, 15'000},    // 0.4 s: 4000 B over 0.2 s, mean of 10000 and 20000
        {7'000, 15'000},    // 0.5 s
    };
    for (const auto& step : steps) {
        clock.advance(0.1);
        EXPECT_NEAR(meter.update(step.bytes), step.rate, 1e-3) << "at " << step.bytes;
    }
}

TEST(RateMeter, ThirteenthSampleDropsTheFirst) {
    const HandClock clock;
    RateMeter meter(clock.now());
    std::int64_t total = 0;
    // Sample k (1-based) is k × 1000 bytes per second, measured over exactly 1 s.
    for (int k = 1; k <= 12; ++k) {
        clock.advance(1);
        total += k * 1000;
        meter.update(total);
    }
    clock.advance(1);
    total += 13'000;
    // Mean of 2 … 13 thousand.
    EXPECT_NEAR(meter.update(total), 7'500, 1e-6);
}

TEST(RateMeter, ClockGoingBackTakesNoSampleUntilItPassesTheLastOne) {
    const HandClock clock;
    RateMeter meter(clock.now());
    clock.set(1001.0);
    EXPECT_NEAR(meter.update(1'000), 1'000, 1e-6);
    clock.set(990.0);
    EXPECT_NEAR(meter.update(50'000), 1'000, 1e-6);
    clock.set(1001.1);
    EXPECT_NEAR(meter.update(60'000), 1'000, 1e-6);
    clock.set(1002.0);
    // 59 000 B over 1 s since the last accepted sample; mean with the first.
    EXPECT_NEAR(meter.update(60'000), 30'000, 1e-3);
}

TEST(RateMeter, RestartKeepsSamplesAndMeasuresFromNow) {
    const HandClock clock;
    RateMeter meter(clock.now());
    clock.advance(1);
    EXPECT_NEAR(meter.update(4'000), 4'000, 1e-6);
    clock.advance(10);
    meter.restart(1'000'000);  // a large proven file: not speed
    clock.advance(1);
    EXPECT_NEAR(meter.update(1'002'000), 3'000, 1e-6);
}

TEST(CopyEngineMtimeMs, TruncatesTowardZero) {
    const struct {
        std::optional<double> seconds;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0.0, 0},
        {1.9999, 1999},
        {-0.0015, -1},
        {-2.0, -2000},
        {1'700'000'000.123, 1'700'000'000'123},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<Moment> date;
        if (c.seconds) date = momentFromEpoch(*c.seconds);
        EXPECT_EQ(CopyEngine::mtimeMs(date), c.ms) << (c.seconds ? *c.seconds : -0.0);
    }
}

TEST(CopyProgressReports, CopyReportFillsCountersSpeedAndTimeLeft) {
    const HandClock clock;
    RateMeter copyMeter(clock.now()), remainingMeter(clock.now());
    CopyLedger ledger;
    ledger.addVerifiedBytes(300);
    ledger.fail("x", marlox::EngineText::verbatim("bad"), "copy");
    CopyEngine::ProgressCounters counters{"A001", 2, 10, 1'000, 11'000, 0, 500};

    clock.advance(0.5);
    const CopyProgress p = CopyEngine::copyReport(counters, "CLIP/A.mov", 4'096, copyMeter, remainingMeter, ledger);
    EXPECT_EQ(p.sourceName, "A001");
    EXPECT_EQ(p.currentFile, "CLIP/A.mov");
    EXPECT_EQ(p.currentFileBytes, 4'096);
    EXPECT_EQ(p.phase, TransferPhase::copy);
    EXPECT_EQ(p.copiedFiles, 2);
    EXPECT_EQ(p.totalFiles, 10);
    EXPECT_EQ(p.copiedBytes, 1'000);
    EXPECT_EQ(p.verifiedBytes, 300);
    EXPECT_EQ(p.verifyTotalBytes, 500);
    EXPECT_EQ(p.errors, 1);
    EXPECT_NEAR(p.speed, 2'000, 1e-6);
    EXPECT_NEAR(p.eta, 10'000.0 / 2'000.0, 1e-9);
}

// A run where every file is already at the destination: nothing is written, and the time left
// falls with the proven bytes alone.
TEST(CopyProgressReports, EveryFilePresentOnlyProvenBytesMove) {
    const HandClock clock;
    RateMeter copyMeter(clock.now()), remainingMeter(clock.now());
    const CopyLedger ledger;
    CopyEngine::ProgressCounters counters{"A001", 0, 4, 0, 4'000, 0, 0};
    double lastEta = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= 3; ++i) {
        clock.advance(1);
        counters.provenBytes += 1'000;
        const CopyProgress p = CopyEngine::provenReport(counters, "f" + std::to_string(i), 1'000, copyMeter,
                                                        remainingMeter, ledger);
        EXPECT_EQ(p.copiedBytes, 0);
        EXPECT_EQ(p.provenBytes, i * 1'000);
        EXPECT_EQ(p.speed, 0);
        EXPECT_GT(p.eta, 0);
        EXPECT_LT(p.eta, lastEta);
        lastEta = p.eta;
    }
}

TEST(CopyProgressReports, ProvenReportRestartsTheCopyMeter) {
    const HandClock clock;
    RateMeter copyMeter(clock.now()), remainingMeter(clock.now());
    const CopyLedger ledger;
    CopyEngine::ProgressCounters counters{"A001", 0, 4, 0, 100'000, 0, 0};
    clock.advance(1);
    counters.copiedBytes = 1'000;
    CopyEngine::copyReport(counters, "a", 1'000, copyMeter, remainingMeter, ledger);
    clock.advance(30);  // a long proof of a present file
    counters.provenBytes = 50'000;
    CopyEngine::provenReport(counters, "b", 50'000, copyMeter, remainingMeter, ledger);
    clock.advance(1);
    counters.copiedBytes = 3'000;
    const CopyProgress p = CopyEngine::copyReport(counters, "c", 2'000, copyMeter, remainingMeter, ledger);
    // Samples 1000 B/s, ~0 B/s over the proof, then 2000 B/s from the restart on.
    EXPECT_NEAR(p.speed, (1'000.0 + 0.0 + 2'000.0) / 3.0, 1e-6);
}

TEST(CopyProgressReports, VerifyReportsUseTheLedgersVerifiedBytes) {
    const HandClock clock;
    RateMeter drainMeter(clock.now());
    CopyLedger ledger;
    CopyEngine::ProgressCounters counters{"A001", 3, 3, 9'000, 9'000, 0, 9'000};

    const CopyProgress before = CopyEngine::verifyReport(counters, "a", 3'000, drainMeter, ledger);
    EXPECT_EQ(before.speed, 0);
    EXPECT_EQ(before.eta, 0);

    clock.advance(0.5);
    ledger.addVerifiedBytes(3'000);
    const CopyProgress p = CopyEngine::verifyReport(counters, "b", 3'000, drainMeter, ledger);
    EXPECT_EQ(p.phase, TransferPhase::verify);
    EXPECT_EQ(p.currentFile, "b");
    EXPECT_EQ(p.currentFileBytes, 3'000);
    EXPECT_EQ(p.verifiedBytes, 3'000);
    EXPECT_EQ(p.copiedBytes, 9'000);
    EXPECT_NEAR(p.speed, 6'000, 1e-6);
    EXPECT_NEAR(p.eta, 1.0, 1e-9);
}

TEST(CopyProgressReports, DrainedReportOnlyWhenThereWasSomethingToVerify) {
    CopyLedger ledger;
    ledger.addVerifiedBytes(10);
    CopyEngine::ProgressCounters counters{"A001", 1, 1, 10, 10, 0, 0};
    EXPECT_FALSE(CopyEngine::drainedReport(counters, ledger));
    counters.verifyTotalBytes = 10;
    const auto p = CopyEngine::drainedReport(counters, ledger);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->phase, TransferPhase::verify);
    EXPECT_EQ(p->currentFile, "");
    EXPECT_EQ(p->currentFileBytes, 0);
    EXPECT_EQ(p->verifiedBytes, 10);
    EXPECT_EQ(p->speed, 0);
    EXPECT_EQ(p->eta, 0);
}
