#include "text/DisplayWidth.h"

#include <array>
#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace marlox::DisplayWidth {

namespace {

struct Range {
    char32_t first;
    char32_t last;
    // One unsigned comparison per range.
    constexpr bool contains(char32_t c) const { return c - first <= last - first; }
};

// Deliberately not East Asian Width: the receipt's layout was fixed against this table.
constexpr std::array<Range, 13> kWide{{
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x4DBF}, {0x4E00, 0xA4CF}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
}};

constexpr std::array<Range, 3> kSpaceless{{{0x0E00, 0x0EFF}, {0x1780, 0x17FF}, {0x1000, 0x109F}}};

bool wide(char32_t c) {
    for (const Range& r : kWide)
        if (r.contains(c)) return true;
    return false;
}

// The scalar at byte `offset`; an ill-formed byte reads as U+FFFD (width 1).
char32_t scalarAt(std::string_view text, std::int32_t offset) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, static_cast<std::int32_t>(text.size()), c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

}  // namespace

int of(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return static_cast<int>(text.size());
    characters->setText(utext.get(), status);
    int width = 0;
    // UTF-8 UText indexes are byte offsets.
    for (std::int32_t start = characters->first(); start != icu::BreakIterator::DONE && start < static_cast<std::int32_t>(text.size());
         start = characters->next())
        width += wide(scalarAt(text, start)) ? 2 : 1;
    return width;
}

bool isWide(std::string_view character) { return !character.empty() && wide(scalarAt(character, 0)); }

bool breaksAnywhere(char32_t scalar) {
    for (const Range& r : kSpaceless)
        if (r.contains(scalar)) return true;
    return wide(scalar);
}

bool containsBreakAnywhere(std::string_view text) {
    for (std::int32_t offset = 0; offset < static_cast<std::int32_t>(text.size());) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, static_cast<std::int32_t>(text.size()), c);
        if (c >= 0 && breaksAnywhere(static_cast<char32_t>(c))) return true;
    }
    return false;
}

}  // namespace marlox::DisplayWidth
