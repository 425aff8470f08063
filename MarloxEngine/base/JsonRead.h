#pragma once
// Reading a JSON document that came from outside (records, card records, presets, settings, the
// answers of tools): its size and nesting are bounded before a tree is built, and bad input is a
// value, never an exception. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/JsonFields.h"

namespace marlox::JsonRead {

struct Limits {
    std::size_t maxBytes = 0;
    int maxNesting = 64;
};

// Why a text is no document within the limits.
struct Refusal {
    enum class Kind { tooLarge, tooDeep, notJson };
    Kind kind = Kind::notJson;
    std::size_t position = 0;  // where the text goes wrong, in bytes, 1-based as the parser counts (notJson)
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Whether a JSON text nests arrays and objects no deeper than `maxDepth` (brackets inside strings
// do not count). Checked before parsing, so a hostile text never drives reading, copying,
// writing or freeing a value into deep recursion.
bool withinDepth(std::string_view text, int maxDepth);

// The document, or why it is refused. A text nesting deeper than the limit is refused before it is
// parsed.
std::variant<nlohmann::json, Refusal> parse(std::string_view text, Limits limits);

// The refusal in a sentence, for reasons that travel in English.
std::string describe(const Refusal& refusal);

// The document, or none when `parse` refuses it.
std::optional<nlohmann::json> document(std::string_view text, Limits limits);

// Reads one document's members, remembering whether any of them failed.
class Members {
public:
    explicit Members(const nlohmann::json& object) : object_(object) {}
    bool ok() const { return ok_; }

    std::string string(std::string_view key) { return required<std::string>(key, [](const nlohmann::json& v) {
        return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    }); }
    std::int64_t int64(std::string_view key) { return required<std::int64_t>(key, JsonFields::int64); }
    double number(std::string_view key) { return required<double>(key, readNumber); }
    std::vector<std::string> strings(std::string_view key) { return required<std::vector<std::string>>(key, readStrings); }
    std::map<std::string, std::string> stringMap(std::string_view key) { return required<std::map<std::string, std::string>>(key, readStringMap); }

    std::optional<std::string> optString(std::string_view key) {
        return optional(key, [](const nlohmann::json& v) {
            return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
        });
    }
    std::optional<std::int64_t> optInt64(std::string_view key) { return optional(key, JsonFields::int64); }
    std::optional<bool> optBool(std::string_view key) {
        return optional(key, [](const nlohmann::json& v) {
            return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
        });
    }
    std::optional<std::vector<std::string>> optStrings(std::string_view key) { return optional(key, readStrings); }
    std::optional<std::map<std::string, std::string>> optStringMap(std::string_view key) {
        return optional(key, readStringMap);
    }
    template <class T, class Read>
    std::optional<std::vector<T>> optList(std::string_view key, Read read) {
        return optional(key, [&](const nlohmann::json& v) -> std::optional<std::vector<T>> {
            if (!v.is_array()) return std::nullopt;
            std::vector<T> out;
            out.reserve(v.size());
            for (const auto& item : v) {
                auto element = read(item);
                if (!element) return std::nullopt;
                out.push_back(std::move(*element));
            }
            return out;
        });
    }
    template <class Read>
    auto optValue(std::string_view key, Read read) { return optional(key, read); }

private:
    static std::optional<double> readNumber(const nlohmann::json& v) {
        return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
    }
    static std::optional<std::vector<std::string>> readStrings(const nlohmann::json& v) {
        if (!v.is_array()) return std::nullopt;
        std::vector<std::string> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            if (!item.is_string()) return std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    }
    static std::optional<std::map<std::string, std::string>> readStringMap(const nlohmann::json& v) {
        if (!v.is_object()) return std::nullopt;
        std::map<std::string, std::string> out;
        for (const auto& [key, value] : v.items()) {
            if (!value.is_string()) return std::nullopt;
            out.emplace(key, value.get<std::string>());
        }
        return out;
    }

    template <class T, class Read>
    T required(std::string_view key, Read read) {
        const nlohmann::json* m = JsonFields::member(object_, key);
        if (!m) {
            ok_ = false;
            return T{};
        }
        auto value = read(*m);
        if (!value) {
            ok_ = false;
            return T{};
        }
        return std::move(*value);
    }

    template <class Read>
    auto optional(std::string_view key, Read read) -> decltype(read(std::declval<const nlohmann::json&>())) {
        const nlohmann::json* m = JsonFields::member(object_, key);
        if (!m || m->is_null()) return std::nullopt;
        auto value = read(*m);
        if (!value) ok_ = false;
        return value;
    }

    const nlohmann::json& object_;
    bool ok_ = true;
};

}  // namespace marlox::JsonRead
