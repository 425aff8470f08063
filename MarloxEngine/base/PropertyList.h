#pragma once
// Reader of property-list files in their text form (strings files and old-style lists) and
// their XML form, into JSON values: dictionaries become objects, arrays arrays, strings,
// numbers and booleans themselves, dates strings, data Base64 strings.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marlox::PropertyList {

// Nesting deeper than this is refused rather than followed.
inline constexpr int kMaxDepth = 64;

// Detects the form (XML when it starts with "<?xml" or "<plist", text otherwise) and the text
// encoding (UTF-8, or UTF-16 with a byte-order mark). nullopt when the bytes are not a list.
std::optional<nlohmann::json> parse(std::string_view bytes);

// A strings file: `"key" = "value";` pairs with comments, or one old-style value.
std::optional<nlohmann::json> parseText(std::string_view utf8);
std::optional<nlohmann::json> parseXml(std::string_view bytes);

}  // namespace marlox::PropertyList
