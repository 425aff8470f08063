#pragma once
// Byte-level UTF-8: encoding one scalar, and strict reading (no overlongs, no surrogates,
// nothing above U+10FFFF) of text that may be ill-formed, such as Linux file names.
#include <cstddef>
#include <string>
#include <string_view>

namespace marlox::Utf8 {

// Appends the encoding of `scalar`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append(std::string& out, char32_t scalar);
// Length in bytes (1 to 4) of the well-formed sequence starting at text[at], or 0 when the
// bytes there are not one (or `at` is past the end).
std::size_t validSequenceLength(std::string_view text, std::size_t at);
bool isValid(std::string_view text);
// The scalar starting at text[at] and its length in bytes. A byte that starts no well-formed
// sequence reads as U+FFFD with length 1, so stepping by `length` visits every byte; `at`
// past the end reads as U+FFFD with length 0.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length);
// The text with each byte that starts no well-formed sequence written as \xNN (upper-case hex),
// so a name that is not UTF-8 can be shown and stored as text.
std::string escaped(std::string_view text);

}  // namespace marlox::Utf8
