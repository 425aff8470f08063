#pragma once
// Columns a text takes in a monospaced display, for the text receipt's columns and wrapping,
// and where a line may break in scripts written without spaces. Pure functions; any thread.
#include <string_view>

namespace marlox::DisplayWidth {

// Each character (grapheme cluster) counts by its first scalar: 2 when that scalar is in the
// wide table (CJK, Hangul, full-width forms, two emoji blocks), else 1. Marks, joiners and
// variation selectors after the first scalar add nothing.
int of(std::string_view text);
// Whether the first scalar of `character` is in the wide table; false for the empty text.
bool isWide(std::string_view character);
// Whether a line may break next to this scalar without a space: Thai, Lao, Khmer, Myanmar, or wide.
bool breaksAnywhere(char32_t scalar);
bool containsBreakAnywhere(std::string_view text);

}  // namespace marlox::DisplayWidth
