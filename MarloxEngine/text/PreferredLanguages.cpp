#include "text/PreferredLanguages.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/region.h>

#include "base/AsciiText.h"
#include "platform/UserDefaults.h"

extern char** environ;

namespace marlox {
namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) { c = c == '_' ? '-' : AsciiText::lowercased(c); }
    return out;
}

// Retired codes that systems still hand out, under the code the tables use.
std::string currentLanguageCode(std::string code) {
    if (code == "iw") return "he";
    if (code == "in") return "id";
    if (code == "ji") return "yi";
    if (code == "no") return "nb";
    return code;
}

struct Tag {
    std::string language, script, region;  // as written (script and region may be empty)
    std::string likelyScript, likelyRegion;
    bool bare() const { return script.empty() && region.empty(); }
};

std::optional<Tag> parse(std::string_view text) {
    std::string normalized(text);
    std::replace(normalized.begin(), normalized.end(), '_', '-');
    UErrorCode error = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(normalized, error);
    if (U_FAILURE(error) || locale.isBogus() || !*locale.getLanguage()) return std::nullopt;
    Tag tag{currentLanguageCode(locale.getLanguage()), locale.getScript(), locale.getCountry(), {}, {}};
    std::string written = tag.language;
    if (!tag.script.empty()) written += "-" + tag.script;
    if (!tag.region.empty()) written += "-" + tag.region;
    icu::Locale likely = icu::Locale::forLanguageTag(written, error);
    likely.addLikelySubtags(error);
    const bool known = U_SUCCESS(error) && !likely.isBogus();
    tag.likelyScript = tag.script.empty() && known ? likely.getScript() : tag.script;
    tag.likelyRegion = tag.region.empty() && known ? likely.getCountry() : tag.region;
    return tag;
}

bool regionContains(const std::string& macroRegion, const std::string& region) {
    if (macroRegion.size() != 3 || !std::isdigit(static_cast<unsigned char>(macroRegion[0])) || region.empty())
        return false;
    UErrorCode error = U_ZERO_ERROR;
    const icu::Region* outer = icu::Region::getInstance(macroRegion.c_str(), error);
    if (U_FAILURE(error) || !outer) return false;
    const icu::Region* inner = icu::Region::getInstance(region.c_str(), error);
    return U_SUCCESS(error) && inner && outer->contains(*inner);
}

// Lower is better; none when the candidate does not serve the preference at all.
std::optional<int> rank(const Tag& preference, const Tag& candidate) {
    if (candidate.language != preference.language || candidate.likelyScript != preference.likelyScript)
        return std::nullopt;
    if (!candidate.bare() && (candidate.region.empty() || candidate.region == preference.likelyRegion)) return 2;
    if (regionContains(candidate.region, preference.likelyRegion)) return 3;
    if (candidate.bare()) return 4;
    return 5;
}

}  // namespace

Environment processEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view line(*entry);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    return environment;
}

std::optional<std::string> languageTagFromLocaleName(std::string_view localeName) {
    std::string_view modifier;
    if (const auto at = localeName.find('@'); at != std::string_view::npos) {
        modifier = localeName.substr(at + 1);
        localeName = localeName.substr(0, at);
    }
    localeName = localeName.substr(0, localeName.find('.'));
    if (localeName.empty() || localeName == "C" || localeName == "POSIX") return std::nullopt;

    std::string language(localeName.substr(0, localeName.find('_')));
    std::string region;
    if (const auto underscore = localeName.find('_'); underscore != std::string_view::npos)
        region = localeName.substr(underscore + 1);
    std::string tag = language;
    if (modifier == "latin") tag += "-Latn";
    else if (modifier == "cyrillic") tag += "-Cyrl";
    if (!region.empty()) tag += "-" + region;

    UErrorCode error = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, error);
    if (U_FAILURE(error) || locale.isBogus() || !*locale.getLanguage() || language != locale.getLanguage())
        return std::nullopt;
    return tag;
}

std::vector<std::string> environmentLanguages(const Environment& environment) {
    const auto get = [&](const char* name) -> std::string_view {
        const auto it = environment.find(name);
        return it == environment.end() ? std::string_view() : std::string_view(it->second);
    };
    std::vector<std::string_view> names;
    if (const auto list = get("LANGUAGE"); !list.empty()) {
        for (std::size_t start = 0; start <= list.size();) {
            const auto colon = std::min(list.find(':', start), list.size());
            names.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    } else {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const auto value = get(variable); !value.empty()) {
                names.push_back(value);
                break;
            }
        }
    }
    std::vector<std::string> tags;
    for (const auto name : names) {
        auto tag = languageTagFromLocaleName(name);
        if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(std::move(*tag));
    }
    return tags;
}

std::vector<std::string> environmentLanguages() { return environmentLanguages(processEnvironment()); }

std::vector<std::string> preferredLocalizations(const std::vector<std::string>& candidates,
                                                const std::vector<std::string>& preferences) {
    std::vector<std::optional<Tag>> parsedCandidates;
    parsedCandidates.reserve(candidates.size());
    for (const auto& candidate : candidates) parsedCandidates.push_back(parse(candidate));

    std::vector<std::string> result;
    const auto add = [&](const std::string& candidate) {
        if (std::find(result.begin(), result.end(), candidate) == result.end()) result.push_back(candidate);
    };
    for (const auto& preference : preferences) {
        const auto wanted = lowered(preference);
        const auto exact = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const std::string& c) { return lowered(c) == wanted; });
        if (exact != candidates.end()) {
            add(*exact);
            continue;
        }
        const auto tag = parse(preference);
        if (!tag) continue;
        std::optional<std::size_t> best;
        int bestRank = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!parsedCandidates[i]) continue;
            const auto r = rank(*tag, *parsedCandidates[i]);
            if (r && (!best || *r < bestRank)) {
                best = i;
                bestRank = *r;
            }
        }
        if (best) add(candidates[*best]);
    }
    return result;
}

std::vector<std::string> shippedLocalizations(const std::optional<std::filesystem::path>& resourceFolder) {
    std::vector<std::string> codes;
    if (!resourceFolder) return codes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*resourceFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() <= 6 || !name.ends_with(".lproj") || !it->is_directory(ec)) continue;
        auto code = name.substr(0, name.size() - 6);
        if (code != "Base") codes.push_back(std::move(code));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::vector<std::string> applicationPreferredLocalizations(const std::optional<std::filesystem::path>& resourceFolder,
                                                           const UserDefaults& defaults,
                                                           const Environment& environment) {
    std::vector<std::string> preferences;
    if (const auto stored = defaults.value(std::string(appleLanguagesKey));
        stored && stored->is_array() && !stored->empty() &&
        std::all_of(stored->begin(), stored->end(), [](const auto& v) { return v.is_string(); })) {
        for (const auto& entry : *stored) preferences.push_back(entry.template get<std::string>());
    } else {
        preferences = environmentLanguages(environment);
    }
    auto result = preferredLocalizations(shippedLocalizations(resourceFolder), preferences);
    if (result.empty()) result.push_back("en");
    return result;
}

std::vector<std::string> applicationPreferredLocalizations(const std::optional<std::filesystem::path>& resourceFolder) {
    return applicationPreferredLocalizations(resourceFolder, UserDefaults::standard(), processEnvironment());
}

}  // namespace marlox
