#pragma once
// Text rules the transfer model shares: equality as Unicode text (canonical equivalence),
// characters as grapheme clusters, case mapping and trimming by Unicode categories. Text that is
// not valid UTF-8 (a Linux file name can be anything) keeps its bytes through every one of them.
// Rules on ASCII bytes alone are in base/AsciiText.h. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/locid.h>

namespace marlox::UnicodeText {

// NFC form. Text that is not valid UTF-8 (a Linux file name can be anything) comes back
// unchanged, so two different ill-formed names never become equal.
std::string nfc(std::string_view text);
// Equal as text: the same NFC form.
bool canonicallyEqual(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, both compared in NFC.
bool hasPrefix(std::string_view text, std::string_view prefix);

// Lower case by the root locale's full mapping, in NFC: for comparing and matching. Text that
// is not valid UTF-8 has its ASCII letters lowered and every other byte kept.
std::string lowercased(std::string_view text);
// NFC, then full case folding without a locale ("Straße" and "STRASSE" share a key), composed
// again: the key under which names that differ only in letter case or composition count as one.
// Ill-formed UTF-8 has its ASCII letters lowered and is otherwise kept.
std::string foldedKey(std::string_view text);
// Upper case with the rules of `locale` (the root locale for a language-neutral mapping).
std::string uppercased(std::string_view text, const icu::Locale& locale);

// Number of grapheme clusters.
std::size_t characterCount(std::string_view text);
// The first `count` grapheme clusters.
std::string prefixCharacters(std::string_view text, std::size_t count);

// Without white space and line breaks at either end (the White_Space property: tab to carriage
// return, NEL, the space separators, U+2028 and U+2029).
std::string trimmingWhitespace(std::string_view text);
// Without tabs and space separators (general category Zs) at either end; line breaks stay.
std::string trimHorizontal(std::string_view text);
// trimHorizontal, or nothing where that leaves no text (a label or identifier that is only blanks
// counts as absent).
std::optional<std::string> trimmedNonEmpty(std::string_view text);
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);
inline std::optional<std::string> trimmedNonEmpty(const std::string& text) {
    return trimmedNonEmpty(std::string_view(text));
}

}  // namespace marlox::UnicodeText
