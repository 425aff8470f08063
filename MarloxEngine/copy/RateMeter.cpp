#include "copy/RateMeter.h"

#include <cmath>
#include <numeric>

#include "copy/CopyLedger.h"

namespace marlox {

RateMeter::RateMeter(Now now) : now_(std::move(now)), lastTime_(now_()) {}

double RateMeter::update(std::int64_t bytes) {
    const Moment now = now_();
    const double elapsed = epochSeconds(now) - epochSeconds(lastTime_);
    if (elapsed >= minSampleSeconds) {
        if (samples_.size() >= maxSamples) samples_.pop_front();
        samples_.push_back(static_cast<double>(bytes - lastBytes_) / elapsed);
        lastBytes_ = bytes;
        lastTime_ = now;
    }
    if (samples_.empty()) return 0;
    return std::accumulate(samples_.begin(), samples_.end(), 0.0) / static_cast<double>(samples_.size());
}

void RateMeter::restart(std::int64_t bytes) {
    lastBytes_ = bytes;
    lastTime_ = now_();
}

namespace CopyEngine {

std::optional<std::int64_t> mtimeMs(std::optional<Moment> date) {
    if (!date) return std::nullopt;
    const double ms = std::trunc(epochSeconds(*date) * 1000.0);
    // 2^63 as a double; the range check also turns away NaN.
    constexpr double limit = 9'223'372'036'854'775'808.0;
    if (!(ms >= -limit && ms < limit)) return std::nullopt;
    return static_cast<std::int64_t>(ms);
}

namespace {

CopyProgress report(const ProgressCounters& c, std::string file, std::int64_t fileBytes, TransferPhase phase,
                    double speed, double eta, const CopyLedger& ledger) {
    CopyProgress p(c.sourceName, std::move(file), phase, c.copiedFiles, c.totalFiles, c.copiedBytes, c.totalBytes,
                   ledger.verifiedByteCount(), c.verifyTotalBytes, speed, eta, ledger.errorCount());
    p.currentFileBytes = fileBytes;
    p.provenBytes = c.provenBytes;
    return p;
}

}  // namespace

CopyProgress copyReport(const ProgressCounters& counters, std::string file, std::int64_t fileBytes,
                        RateMeter& copyMeter, RateMeter& remainingMeter, const CopyLedger& ledger) {
    const double speed = copyMeter.update(counters.copiedBytes);
    const std::int64_t remaining = counters.totalBytes - counters.copiedBytes - counters.provenBytes;
    const double rate = remainingMeter.update(counters.copiedBytes + counters.provenBytes);
    const double eta = rate > 0 ? static_cast<double>(remaining) / rate : 0;
    return report(counters, std::move(file), fileBytes, TransferPhase::copy, speed, eta, ledger);
}

CopyProgress provenReport(const ProgressCounters& counters, std::string file, std::int64_t fileBytes,
                          RateMeter& copyMeter, RateMeter& remainingMeter, const CopyLedger& ledger) {
    CopyProgress p = copyReport(counters, std::move(file), fileBytes, copyMeter, remainingMeter, ledger);
    copyMeter.restart(counters.copiedBytes);
    return p;
}

CopyProgress verifyReport(const ProgressCounters& counters, std::string file, std::int64_t fileBytes,
                          RateMeter& verifyMeter, const CopyLedger& ledger) {
    const std::int64_t verified = ledger.verifiedByteCount();
    const double speed = verifyMeter.update(verified);
    const double eta = speed > 0 ? static_cast<double>(counters.verifyTotalBytes - verified) / speed : 0;
    CopyProgress p(counters.sourceName, std::move(file), TransferPhase::verify, counters.copiedFiles,
                   counters.totalFiles, counters.copiedBytes, counters.totalBytes, verified,
                   counters.verifyTotalBytes, speed, eta, ledger.errorCount());
    p.currentFileBytes = fileBytes;
    p.provenBytes = counters.provenBytes;
    return p;
}

std::optional<CopyProgress> drainedReport(const ProgressCounters& counters, const CopyLedger& ledger) {
    if (counters.verifyTotalBytes < 1) return std::nullopt;
    return report(counters, {}, 0, TransferPhase::verify, 0, 0, ledger);
}

}  // namespace CopyEngine

}  // namespace marlox
