#pragma once
// The moving byte rate of a copy run (and of the card speed test): the mean of the latest
// rates, each measured over at least 150 ms; and the progress reports a run builds from its
// counters, its meters and its ledger.
// A meter is owned by one thread (the run's); it is not synchronised. The report builders read
// the ledger under its own lock.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "model/CopyProgress.h"
#include "text/Clock.h"

namespace marlox {

class CopyLedger;

class RateMeter final {
public:
    using Now = std::function<Moment()>;

    static constexpr std::size_t maxSamples = 12;
    static constexpr double minSampleSeconds = 0.15;

    // The meter starts at 0 bytes at the clock's current time; tests supply their own clock.
    explicit RateMeter(Now now = [] { return Moment(std::chrono::system_clock::now()); });

    // `bytes` is a running total that never falls. Takes a sample when at least 150 ms have
    // passed since the last one and answers the mean rate in bytes per second (0 before the
    // first sample). A clock that went back takes no sample until it has passed the last one.
    double update(std::int64_t bytes);
    // Measures from `bytes` and now on, keeping the samples: bytes that arrived without being
    // transferred (a file proven already present) do not count as speed.
    void restart(std::int64_t bytes);

private:
    Now now_;
    std::deque<double> samples_;  // bytes per second, oldest first
    std::int64_t lastBytes_ = 0;
    Moment lastTime_;
};

namespace CopyEngine {

// Whole milliseconds since 1970 of a date, truncated toward zero (−1.5 ms gives −1); none for
// none, and for a date whose count would not fit in 64 bits.
std::optional<std::int64_t> mtimeMs(std::optional<Moment> date);

// The run's counters as a progress report shows them.
struct ProgressCounters {
    std::string sourceName;  // last path component of the run's source
    std::int64_t copiedFiles = 0;
    std::int64_t totalFiles = 0;
    std::int64_t copiedBytes = 0;  // written so far, plus the sizes of files renamed into place
    std::int64_t totalBytes = 0;
    std::int64_t provenBytes = 0;       // found present and proven, so not written
    std::int64_t verifyTotalBytes = 0;  // what the verification will cover so far
};

// While a file is written (after each chunk) or right after a rename into place: the speed from
// `copyMeter` over copied bytes, the time left from `remainingMeter` over copied and proven bytes.
CopyProgress copyReport(const ProgressCounters& counters, std::string file, std::int64_t fileBytes,
                        RateMeter& copyMeter, RateMeter& remainingMeter, const CopyLedger& ledger);
// After a file found present and proven: a copy report, after which the copy meter starts
// afresh from the copied bytes.
CopyProgress provenReport(const ProgressCounters& counters, std::string file, std::int64_t fileBytes,
                          RateMeter& copyMeter, RateMeter& remainingMeter, const CopyLedger& ledger);
// While verifying (draining the trailing verifier, or inline after each file): speed and time
// left from `verifyMeter` over the ledger's verified bytes.
CopyProgress verifyReport(const ProgressCounters& counters, std::string file, std::int64_t fileBytes,
                          RateMeter& verifyMeter, const CopyLedger& ledger);
// The last report of a drained trailing verifier: no current file, no speed; none when there was
// nothing to verify.
std::optional<CopyProgress> drainedReport(const ProgressCounters& counters, const CopyLedger& ledger);

}  // namespace CopyEngine

}  // namespace marlox
