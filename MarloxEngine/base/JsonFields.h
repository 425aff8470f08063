#pragma once
// Small readers for members of JSON documents the engine reads back (records, settings).
// Integers are accepted as JSON integers or as whole-number doubles within range.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marlox::JsonFields {

// A signed 64-bit integer; none for another type, a fraction or a value out of range.
inline std::optional<std::int64_t> int64(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// An unsigned 64-bit integer; none for another type, a negative value, a fraction or a value
// out of range.
inline std::optional<std::uint64_t> uint64(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return i < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(i));
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 18446744073709551616.0)
            return static_cast<std::uint64_t>(d);
    }
    return std::nullopt;
}

// The member named `key` of an object; null when `object` is not an object or lacks it.
inline const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Reading an optional member: absent (missing or null) is fine, a present value of the wrong
// type makes the enclosing document unreadable.
template <class T>
struct Optional {
    bool ok = true;
    std::optional<T> value;
};

inline Optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = member(object, key);
    if (!m || m->is_null()) return {};
    if (!m->is_string()) return {false, std::nullopt};
    return {true, m->get<std::string>()};
}

inline Optional<bool> optionalBool(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = member(object, key);
    if (!m || m->is_null()) return {};
    if (!m->is_boolean()) return {false, std::nullopt};
    return {true, m->get<bool>()};
}

inline std::optional<std::string> requiredString(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = member(object, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

inline std::optional<bool> requiredBool(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = member(object, key);
    if (!m || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

inline std::optional<std::int64_t> requiredInt64(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = member(object, key);
    if (!m) return std::nullopt;
    return int64(*m);
}

}  // namespace marlox::JsonFields
