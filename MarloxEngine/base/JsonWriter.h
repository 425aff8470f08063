#pragma once
// The one JSON writer for every file and payload the engine produces.
// Layout of the pretty form: two-space indent, one member per line, "key" : value,
// empty containers as [] and {}. Reading JSON goes through nlohmann-json directly.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace marlox {

struct JsonStyle {
    bool pretty = true;
    bool sortedKeys = true;     // byte order of the UTF-8 keys, at every level
    bool escapeSlashes = true;  // "/" written as "\/"
};

inline constexpr JsonStyle kCompactSorted{false, true, true};

// Serialises a value; nullopt when it holds a number that is not finite.
// Bytes that are not valid UTF-8 are written as U+FFFD, so the output is always valid JSON.
std::optional<std::string> writeJson(const nlohmann::json& value, JsonStyle style = {});
std::optional<std::string> writeJson(const nlohmann::ordered_json& value, JsonStyle style = {});

// Appends the JSON string literal of `text` (quotes included).
void appendJsonString(std::string& out, std::string_view text, bool escapeSlashes = true);

}  // namespace marlox
