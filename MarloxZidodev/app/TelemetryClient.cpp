#include "app/TelemetryClient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

#include <unicode/locid.h>

namespace marlox::zidodev {

void InertTelemetryClient::recordInitialConsent(bool enabled) {
    state_ = enabled ? TelemetryConsentState::granted : TelemetryConsentState::declined;
}

void InertTelemetryClient::setEnabled(bool enabled) {
    state_ = enabled ? TelemetryConsentState::granted : TelemetryConsentState::switchedOff;
}

namespace {

constexpr std::array<std::string_view, 42> consentRegions{
    "AT", "AX", "BE", "BG", "CA", "CH", "CY", "CZ", "DE", "DK", "EE", "ES", "EU", "FI",
    "FR", "GB", "GF", "GP", "GR", "HR", "HU", "IE", "IS", "IT", "LI", "LT", "LU", "LV",
    "MF", "MQ", "MT", "NL", "NO", "PL", "PT", "RE", "RO", "SE", "SI", "SK", "UK", "YT"};

// ICU's list of assigned ISO 3166-1 codes, with the alpha-3 forms mapped to them.
struct Assigned {
    std::set<std::string, std::less<>> alpha2;
    std::map<std::string, std::string, std::less<>> alpha3;
    Assigned() {
        for (const char* const* code = icu::Locale::getISOCountries(); *code; ++code) {
            alpha2.insert(*code);
            const icu::Locale locale("", *code);
            if (const char* three = locale.getISO3Country(); three && *three) alpha3[three] = *code;
        }
    }
};

const Assigned& assigned() {
    static const Assigned table;
    return table;
}

}  // namespace

bool consentRequired(const std::optional<std::string>& region) {
    if (!region) return true;
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = region->find_first_not_of(blanks);
    if (first == std::string::npos) return true;
    std::string code = region->substr(first, region->find_last_not_of(blanks) - first + 1);
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const auto three = assigned().alpha3.find(code); three != assigned().alpha3.end()) code = three->second;
    if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return true;
    if (std::find(consentRegions.begin(), consentRegions.end(), code) != consentRegions.end()) return true;
    // User-assigned codes (AA, QM–QZ, XA–XZ, ZZ) name no country, even where ICU lists one (XK).
    if (code == "AA" || code == "ZZ" || code[0] == 'X' || (code[0] == 'Q' && code[1] >= 'M')) return true;
    return !assigned().alpha2.contains(code);
}

}  // namespace marlox::zidodev
