#include "text/ByteFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text/EngineText.h"

namespace marlox::ByteFormat {
namespace {

constexpr std::size_t kLastUnit = units.size() - 1;

// The largest double below 2^63: every rate at or under it converts to a signed 64-bit count.
constexpr double kLargestCount = 9223372036854774784.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

std::string bytesOnly(std::int64_t bytes) { return fmt::format("{} B", bytes < 0 ? 0 : bytes); }

// Number text of `parse`: ASCII digits with at most one point, at least one digit.
std::optional<double> readDecimal(std::string_view s) {
    bool point = false, digit = false, nonZeroInteger = false;
    for (char c : s) {
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            if (!point && c != '0') nonZeroInteger = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Only hundreds of digits get here: too large, or a fraction too small to be anything but 0.
        if (nonZeroInteger) return std::nullopt;
        return 0.0;
    }
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> unitFactor(std::string_view unit) {
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"", 1},          {"B", 1},          {"O", 1},          {"Б", 1},
        {"K", 1e3},       {"KB", 1e3},       {"KO", 1e3},       {"КБ", 1e3},
        {"M", 1e6},       {"MB", 1e6},       {"MO", 1e6},       {"МБ", 1e6},
        {"G", 1e9},       {"GB", 1e9},       {"GO", 1e9},       {"ГБ", 1e9},
        {"T", 1e12},      {"TB", 1e12},      {"TO", 1e12},      {"ТБ", 1e12},
    };
    for (const auto& [symbol, factor] : kUnits)
        if (symbol == unit) return factor;
    return std::nullopt;
}

}  // namespace

std::string human(std::int64_t bytes) {
    if (bytes <= 999) return bytesOnly(bytes);
    double v = static_cast<double>(bytes) / 1000;
    std::size_t unit = 1;
    while (v >= 1000 && unit < kLastUnit) {
        v /= 1000;
        ++unit;
    }
    // 999 950 bytes would print as "1000.0 KB"; move up so it reads "1.0 MB".
    if (unit < kLastUnit && std::round(v * 10) >= 10000) {
        v /= 1000;
        ++unit;
    }
    return fmt::format("{:.1f} {}", v, units[unit]);
}

std::string exact(std::int64_t bytes) {
    if (bytes <= 999) return bytesOnly(bytes);
    std::int64_t factor = 1000;
    std::size_t unit = 1;
    while (unit < kLastUnit && bytes / factor >= 1000) {
        factor *= 1000;
        ++unit;
    }
    if (bytes % factor == 0) return fmt::format("{} {}", bytes / factor, units[unit]);
    return human(bytes);
}

std::string perSecond(double bytesPerSecond) {
    if (!(bytesPerSecond > 0) || std::isinf(bytesPerSecond)) return "\u2014";
    const double rounded = std::min(std::round(bytesPerSecond), kLargestCount);
    return human(static_cast<std::int64_t>(rounded)) + "/s";
}

std::string both(std::int64_t bytes, ReportLanguage language) {
    return EngineText("%@ (%lld bytes)", {human(bytes), bytes}).text(language);
}

std::optional<std::int64_t> parse(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.trim();
    s.toUpper(icu::Locale("en_US_POSIX"));
    if (s.isEmpty()) return std::nullopt;

    std::string number;
    icu::UnicodeString unit;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        if (u_isUWhiteSpace(c)) continue;
        if (c == '.' || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            // Non-ASCII numerals land here too and make the number unreadable, as they should.
            icu::UnicodeString(c).toUTF8String(number);
        } else {
            unit.append(c);
        }
    }
    std::string unitText;
    unit.toUTF8String(unitText);

    const std::optional<double> value = readDecimal(number);
    const std::optional<double> factor = unitFactor(unitText);
    if (!value || !factor || *value < 0) return std::nullopt;
    const double bytes = std::round(*value * *factor);
    if (!std::isfinite(bytes) || bytes >= kTwoTo63) return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

const std::string& javaScript() {
    static const std::string script = [] {
        std::string list;
        for (std::string_view u : units) list += fmt::format("{}'{}'", list.empty() ? "" : ", ", u);
        return fmt::format(R"JS(var BYTE_UNITS = [{}];
function fmtFixed1(v) {{
  // One decimal as C's "%.1f" writes it: an exact binary tie (x.25, x.75) goes to the even digit,
  // where toFixed would round it up.
  var q = v * 4;
  if (q === Math.floor(q) && q % 2 !== 0) {{
    var t = Math.floor(v * 10);
    if (t % 2 !== 0) t += 1;
    return (t / 10).toFixed(1);
  }}
  return v.toFixed(1);
}}
function fmtBytes(n) {{
  if (n === null || n === undefined || typeof n !== 'number' || !isFinite(n)) return '\u2014';
  n = Math.max(0, Math.round(n));
  if (n < 1000) return n + ' B';
  var v = n / 1000, i = 1, last = BYTE_UNITS.length - 1;
  while (v >= 1000 && i < last) {{ v /= 1000; i++; }}
  if (i < last && Math.round(v * 10) >= 10000) {{ v /= 1000; i++; }}
  return fmtFixed1(v) + ' ' + BYTE_UNITS[i];
}}
function fmtSpeed(bps) {{
  if (typeof bps !== 'number' || !(bps > 0) || !isFinite(bps)) return '\u2014';
  return fmtBytes(bps) + '/s';
}}
)JS",
                           list);
    }();
    return script;
}

}  // namespace marlox::ByteFormat
