#include "naming/TransferElement.h"

#include "naming/Tokens.h"
#include "text/UnicodeText.h"

namespace marlox {

std::string_view TransferElement::rawValue(Kind kind) {
    switch (kind) {
        case Kind::text: return "text";
        case Kind::dropdown: return "dropdown";
        case Kind::date: return "date";
        case Kind::counter: return "counter";
    }
    return "text";
}

std::optional<TransferElement::Kind> TransferElement::kindFromRawValue(std::string_view stored) {
    for (Kind kind : {Kind::text, Kind::dropdown, Kind::date, Kind::counter})
        if (rawValue(kind) == stored) return kind;
    return std::nullopt;
}

bool TransferElement::needsValue(const std::optional<std::string>& provided) const {
    if (hidden || isSelfResolving()) return false;
    if (!defaultValue.empty()) return false;
    if (!provided) return true;
    return UnicodeText::trimmingWhitespace(*provided).empty();
}

std::string TransferElement::value(const std::optional<std::string>& provided, Moment effectiveDate,
                                   std::int64_t counter) const {
    switch (kind) {
        case Kind::text:
        case Kind::dropdown: {
            std::string typed = provided ? UnicodeText::trimmingWhitespace(*provided) : std::string();
            return typed.empty() ? defaultValue : typed;
        }
        case Kind::date: {
            const std::string pattern = UnicodeText::trimHorizontal(defaultValue);
            return Tokens::formatDate(effectiveDate, pattern.empty() ? defaultDatePattern : std::string_view(pattern));
        }
        case Kind::counter: return Tokens::formatCounter(counter, defaultValue);
    }
    return {};
}

std::map<std::string, std::string> TransferElement::values(const std::vector<TransferElement>& elements,
                                                           const std::map<std::string, std::string>& provided,
                                                           Moment effectiveDate, std::int64_t counter) {
    std::map<std::string, std::string> out;
    for (const TransferElement& element : elements) {
        if (element.name.empty()) continue;
        const auto typed = provided.find(element.name);
        const std::optional<std::string> text =
            typed == provided.end() ? std::nullopt : std::optional<std::string>(typed->second);
        out[element.name] = element.value(text, effectiveDate, counter);
    }
    return out;
}

std::set<std::string> TransferElement::freeTextNames(const std::vector<TransferElement>& elements) {
    std::set<std::string> out;
    for (const TransferElement& element : elements)
        if (!element.name.empty() && !element.isSelfResolving()) out.insert(element.name);
    return out;
}

nlohmann::json TransferElement::toJson() const {
    return {
        {"id", id},
        {"name", name},
        {"defaultValue", defaultValue},
        {"kind", std::string(rawValue(kind))},
        {"choices", choices},
        {"hidden", hidden},
    };
}

std::optional<TransferElement> TransferElement::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> const std::string* {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string *id = text("id"), *name = text("name"), *defaultValue = text("defaultValue"), *kind = text("kind");
    const auto choices = json.find("choices");
    const auto hidden = json.find("hidden");
    if (!id || !name || !defaultValue || !kind || choices == json.end() || !choices->is_array() ||
        hidden == json.end() || !hidden->is_boolean())
        return std::nullopt;
    const auto parsedKind = kindFromRawValue(*kind);
    if (!parsedKind) return std::nullopt;

    TransferElement element{*id, *name, *defaultValue, *parsedKind, {}, hidden->get<bool>()};
    for (const auto& choice : *choices) {
        if (!choice.is_string()) return std::nullopt;
        element.choices.push_back(choice.get<std::string>());
    }
    return element;
}

}  // namespace marlox
