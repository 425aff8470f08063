#pragma once
// Three-dimensional colour look-up tables in the .cube text format: the table and its reader.
// Values; the reader is pure except for the file overload. Any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox {

struct CubeLUT {
    using RGB = std::array<float, 3>;

    std::string title;  // empty when the file has none
    std::int64_t size = 0;  // points per axis, N
    RGB domainMin{0, 0, 0};
    RGB domainMax{1, 1, 1};
    std::vector<RGB> table;  // N³ entries, red fastest, then green, then blue

    bool hasUnitDomain() const { return domainMin == RGB{0, 0, 0} && domainMax == RGB{1, 1, 1}; }
    friend bool operator==(const CubeLUT&, const CubeLUT&) = default;
};

namespace CubeLUTParser {

// In this order; a table that fails several tests reports the first.
enum class ParseError { empty, missingSize, sizeOutOfRange, tableSizeMismatch, domainNotUnit };

inline constexpr std::int64_t maxSize = 128;
// A .cube of the largest size is about 60 MB of text; anything far past that is refused unread.
inline constexpr std::uintmax_t maxFileBytes = 256ull << 20;

// The file could not be read as UTF-8 text (missing, unreadable, too large, not UTF-8).
struct ReadFailure {
    std::string message;
    friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};

// The text's table, its domain untested. Rows, sizes and domain lines may come in any order.
std::variant<CubeLUT, ParseError> parse(std::string_view text);
// The file's table; a table written for an input range other than 0–1 is refused (domainNotUnit).
std::variant<CubeLUT, ParseError, ReadFailure> parseContentsOf(const std::filesystem::path& file);

}  // namespace CubeLUTParser

}  // namespace marlox
