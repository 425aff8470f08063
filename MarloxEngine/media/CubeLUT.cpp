#include "media/CubeLUT.h"

#include <charconv>
#include <optional>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "text/UnicodeText.h"

namespace marlox::CubeLUTParser {
namespace {

// Lines end at LF, VT, FF, CR, CR LF, NEL, LS and PS; empty lines fall away.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    const auto cut = [&](std::size_t end, std::size_t next) {
        if (end > start) out.push_back(text.substr(start, end - start));
        start = i = next;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f') cut(i, i + 1);
        else if (c == '\r') cut(i, i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1);
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) cut(i, i + 2);
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            cut(i, i + 3);
        else ++i;
    }
    cut(text.size(), text.size());
    return out;
}

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const auto begin = line.find_first_not_of(" \t", i);
        if (begin == std::string_view::npos) break;
        const auto end = std::min(line.find_first_of(" \t", begin), line.size());
        out.push_back(line.substr(begin, end - begin));
        i = end;
    }
    return out;
}

// A leading "+" is allowed before a digit, a point or a word such as inf.
std::string_view withoutPlus(std::string_view token) {
    if (token.size() > 1 && token.front() == '+' && token[1] != '+' && token[1] != '-') token.remove_prefix(1);
    return token;
}

std::optional<float> number(std::string_view token) {
    token = withoutPlus(token);
    float value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> integer(std::string_view token) {
    token = withoutPlus(token);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

std::vector<float> numbers(std::string_view line) {
    std::vector<float> out;
    for (const auto token : tokens(line))
        if (const auto value = number(token)) out.push_back(*value);
    return out;
}

bool startsWithKeyword(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i]) return false;
    }
    return true;
}

std::string title(std::string_view line) {
    const auto first = line.find('"');
    const auto last = line.rfind('"');
    if (first != std::string_view::npos && last != first) return std::string(line.substr(first + 1, last - first - 1));
    return UnicodeText::trimHorizontal(line.substr(5));
}

}  // namespace

std::variant<CubeLUT, ParseError> parse(std::string_view text) {
    CubeLUT lut;
    std::optional<std::int64_t> size;
    std::optional<std::pair<float, float>> inputRange;
    bool domainSeen = false;
    std::uint64_t rows = 0;
    // Rows past the largest table are counted, not kept: the table is refused by then anyway.
    constexpr std::uint64_t keptRows = static_cast<std::uint64_t>(maxSize * maxSize * maxSize);
    for (const auto raw : lines(text)) {
        std::string line = UnicodeText::trimmingWhitespace(raw);
        if (line.empty() || line.front() == '#') continue;
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line = UnicodeText::trimmingWhitespace(std::string_view(line).substr(0, hash));
            if (line.empty()) continue;
        }
        if (startsWithKeyword(line, "TITLE")) {
            lut.title = title(line);
        } else if (startsWithKeyword(line, "LUT_3D_SIZE") || startsWithKeyword(line, "LUT_1D_SIZE")) {
            const auto parts = tokens(line);
            if (parts.size() >= 2)
                if (const auto value = integer(parts[1])) size = *value;
        } else if (startsWithKeyword(line, "LUT_3D_INPUT_RANGE")) {
            if (const auto values = numbers(line); values.size() >= 2) inputRange = std::pair(values[0], values[1]);
        } else if (startsWithKeyword(line, "LUT_1D_INPUT_RANGE")) {
        } else if (startsWithKeyword(line, "DOMAIN_MIN") || startsWithKeyword(line, "DOMAIN_MAX")) {
            if (const auto values = numbers(line); values.size() >= 3) {
                auto& bound = startsWithKeyword(line, "DOMAIN_MIN") ? lut.domainMin : lut.domainMax;
                bound = {values[0], values[1], values[2]};
                domainSeen = true;
            }
        } else if (const auto values = numbers(line); values.size() >= 3) {
            if (++rows <= keptRows) lut.table.push_back({values[0], values[1], values[2]});
        }
    }
    if (rows == 0) return ParseError::empty;
    if (!size || *size <= 1) return ParseError::missingSize;
    if (*size > maxSize) return ParseError::sizeOutOfRange;
    if (rows != static_cast<std::uint64_t>(*size * *size * *size)) return ParseError::tableSizeMismatch;
    lut.size = *size;
    if (!domainSeen && inputRange) {
        lut.domainMin = {inputRange->first, inputRange->first, inputRange->first};
        lut.domainMax = {inputRange->second, inputRange->second, inputRange->second};
    }
    return lut;
}

std::variant<CubeLUT, ParseError, ReadFailure> parseContentsOf(const std::filesystem::path& file) {
    const auto text = FileIO::readWhole(file, maxFileBytes);
    if (!text) return ReadFailure{"could not read " + file.string()};
    if (!Utf8::isValid(*text)) return ReadFailure{file.string() + " is not UTF-8 text"};
    auto parsed = parse(*text);
    if (const auto* error = std::get_if<ParseError>(&parsed)) return *error;
    auto& lut = std::get<CubeLUT>(parsed);
    if (!lut.hasUnitDomain()) return ParseError::domainNotUnit;
    return std::move(lut);
}

}  // namespace marlox::CubeLUTParser
