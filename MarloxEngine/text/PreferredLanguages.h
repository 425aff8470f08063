#pragma once
// The user's language order and the choice of the best localisations for it: the Linux
// counterpart of the platform's preferred languages and preferred-localisation matcher.
// Pure functions except where they read the process environment, a store or a folder.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ResourceFolder.h"

namespace marlox {

class UserDefaults;

using Environment = std::map<std::string, std::string>;

// The user-defaults key under which an application's language order is kept (BCP-47 tags).
inline constexpr std::string_view appleLanguagesKey = "AppleLanguages";

Environment processEnvironment();

// A POSIX locale name as a BCP-47 tag: de_AT.UTF-8@euro → de-AT, sr_RS@latin → sr-Latn-RS.
// None for C, POSIX and empty names.
std::optional<std::string> languageTagFromLocaleName(std::string_view localeName);

// The user's language order: LANGUAGE (colon-separated) when set and not empty, else the
// locale named by the first non-empty of LC_ALL, LC_MESSAGES, LANG. Empty when none applies.
std::vector<std::string> environmentLanguages(const Environment& environment);
std::vector<std::string> environmentLanguages();

// For each preference in order its best candidate, duplicates dropped; empty when none matches.
// Ranking of candidates for one preference, best first (ties go to the earlier candidate):
//  1. the same tag, ignoring case and "_" versus "-";
//  2. the same language and script (a bare preference takes its likely script and region:
//     zh-TW and zh-HK → zh-Hant, zh, zh-CN and zh-SG → zh-Hans, pt → pt-BR), the candidate
//     naming no region or the preference's region;
//  3. a candidate whose region is a macro-region holding the preference's region
//     (es-MX, es-AR → es-419);
//  4. the bare language (de-AT → de, fr-BE → fr);
//  5. the same language and script with another region (pt-BR ↔ pt-PT).
// Candidates of another script never match (zh-TW does not fall back to zh-Hans).
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& candidates,
                                                const std::vector<std::string>& preferences);

// The localisations the application ships: the "<code>.lproj" folder names of the resource
// folder, sorted; "Base" is not a language.
std::vector<std::string> shippedLocalizations(const std::optional<std::filesystem::path>& resourceFolder);

// The application's preferred localisations: the shipped ones matched against the stored
// "AppleLanguages" list when that is a non-empty list of strings, else against the
// environment's language order; {"en"} when nothing matches.
std::vector<std::string> applicationPreferredLocalizations(const std::optional<std::filesystem::path>& resourceFolder,
                                                           const UserDefaults& defaults,
                                                           const Environment& environment);
// The same over the standard store and the process environment.
std::vector<std::string> applicationPreferredLocalizations(
    const std::optional<std::filesystem::path>& resourceFolder = applicationResourceFolder());

}  // namespace marlox
