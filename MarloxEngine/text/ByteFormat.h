#pragma once
// Sizes and rates as text, and sizes typed by the user as byte counts. Decimal units (steps of
// 1000), one decimal, a full stop and no grouping in every language. Pure; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/Language.h"

namespace marlox::ByteFormat {

// Unit symbols by power of 1000, the same in every language.
inline constexpr std::array<std::string_view, 6> units{"B", "KB", "MB", "GB", "TB", "PB"};

// "999 B", "1.5 GB"; negative counts show as "0 B".
std::string human(std::int64_t bytes);
// Whole units when the count is an exact multiple ("64 GB"), else as `human`.
std::string exact(std::int64_t bytes);
// "118.4 MB/s"; an em dash for a rate that is not a positive finite number.
std::string perSecond(double bytesPerSecond);
// "1.5 GB (1500000001 bytes)" in the given document language.
std::string both(std::int64_t bytes, ReportLanguage language);
// A size such as "1.5 GB", "64go" or "512"; none for anything else or beyond the 64-bit range.
std::optional<std::int64_t> parse(std::string_view text);

// Browser script defining fmtBytes(n) and fmtSpeed(bps) with the rules of `human` and
// `perSecond`, for the live dashboard page.
const std::string& javaScript();

}  // namespace marlox::ByteFormat
