#include "text/AppLanguageStore.h"

#include <algorithm>

namespace marlox {

std::optional<std::vector<std::string>> AppLanguageStore::stored() const {
    const auto dictionary = domain.persistentDomain();
    if (!dictionary) return std::nullopt;
    const auto it = dictionary->find(std::string(appleLanguagesKey));
    if (it == dictionary->end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& entry : *it) {
        if (!entry.is_string()) return std::nullopt;
        list.push_back(entry.get<std::string>());
    }
    return list;
}

std::optional<Language> AppLanguageStore::overrideFromStored(const std::optional<std::vector<std::string>>& stored) {
    if (!stored || stored->empty()) return std::nullopt;
    std::string entry = stored->front();
    std::replace(entry.begin(), entry.end(), '_', '-');
    if (entry == "pt-PT") return Language::pt;
    if (entry != "pt") {
        if (const auto language = Language::fromRawValue(entry)) return language;
    }
    // A regional variant the tables do not carry falls back to its language (fr-BE → fr),
    // except Portuguese, whose bare code would wrongly stand for Portugal.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start < entry.size();) {
        const auto dash = std::min(entry.find('-', start), entry.size());
        if (dash > start) pieces.push_back(std::string_view(entry).substr(start, dash - start));
        start = dash + 1;
    }
    if (pieces.size() < 2 || pieces.front() == "pt") return std::nullopt;
    return Language::fromRawValue(pieces.front());
}

bool AppLanguageStore::isChange(std::optional<Language> choice) const {
    const auto current = override();
    if (choice) return !(current && *current == *choice);
    if (current) return true;
    return stored().has_value();
}

void AppLanguageStore::write(std::optional<Language> choice) const {
    // A failed write leaves the previous choice in force; the caller has nothing to report.
    if (choice)
        defaults.set(std::string(appleLanguagesKey), nlohmann::json::array({std::string(choice->lproj())}));
    else
        defaults.remove(std::string(appleLanguagesKey));
}

std::optional<std::vector<std::string>> AppLanguageStore::globalDevicePreferences(const Environment& environment) {
    auto languages = environmentLanguages(environment);
    if (languages.empty()) return std::nullopt;
    return languages;
}

std::optional<std::vector<std::string>> AppLanguageStore::globalDevicePreferences() {
    return globalDevicePreferences(processEnvironment());
}

Language AppLanguageStore::deviceLanguage(const std::optional<std::vector<std::string>>& devicePreferences,
                                          bool hasOverride, const std::vector<std::string>& localizations,
                                          const std::vector<std::string>& processPreferences) {
    const bool deviceListed = devicePreferences && !devicePreferences->empty();
    if (!deviceListed && hasOverride) return Language::en;
    const auto& preferences = deviceListed ? *devicePreferences : processPreferences;

    std::vector<std::string> candidates = localizations;
    if (candidates.empty()) {
        for (Language language : Language::allCases()) candidates.emplace_back(language.lproj());
    }
    const auto matched = preferredLocalizations(candidates, preferences);
    const std::string first = matched.empty() ? std::string() : matched.front();
    if (first == "pt-PT") return Language::pt;
    if (first == "pt") return Language::en;
    return Language::fromRawValue(first).value_or(Language::en);
}

}  // namespace marlox
