#pragma once
// Wildcard name patterns ("A*_C00?", "UNTITLED") as users type them for volume names, camera
// models and source names. A pattern covers the whole name; "*" is any run of characters (none
// too) and "?" exactly one; every other character stands for itself. Case is ignored by full
// Unicode case folding of canonically equivalent text, and a character is a grapheme cluster of
// the folded text: "?" matches "é" however it is encoded, and one flag emoji, but "ß" folds to
// "ss", which is two. Neither wildcard matches a line break.
// Matching runs in time proportional to name length times pattern length, whatever the stars.
// Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace marlox::NameMatch {

// The pieces of a ";"-separated list, each trimmed of spaces and tabs, blank ones left out.
std::vector<std::string> patternList(std::string_view patterns);

// Whether the name matches at least one piece of the list; false when there is none.
bool matches(std::string_view name, std::string_view patterns);
// Whether the name matches this one pattern, used exactly as given (no splitting or trimming).
bool matchesOne(std::string_view name, std::string_view pattern);
// Whether `fragment` occurs in the name as a run of whole characters, ignoring case. An empty
// fragment occurs in every name.
bool containsIgnoringCase(std::string_view name, std::string_view fragment);
// Whether the pattern uses "*" or "?".
bool isWildcard(std::string_view pattern);

}  // namespace marlox::NameMatch
