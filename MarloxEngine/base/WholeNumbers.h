#pragma once
// Reals that may be infinite, not a number or past the 64-bit range, brought to signed 64-bit
// integers without undefined behaviour, and sums that stop at the range's ends. Pure; any thread.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace marlox::WholeNumbers {

// The whole number `value` holds when a signed 64-bit integer can take it; none otherwise.
inline std::optional<std::int64_t> exact(double value) {
    if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// `value` to the nearest whole number, halves away from zero; none when no integer holds it.
inline std::optional<std::int64_t> rounded(double value) { return exact(std::round(value)); }

// a + b, held at the nearer end of the range where it would overflow.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    if (b > 0 && a > max - b) return max;
    if (b < 0 && a < min - b) return min;
    return a + b;
}

}  // namespace marlox::WholeNumbers
