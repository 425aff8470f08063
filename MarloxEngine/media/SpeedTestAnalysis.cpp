#include "media/SpeedTestAnalysis.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/ByteFormat.h"
#include "text/EngineText.h"

namespace marlox::SpeedTest {
namespace {

std::optional<double> median(std::vector<double> rates) {
    if (rates.empty()) return std::nullopt;
    std::sort(rates.begin(), rates.end());
    const std::size_t n = rates.size();
    return n % 2 == 1 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
}

std::string oneDecimal(double value) { return fmt::format("{:.1f}", value); }

}  // namespace

std::optional<double> openingBurst(const std::vector<Sample>& samples) {
    std::optional<double> best;
    for (const Sample& s : samples)
        if (s.at <= burstWindowSeconds && s.bytesPerSecond > 0) best = std::max(best.value_or(s.bytesPerSecond), s.bytesPerSecond);
    if (best) return best;
    for (const Sample& s : samples)
        if (s.bytesPerSecond > 0) best = std::max(best.value_or(s.bytesPerSecond), s.bytesPerSecond);
    return best;
}

std::optional<Sample> cliffEdge(const std::vector<Sample>& samples) {
    const auto burst = openingBurst(samples);
    if (!burst || !(*burst > 0)) return std::nullopt;
    const double threshold = *burst * cliffRatio;
    const auto slow = [&](const Sample& s) { return s.bytesPerSecond > 0 && s.bytesPerSecond < threshold; };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!(samples[i].at > burstWindowSeconds)) continue;
        if (i + 3 > samples.size()) return std::nullopt;
        if (!slow(samples[i]) || !slow(samples[i + 1]) || !slow(samples[i + 2])) continue;
        std::vector<double> rest;
        for (std::size_t j = i; j < samples.size(); ++j)
            if (samples[j].bytesPerSecond > 0) rest.push_back(samples[j].bytesPerSecond);
        const auto m = median(std::move(rest));
        if (m && *m < threshold) return samples[i];
    }
    return std::nullopt;
}

std::string humanSeconds(double seconds) {
    const double s = seconds + 0.0;  // -0 reads as 0
    if (std::isnan(s) || std::isinf(s) || s < 0) return "0 s";
    if (s < 10) return oneDecimal(s) + " s";
    if (s < 90) return fmt::format("{} s", static_cast<std::int64_t>(std::round(s)));
    const auto whole = static_cast<std::int64_t>(s);
    return fmt::format("{}m {}s", whole / 60, whole % 60);
}

std::optional<double> Curve::average() const {
    if (elapsed > 0 && bytesMoved > 0) return static_cast<double>(bytesMoved) / elapsed;
    return std::nullopt;
}

std::optional<double> Curve::burst() const { return openingBurst(samples); }

std::optional<Sample> Curve::cliffEdge() const { return SpeedTest::cliffEdge(samples); }

bool Curve::isRereadOfSmallFile() const {
    return direction == Direction::read && passes && *passes >= 2 && (!fileBytes || *fileBytes < readFileMinimumBytes);
}

std::optional<double> Curve::steadyState() const {
    if (std::isnan(elapsed) || elapsed < minimumSteadyStateSeconds || isRereadOfSmallFile()) return std::nullopt;
    const auto edge = cliffEdge();
    const double tailStart = std::max(0.75 * elapsed, edge ? edge->at : 0.0);
    std::vector<double> tail;
    for (const Sample& s : samples)
        if (s.at >= tailStart && s.bytesPerSecond > 0) tail.push_back(s.bytesPerSecond);
    if (tail.size() < static_cast<std::size_t>(minimumSteadyStateSamples)) return std::nullopt;
    return median(std::move(tail));
}

std::optional<std::string> Curve::steadyStateUnavailableReason() const {
    if (steadyState()) return std::nullopt;
    const bool isRead = direction == Direction::read;
    if (samples.empty())
        return isRead ? appText("No read samples were taken, so nothing about a sustained read rate was measured.")
                      : appText("No write samples were taken, so nothing about a sustained write rate was measured.");
    if (elapsed < minimumSteadyStateSeconds)
        return isRead ? appText("This read ran for %@, which is too short to show a rate this card holds. A sustained read "
                            "rate was not measured, and the burst figure beside it is the opening rate only.",
                            {humanSeconds(elapsed)})
                      : appText("This write ran for %@, which is too short to see past a card's write cache. A sustained "
                            "rate was not measured, and the burst figure beside it is what a cache can do rather than "
                            "what this card holds.",
                            {humanSeconds(elapsed)});
    if (isRead && passes && *passes >= 2 && (!fileBytes || *fileBytes <= readFileMinimumBytes - 1))
        return appText("The scratch file was only %@, so the read went over it %lld times. A drive can answer a re-read of "
                   "a file that small from its own memory, so no sustained read rate is claimed.",
                   {ByteFormat::human(fileBytes.value_or(0)), *passes});
    const std::string tooFew = isRead
        ? appText("The end of this read produced too few readings to state a sustained rate, so none is claimed.")
        : appText("The end of this write produced too few readings to state a sustained rate, so none is claimed.");
    if (isRead) return tooFew;
    const auto edge = cliffEdge();
    if (!edge) return tooFew;
    const auto after = std::count_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.at >= edge->at; });
    if (after >= minimumSteadyStateSamples) return tooFew;
    return appText("The write cache ran out only %@ before this run ended, too late to state a rate the card holds past "
               "it. A longer run will show one.",
               {humanSeconds(std::max(elapsed - edge->at, 0.0))});
}

std::optional<Window> Curve::worstWindow() const {
    if (!steadyState()) return std::nullopt;
    const auto edge = cliffEdge();
    const double start = edge ? edge->at : burstWindowSeconds;
    std::vector<Sample> k;
    for (const Sample& s : samples)
        if (s.at >= start) k.push_back(s);
    std::optional<Window> worst;
    std::size_t i = 0;
    for (std::size_t j = 0; j < k.size(); ++j) {
        i = std::max(i, j + 1);
        while (i < k.size() && k[i].at - k[j].at < worstWindowSeconds - 1e-9) ++i;
        if (i >= k.size()) break;
        const double span = k[i].at - k[j].at;
        const std::int64_t bytes = k[i].cumulativeBytes - k[j].cumulativeBytes;
        if (!(span > 0) || bytes < 0) continue;
        const double rate = static_cast<double>(bytes) / span;
        if (!worst || rate < worst->bytesPerSecond) worst = Window{rate, k[j].at, span};
    }
    return worst;
}

std::optional<double> Curve::verdictRate() const {
    const auto window = worstWindow();
    if (!window) return std::nullopt;
    return std::min(*steadyState(), window->bytesPerSecond);
}

std::optional<Cliff> Curve::cliff() const {
    const auto b = burst();
    const auto sustained = steadyState();
    if (!b || !sustained || !(*b > 0) || !(*sustained < *b * cliffRatio)) return std::nullopt;
    Cliff c{direction, std::nullopt, std::nullopt, *b, *sustained};
    if (const auto edge = cliffEdge()) {
        c.atSeconds = edge->at;
        c.afterBytes = edge->cumulativeBytes;
    }
    return c;
}

std::optional<Decline> Curve::thermalDecline() const {
    const auto edge = cliffEdge();
    const double start = edge && edge->at >= burstWindowSeconds ? edge->at : burstWindowSeconds;
    std::vector<double> rates;
    for (const Sample& s : samples)
        if (s.at > start && s.bytesPerSecond > 0) rates.push_back(s.bytesPerSecond);
    if (rates.size() < 8) return std::nullopt;
    const std::size_t h = rates.size() / 2;
    const double first = *median({rates.begin(), rates.begin() + static_cast<std::ptrdiff_t>(h)});
    const double second = *median({rates.begin() + static_cast<std::ptrdiff_t>(h), rates.end()});
    if (first > 0 && second < first * thermalDeclineRatio) return Decline{first, second, direction};
    return std::nullopt;
}

std::optional<std::string> Curve::sustainedCaveat() const {
    if (direction == Direction::read || !steadyState()) return std::nullopt;
    if (!cliff())
        return appText("No cache cliff within %@. A longer recording may run slower.", {ByteFormat::human(bytesMoved)});
    const auto edge = cliffEdge();
    if (!edge) return std::nullopt;
    const double tail = elapsed - edge->at;
    if (std::isnan(tail) || tail >= postCliffTailSeconds) return std::nullopt;
    return appText("The run ended %@ after the cache ran out, so the sustained figure rests on a short stretch. A longer "
               "recording may run slower.",
               {humanSeconds(std::max(tail, 0.0))});
}

std::string Curve::headline() const {
    const auto b = burst();
    const std::string burstText = b ? ByteFormat::perSecond(*b) : appText("not measured");
    const auto sustained = steadyState();
    if (!sustained) return appText("%@ burst, sustained rate not measured", {burstText});
    return appText("%@ burst, %@ sustained", {burstText, ByteFormat::perSecond(*sustained)});
}

std::string Cliff::sentence() const {
    const std::string factor = oneDecimal(dropFactor());
    const std::string fell = ByteFormat::perSecond(sustained);
    const std::string from = ByteFormat::perSecond(burst);
    const bool placed = atSeconds && afterBytes;
    if (direction == Direction::write) {
        if (placed)
            return appText("The write cache ran out after %@ (%@ in) and the rate fell to %@, about %@ times slower than "
                       "the %@ burst. Plan the day against the sustained figure.",
                       {ByteFormat::human(*afterBytes), humanSeconds(*atSeconds), fell, factor, from});
        return appText("The write cache ran out part way through and the rate fell to %@, about %@ times slower than the "
                   "%@ burst. Plan the day against the sustained figure.",
                   {fell, factor, from});
    }
    if (placed)
        return appText("This card did not hold its opening read rate: after %@ (%@ in), the rate fell to %@, about %@ times "
                   "slower than the %@ burst. Plan the day against the sustained figure. There is no write cache in a "
                   "read, so the cause is the card, the reader or heat rather than a cache filling up.",
                   {ByteFormat::human(*afterBytes), humanSeconds(*atSeconds), fell, factor, from});
    return appText("This card did not hold its opening read rate: part way through, the rate fell to %@, about %@ times "
               "slower than the %@ burst. Plan the day against the sustained figure. There is no write cache in a "
               "read, so the cause is the card, the reader or heat rather than a cache filling up.",
               {fell, factor, from});
}

std::string Decline::sentence() const {
    const auto rounded = static_cast<std::int64_t>(std::round(percent()));
    if (direction == Direction::read)
        return appText("The rate declined %lld%% across the run, from %@ to %@. A longer read than this test may be slower "
                   "than this test's own figure.",
                   {rounded, ByteFormat::perSecond(from), ByteFormat::perSecond(to)});
    return appText("The rate declined %lld%% across the run, from %@ to %@. A long write heats a card, so a longer offload "
               "than this test may be slower than this test's own figure.",
               {rounded, ByteFormat::perSecond(from), ByteFormat::perSecond(to)});
}

}  // namespace marlox::SpeedTest
