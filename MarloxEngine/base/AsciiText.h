#pragma once
// Text rules that look at ASCII bytes only: whether a text is plain ASCII, ASCII letter case,
// and trimming ASCII blanks. Every other byte stays as it is, so they are safe on text that is
// not UTF-8 (a Linux file name, a header from a peer), and none goes through the C locale.
// Pure functions; any thread.
#include <string>
#include <string_view>

namespace marlox::AsciiText {

bool isAscii(std::string_view text);
constexpr bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char lowercased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// "A"–"Z" lowered; every other byte kept.
std::string lowercased(std::string_view text);
// Equal once "A"–"Z" are lowered (HTTP names, schemes, file-system types).
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Without the bytes of `set` at either end; a view into `text`.
std::string_view trimming(std::string_view text, std::string_view set);
// Without spaces and tabs at either end (line breaks stay).
std::string_view trimmingSpacesAndTabs(std::string_view text);
// Without ASCII white space at either end: space, tab, line feed, vertical tab, form feed,
// carriage return.
std::string_view trimmingWhitespace(std::string_view text);

}  // namespace marlox::AsciiText
