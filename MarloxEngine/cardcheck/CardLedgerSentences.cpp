#include "cardcheck/CardLedger.h"

#include <cmath>
#include <limits>

#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::CardLedger {

namespace {

double mean(const std::vector<double>& values, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += values[i];
    return sum / static_cast<double>(count);
}

std::string day(Moment moment) { return ClockFormat::wordDate(moment, "d MMM yyyy", "d MMM yyyy"); }

// The magnitude rounded half away from zero; a change too large to count stops at the largest.
std::int64_t wholePercent(double change) {
    const double rounded = std::round(std::fabs(change));
    if (!(rounded < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::optional<RateTrend> writeTrend(const CardRecord& record, std::optional<RateSample::Source> source) {
    std::vector<double> rates;
    for (const RateSample& s : record.rateSamples) {
        if (source && s.source != *source) continue;
        if (s.writeMBps && std::isfinite(*s.writeMBps) && *s.writeMBps > 0) rates.push_back(*s.writeMBps);
    }
    const std::size_t n = rates.size();
    if (n < 3) return std::nullopt;
    const std::size_t k = (n + 2) / 3;
    RateTrend trend;
    trend.earlyMBps = mean(rates, 0, k);
    trend.recentMBps = mean(rates, n - k, k);
    if (!(trend.earlyMBps > 0)) return std::nullopt;
    trend.changePercent = (trend.recentMBps - trend.earlyMBps) / trend.earlyMBps * 100;
    trend.sampleCount = static_cast<std::int64_t>(n);
    return trend;
}

std::optional<RateTrend> writeTrend(const CardRecord& record) {
    for (auto it = record.rateSamples.rbegin(); it != record.rateSamples.rend(); ++it)
        if (it->writeMBps) return writeTrend(record, it->source);
    return writeTrend(record, std::nullopt);
}

std::vector<std::string> sentences(const CardRecord& record) {
    std::vector<std::string> out;
    const std::string offloads = appText("%lld offloads", {record.zidodevCount});
    const std::string erases = appText("%lld erases", {record.eraseCount});
    out.push_back(appText("%@ and %@ recorded since %@.", {offloads, erases, day(record.firstSeen)}));

    if (!record.checkSamples.empty())
        out.push_back(appText("%lld Card Check runs recorded, the most recent on %@.",
                              {static_cast<std::int64_t>(record.checkSamples.size()), day(record.checkSamples.back().date)}));

    if (const auto& samples = record.erases(); !samples.empty()) {
        std::int64_t confirmed = 0;
        for (const EraseSample& e : samples) confirmed += e.ownershipConfirmed ? 1 : 0;
        const auto count = static_cast<std::int64_t>(samples.size());
        if (confirmed == count) {
            const EraseSample& last = samples.back();
            out.push_back(appText("Ownership or authority to erase confirmed for %lld erases, the most recent on %@.",
                                  {count, day(last.ownershipConfirmedAt.value_or(last.date))}));
        } else {
            out.push_back(appText("Ownership or authority to erase confirmed for %@ of %lld recorded erases.",
                                  {std::to_string(confirmed), count}));
        }
    }

    if (const auto trend = writeTrend(record)) {
        const std::string early = ByteFormat::perSecond(trend->earlyMBps * 1'000'000);
        const std::string recent = ByteFormat::perSecond(trend->recentMBps * 1'000'000);
        const std::int64_t p = wholePercent(trend->changePercent);
        if (p < 1)
            out.push_back(appText("Write rate across %lld measurements: %@ early, %@ recently, unchanged.",
                                  {trend->sampleCount, early, recent}));
        else if (trend->changePercent < 0)
            out.push_back(appText("Write rate across %lld measurements: %@ early, %@ recently, down %lld%%.",
                                  {trend->sampleCount, early, recent, p}));
        else
            out.push_back(appText("Write rate across %lld measurements: %@ early, %@ recently, up %lld%%.",
                                  {trend->sampleCount, early, recent, p}));
    }
    return out;
}

}  // namespace marlox::CardLedger
