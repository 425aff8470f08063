#include "speedtest/SpeedTestPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "media/SpeedTestAnalysis.h"
#include "text/ByteFormat.h"
#include "text/UnicodeText.h"

namespace marlox::SpeedTest {
namespace {

constexpr std::int64_t noLimit = std::int64_t{1} << 60;

std::string trimSpacesAndTabs(std::string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return std::string(text.substr(a, b - a));
}

double readTimeLeft(const Plan& plan, std::int64_t fileBytes, double elapsed, double r) {
    double p;
    if (r > 0)
        p = plan.readStopsAtPassEnd ? std::max(plan.readMinimumSeconds, static_cast<double>(fileBytes) / r) : plan.readSecondsCap;
    else
        p = plan.readStopsAtPassEnd ? std::max(plan.readMinimumSeconds, plan.readSecondsCap) : plan.readSecondsCap;
    if (r > 0 && plan.readBytesCap)
        p = std::min(p, std::max(plan.readMinimumSeconds, static_cast<double>(*plan.readBytesCap) / r));
    return std::max(0.0, std::min(p, plan.readSecondsCap) - elapsed);
}

}  // namespace

std::optional<std::int64_t> scratchBytes(std::int64_t requested, std::int64_t freeBytes) {
    const std::int64_t f = freeBytes - freeSpaceReserveBytes;
    if (f < minimumTestBytes) return std::nullopt;
    return std::min(std::max(f / 2, minimumTestBytes), requested);
}

std::optional<Plan> plan(const Length& length, std::int64_t freeBytes) {
    std::int64_t requested = noLimit;
    if (length.kind == Length::Kind::thorough) requested = thoroughBytesCap;
    if (length.kind == Length::Kind::customBytes) requested = std::max(length.bytes, minimumTestBytes);
    const auto size = scratchBytes(requested, freeBytes);
    if (!size) return std::nullopt;
    Plan p;
    p.length = length;
    p.bytesPerDirection = *size / defaultChunkBytes * defaultChunkBytes;
    p.readMinimumSeconds = minimumReadSeconds;
    switch (length.kind) {
        case Length::Kind::quick:
            p.writeSecondsCap = p.readSecondsCap = quickSecondsCap;
            p.stopsAtCliff = p.readStopsAtPassEnd = true;
            break;
        case Length::Kind::thorough:
            p.writeSecondsCap = p.readSecondsCap = thoroughSeconds;
            p.readBytesCap = thoroughBytesCap;
            break;
        case Length::Kind::customBytes:
            p.writeSecondsCap = p.readSecondsCap = customMaximumSeconds;
            p.readBytesCap = p.bytesPerDirection;
            p.readStopsAtPassEnd = true;
            break;
        case Length::Kind::customSeconds: {
            const double s = std::isfinite(length.seconds) ? length.seconds : customMinimumSeconds;
            const double c = std::clamp(s, customMinimumSeconds, customMaximumSeconds);
            p.length = Length::customSeconds(c);
            p.writeSecondsCap = c;
            p.readMinimumSeconds = p.readSecondsCap = std::max(c, minimumReadSeconds);
            break;
        }
    }
    return p;
}

std::optional<Plan> plan(std::int64_t requested, std::int64_t freeBytes) {
    return plan(Length::customBytes(requested), freeBytes);
}

std::optional<Length> parseCustomLength(std::string_view typed) {
    const std::string text = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(typed));
    if (text.empty()) return std::nullopt;
    // The number is the longest run of numeric characters and points at the start.
    std::size_t end = 0;
    while (end < text.size()) {
        std::int32_t i = static_cast<std::int32_t>(end);
        UChar32 c = 0;
        U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        if (c < 0 || (c != '.' && u_getNumericValue(c) == U_NO_NUMERIC_VALUE)) break;
        end = static_cast<std::size_t>(i);
    }
    const std::string number = text.substr(0, end);
    const std::string unit = trimSpacesAndTabs(std::string_view(text).substr(end));
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && ptr == number.data() + number.size() && !number.empty() && value > 0 && std::isfinite(value)) {
        for (const char* s : {"s", "sec", "secs", "second", "seconds", "\u0441", "\u0441\u0435\u043a"})
            if (unit == s) return Length::customSeconds(value);
        for (const char* m : {"m", "min", "mins", "minute", "minutes", "\u043c\u0438\u043d", "\u0445\u0432"})
            if (unit == m) return Length::customSeconds(value * 60);
    }
    if (!unit.empty())
        if (const auto bytes = ByteFormat::parse(text); bytes && *bytes > 0) return Length::customBytes(*bytes);
    return std::nullopt;
}

std::optional<WriteStop> writeStop(const std::vector<Sample>& samples, double elapsed, std::int64_t written,
                                   const Plan& plan) {
    if (written >= plan.bytesPerDirection) return WriteStop::sizeLimit;
    if (elapsed >= plan.writeSecondsCap) return WriteStop::timeLimit;
    if (!plan.stopsAtCliff) return std::nullopt;
    const auto edge = cliffEdge(samples);
    if (!edge) return std::nullopt;
    if (elapsed - edge->at >= postCliffTailSeconds && elapsed >= minimumSteadyStateSeconds &&
        written >= std::min(plan.bytesPerDirection, readFileMinimumBytes))
        return WriteStop::cacheCliffAndTail;
    return std::nullopt;
}

bool readShouldStop(double elapsed, std::int64_t bytesRead, bool atEndOfPass, const Plan& plan) {
    if (elapsed >= plan.readSecondsCap) return true;
    if (elapsed < plan.readMinimumSeconds) return false;
    if (plan.readBytesCap && bytesRead >= *plan.readBytesCap) return true;
    return atEndOfPass && plan.readStopsAtPassEnd;
}

std::optional<double> postCliffSecondsLeft(const std::vector<Sample>& samples, double elapsed) {
    const auto edge = cliffEdge(samples);
    if (!edge) return std::nullopt;
    return std::max(0.0, edge->at + postCliffTailSeconds - elapsed);
}

double estimatedSecondsLeft(Direction direction, double elapsed, std::int64_t bytesDone, double rate,
                            std::optional<std::int64_t> writtenFileBytes, const Plan& plan,
                            const std::vector<Sample>& writeSamples) {
    const double r = std::isfinite(rate) && rate > 0 ? rate : 0;
    if (direction == Direction::read) return readTimeLeft(plan, writtenFileBytes.value_or(bytesDone), elapsed, r);
    double w = r > 0 ? std::min(static_cast<double>(std::max<std::int64_t>(0, plan.bytesPerDirection - bytesDone)) / r,
                                plan.writeSecondsCap - elapsed)
                     : plan.writeSecondsCap - elapsed;
    w = std::max(0.0, w);
    if (plan.stopsAtCliff)
        if (const auto edge = cliffEdge(writeSamples)) {
            const double tail = std::max(0.0, edge->at + postCliffTailSeconds - elapsed);
            const double need =
                r > 0 ? static_cast<double>(std::max<std::int64_t>(
                            0, std::min(plan.bytesPerDirection, readFileMinimumBytes) - bytesDone)) / r
                      : 0;
            w = std::min(w, std::max({tail, need, minimumSteadyStateSeconds - elapsed, 0.0}));
        }
    const std::int64_t expected =
        std::min(bytesDone + static_cast<std::int64_t>(std::floor(r * w)), plan.bytesPerDirection);
    return w + readTimeLeft(plan, expected, 0, r);
}

}  // namespace marlox::SpeedTest
