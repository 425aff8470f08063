#include "base/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <unicode/utf.h>
#include <unicode/utf8.h>

namespace marlox::Utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// ICU's checked reader; c is negative when the bytes at `at` are ill-formed.
UChar32 next(std::string_view text, std::size_t at, std::size_t& length) {
    if (at >= text.size()) {
        length = 0;
        return U_SENTINEL;
    }
    // A sequence is at most four bytes, so the window keeps ICU's int32_t offsets small.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - at));
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, window, c);
    length = static_cast<std::size_t>(i);
    return c;
}

}  // namespace

void append(std::string& out, char32_t scalar) {
    if (scalar > 0x10FFFF || U_IS_SURROGATE(scalar)) scalar = kReplacement;
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, scalar);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::size_t validSequenceLength(std::string_view text, std::size_t at) {
    std::size_t length = 0;
    return next(text, at, length) < 0 ? 0 : length;
}

bool isValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validSequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    const UChar32 c = next(text, at, length);
    if (c >= 0) return static_cast<char32_t>(c);
    length = at < text.size() ? 1 : 0;
    return kReplacement;
}

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = validSequenceLength(text, at)) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            const auto byte = static_cast<unsigned char>(text[at++]);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace marlox::Utf8
