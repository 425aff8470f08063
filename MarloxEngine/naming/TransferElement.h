#pragma once
// Naming elements: details the user defines once (a client, a shoot day, a roll counter) and
// uses by name in braces in folder, rename and card-name formats. A plain value.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Clock.h"

namespace marlox {

struct TransferElement {
    // Text and dropdown values are typed by the user; date and counter values resolve themselves.
    enum class Kind { text, dropdown, date, counter };

    std::string id;    // stable identity in lists and editors
    std::string name;  // used in braces; an empty name contributes nothing
    // Text and dropdown: the value when none is typed. Date: the date pattern. Counter: the
    // first number and the width ("001").
    std::string defaultValue;
    Kind kind = Kind::text;
    std::vector<std::string> choices;  // offered by a dropdown; values are not checked against it
    bool hidden = false;               // never asks for a value

    static constexpr std::string_view defaultDatePattern = "yyyy-MM-dd";

    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view stored);

    bool isSelfResolving() const { return kind == Kind::date || kind == Kind::counter; }
    // Whether the user still has to type a value before an offload.
    bool needsValue(const std::optional<std::string>& provided) const;
    // This element's value for one offload.
    std::string value(const std::optional<std::string>& provided, Moment effectiveDate, std::int64_t counter) const;

    // Element name → value, in list order (a later element of the same name wins); elements
    // without a name are left out. `provided` is keyed by element name, not id.
    static std::map<std::string, std::string> values(const std::vector<TransferElement>& elements,
                                                     const std::map<std::string, std::string>& provided,
                                                     Moment effectiveDate, std::int64_t counter);
    // Names of the text and dropdown elements, hidden ones included.
    static std::set<std::string> freeTextNames(const std::vector<TransferElement>& elements);

    friend bool operator==(const TransferElement&, const TransferElement&) = default;

    nlohmann::json toJson() const;
    // Needs all six keys with their types and one of the four kinds.
    static std::optional<TransferElement> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
