#pragma once
// The interface language the user pinned, kept as the application's "AppleLanguages" list,
// and the language the system's own order would give. Called on the main thread; keeps no
// state beyond the two store references.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserDefaults.h"
#include "text/Language.h"
#include "text/PreferredLanguages.h"

namespace marlox {

struct AppLanguageStore {
    static constexpr std::string_view appleLanguagesKey = marlox::appleLanguagesKey;

    // On this platform a store file is a defaults domain, so `domain` is the store read back
    // by `stored` (normally `defaults` itself, or another store over the same file). Both
    // must outlive this value.
    UserDefaults& defaults;
    const UserDefaults& domain;

    AppLanguageStore(UserDefaults& defaults, const UserDefaults& domain) : defaults(defaults), domain(domain) {}
    explicit AppLanguageStore(UserDefaults& defaults) : AppLanguageStore(defaults, defaults) {}

    // The stored list when the domain holds a list of strings under the key.
    std::optional<std::vector<std::string>> stored() const;
    // The supported language a stored list names, if any.
    static std::optional<Language> overrideFromStored(const std::optional<std::vector<std::string>>& stored);
    std::optional<Language> override() const { return overrideFromStored(stored()); }
    bool isChange(std::optional<Language> choice) const;
    // Stores the language's folder code as a one-element list, or removes the entry for none.
    void write(std::optional<Language> choice) const;

    // The system-wide language order: here the environment's, none when it names no language.
    static std::optional<std::vector<std::string>> globalDevicePreferences();
    static std::optional<std::vector<std::string>> globalDevicePreferences(const Environment& environment);
    // The supported language the system's preferences give among the shipped localisations.
    static Language deviceLanguage(const std::optional<std::vector<std::string>>& devicePreferences, bool hasOverride,
                                   const std::vector<std::string>& localizations,
                                   const std::vector<std::string>& processPreferences);
};

}  // namespace marlox
