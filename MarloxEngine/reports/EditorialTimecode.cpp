#include "reports/EditorialTimecode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "text/UnicodeText.h"

namespace marlox {

namespace {

struct ExactRate {
    double fps;
    NLEExport::FrameDuration duration;
};

const std::array<ExactRate, 9>& exactRates() {
    static const std::array<ExactRate, 9> rates{{
        {24000.0 / 1001.0, {1001, 24000}},
        {24, {1, 24}},
        {25, {1, 25}},
        {30000.0 / 1001.0, {1001, 30000}},
        {30, {1, 30}},
        {48, {1, 48}},
        {50, {1, 50}},
        {60000.0 / 1001.0, {1001, 60000}},
        {60, {1, 60}},
    }};
    return rates;
}

const ExactRate* matchingRate(double fps) {
    if (!std::isfinite(fps) || fps <= 0) return nullptr;
    for (const auto& row : exactRates())
        if (std::fabs(fps - row.fps) < 0.005) return &row;
    return nullptr;
}

bool hasDropFrameMark(std::string_view text) { return text.find_first_of(";.") != std::string_view::npos; }

// A decimal field: an optional sign, then at least one ASCII digit, nothing else.
std::optional<std::int64_t> decimalField(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    const bool negative = !field.empty() && field.front() == '-';
    if (negative) field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return negative ? -value : value;
}

bool checkedMultiply(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool checkedAdd(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

}  // namespace

namespace NLEExport {

std::optional<FrameDuration> frameDuration(double fps) {
    if (const auto* row = matchingRate(fps)) return row->duration;
    return std::nullopt;
}

bool isNTSCRate(double fps) {
    const auto* row = matchingRate(fps);
    return row && row->duration.num == 1001;
}

bool admitsDropFrame(double fps) { return ReportALE::dropFramesPerMinute(fps).has_value(); }

bool sameRate(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    const auto* rowA = matchingRate(a);
    const auto* rowB = matchingRate(b);
    if (rowA && rowB) return rowA->duration == rowB->duration;
    return std::fabs(a - b) < 0.005;
}

StartFrames startFrames(const ClipMetadata& meta, double fps) {
    if (!meta.startTimecode) return NoStart{};
    const std::string& text = *meta.startTimecode;
    std::int64_t frame = 0;
    const std::optional<double> clipRate = meta.frameRate;
    if (clipRate && std::isfinite(*clipRate) && *clipRate > 0 && !sameRate(*clipRate, fps)) {
        const auto atClipRate = ReportALE::frames(text, *clipRate);
        if (!atClipRate) return NoStart{};
        const auto clipDuration = frameDuration(*clipRate);
        const auto exportDuration = frameDuration(fps);
        if (!clipDuration || !exportDuration) return ForeignRate{};
        // k frames of cn/cd seconds are k·cn·pd / (cd·pn) frames of pn/pd seconds.
        std::int64_t numerator = 0, divisor = 0;
        if (!checkedMultiply(clipDuration->num, exportDuration->den, numerator) ||
            !checkedMultiply(*atClipRate, numerator, numerator) ||
            !checkedMultiply(clipDuration->den, exportDuration->num, divisor))
            return NoStart{};  // a frame number past what the model counts
        if (divisor == 0 || numerator % divisor != 0) return ForeignRate{};
        frame = numerator / divisor;
    } else {
        const auto atExportRate = ReportALE::frames(text, fps);
        if (!atExportRate) return NoStart{};
        frame = *atExportRate;
    }
    if (!hasDropFrameMark(text)) return PlacedStart{frame, false, false};
    if (admitsDropFrame(fps)) return PlacedStart{frame, true, false};
    return PlacedStart{frame, false, true};
}

std::optional<std::int64_t> lengthFrames(const ClipMetadata& meta, double fps) {
    if (meta.frameCount && *meta.frameCount > 0 && meta.frameRate && std::isfinite(*meta.frameRate) &&
        std::isfinite(fps) && sameRate(*meta.frameRate, fps))
        return *meta.frameCount;
    return durationFrames(meta.durationSec, fps);
}

std::optional<std::int64_t> durationFrames(const std::optional<double>& seconds, double fps) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    const double length = std::round(fps * *seconds);
    // A damaged duration or rate must never reach an integer conversion it does not fit.
    if (!std::isfinite(length) || length >= 9.2e18) return std::nullopt;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(length));
}

}  // namespace NLEExport

namespace ReportALE {

std::int64_t nominalRate(double fps) {
    if (!std::isfinite(fps) || fps <= 0 || fps >= 9.2e18) return 0;
    return static_cast<std::int64_t>(std::round(fps));
}

std::optional<std::int64_t> dropFramesPerMinute(double fps) {
    if (!NLEExport::isNTSCRate(fps)) return std::nullopt;
    const auto nominal = nominalRate(fps);
    if (nominal == 30) return 2;
    if (nominal == 60) return 4;
    return std::nullopt;
}

std::string fmtFPS(double fps) {
    if (!std::isfinite(fps) || fps <= 0) return "0";
    const double rounded = std::round(fps * 1000) / 1000;
    if (std::fabs(rounded - std::round(rounded)) < 0.0005) return fmt::format("{:.0f}", std::round(rounded));
    std::string text = fmt::format("{:.3f}", rounded);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string timecode(std::int64_t frames, double fps, bool dropFrame) {
    const std::int64_t n = nominalRate(fps);
    if (n <= 0 || frames < 0) return "";
    // Unsigned: the drop-frame label number of a frame near the top of the range still fits.
    auto f = static_cast<std::uint64_t>(frames);
    const auto un = static_cast<std::uint64_t>(n);
    char separator = ':';
    if (const auto dropped = dropFrame ? dropFramesPerMinute(fps) : std::nullopt) {
        const auto d = static_cast<std::uint64_t>(*dropped);
        const std::uint64_t perTenMinutes = un * 600 - 9 * d;
        const std::uint64_t perMinute = un * 60 - d;
        const std::uint64_t q = f / perTenMinutes, r = f % perTenMinutes;
        f += 9 * d * q;
        if (r >= d) f += d * ((r - d) / perMinute);
        separator = ';';
    }
    const std::uint64_t s = f / un;
    return fmt::format("{:02}:{:02}:{:02}{}{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60, separator, f % un);
}

std::optional<std::int64_t> frames(std::string_view text, double fps) {
    const std::int64_t n = nominalRate(fps);
    if (n < 1) return std::nullopt;
    std::string normalized(text);
    for (char& c : normalized)
        if (c == ';' || c == '.') c = ':';
    normalized = UnicodeText::trimHorizontal(normalized);
    std::vector<std::string_view> fields;
    std::string_view rest = normalized;
    for (;;) {
        const auto colon = rest.find(':');
        fields.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (fields.size() != 4) return std::nullopt;
    std::array<std::int64_t, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto field = decimalField(fields[i]);
        if (!field) return std::nullopt;
        v[i] = *field;
    }
    const auto [h, m, s, x] = v;
    if (h < 0 || m < 0 || m > 59 || s < 0 || s > 59 || x < 0 || x >= n) return std::nullopt;
    std::int64_t minutes = 0, frame = 0;
    if (!checkedMultiply(h, 60, minutes) || !checkedAdd(minutes, m, minutes) || !checkedMultiply(minutes, 60, frame) ||
        !checkedAdd(frame, s, frame) || !checkedMultiply(frame, n, frame) || !checkedAdd(frame, x, frame))
        return std::nullopt;
    if (hasDropFrameMark(text))
        if (const auto d = dropFramesPerMinute(fps)) frame -= *d * (minutes - minutes / 10);
    return frame;
}

std::optional<double> dominantFrameRate(const CameraReportModel& model) {
    struct Group {
        std::string text;
        std::int64_t count = 0;
        double rate = 0;
    };
    std::vector<Group> groups;
    for (const auto& day : model.days)
        for (const auto& reel : day.reels)
            for (const auto& clip : reel.clips) {
                const auto& rate = clip.meta.frameRate;
                if (!rate || !std::isfinite(*rate) || *rate <= 0) continue;
                const std::string text = fmtFPS(*rate);
                auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.text == text; });
                if (group == groups.end()) group = groups.insert(groups.end(), Group{text, 0, 0});
                ++group->count;
                group->rate = *rate;
            }
    const Group* best = nullptr;
    for (const auto& group : groups)
        if (!best || group.count > best->count || (group.count == best->count && group.rate > best->rate)) best = &group;
    if (!best) return std::nullopt;
    return best->rate;
}

}  // namespace ReportALE

}  // namespace marlox
