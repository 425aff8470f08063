#include "text/Language.h"

#include <mutex>
#include <utility>

#include "platform/ResourceFolder.h"

namespace marlox {
namespace {

using D = Language::Direction;

constexpr std::array<Language::Row, Language::count> kRows{{
    {"en", "English (US)", "English (US)", "en-US", D::leftToRight},
    {"en-GB", "English (UK)", "English (UK)", "en-GB", D::leftToRight},
    {"fr", "French (France)", "Français (France)", "fr-FR", D::leftToRight},
    {"fr-CA", "French (Canada)", "Français (Canada)", "fr-CA", D::leftToRight},
    {"de", "German", "Deutsch", "de-DE", D::leftToRight},
    {"es", "Spanish (Spain)", "Español (España)", "es-ES", D::leftToRight},
    {"es-419", "Spanish (Latin America)", "Español (Latinoamérica)", "es-MX", D::leftToRight},
    {"it", "Italian", "Italiano", "it-IT", D::leftToRight},
    {"pt", "Portuguese (Portugal)", "Português (Portugal)", "pt-PT", D::leftToRight},
    {"pt-BR", "Portuguese (Brazil)", "Português (Brasil)", "pt-BR", D::leftToRight},
    {"nl", "Dutch", "Nederlands", "nl-NL", D::leftToRight},
    {"sv", "Swedish", "Svenska", "sv-SE", D::leftToRight},
    {"da", "Danish", "Dansk", "da-DK", D::leftToRight},
    {"nb", "Norwegian", "Norsk bokmål", "nb-NO", D::leftToRight},
    {"fi", "Finnish", "Suomi", "fi-FI", D::leftToRight},
    {"pl", "Polish", "Polski", "pl-PL", D::leftToRight},
    {"cs", "Czech", "Čeština", "cs-CZ", D::leftToRight},
    {"sk", "Slovak", "Slovenčina", "sk-SK", D::leftToRight},
    {"hu", "Hungarian", "Magyar", "hu-HU", D::leftToRight},
    {"ro", "Romanian", "Română", "ro-RO", D::leftToRight},
    {"hr", "Croatian", "Hrvatski", "hr-HR", D::leftToRight},
    {"sl", "Slovenian", "Slovenščina", "sl-SI", D::leftToRight},
    {"lt", "Lithuanian", "Lietuvių", "lt-LT", D::leftToRight},
    {"lv", "Latvian", "Latviešu", "lv-LV", D::leftToRight},
    {"et", "Estonian", "Eesti", "et-EE", D::leftToRight},
    {"el", "Greek", "Ελληνικά", "el-GR", D::leftToRight},
    {"ru", "Russian", "Русский", "ru-RU", D::leftToRight},
    {"uk", "Ukrainian", "Українська", "uk-UA", D::leftToRight},
    {"bg", "Bulgarian", "Български", "bg-BG", D::leftToRight},
    {"tr", "Turkish", "Türkçe", "tr-TR", D::leftToRight},
    {"ca", "Catalan", "Català", "ca-ES", D::leftToRight},
    {"id", "Bahasa Indonesia", "Bahasa Indonesia", "id-ID", D::leftToRight},
    {"vi", "Vietnamese", "Tiếng Việt", "vi-VN", D::leftToRight},
    {"th", "Thai", "ไทย", "th-TH", D::leftToRight},
    {"he", "Hebrew", "עברית", "he-IL", D::rightToLeft},
    {"ar", "Arabic", "العربية", "ar", D::rightToLeft},
    {"fa", "Farsi", "فارسی", "fa-IR", D::rightToLeft},
    {"ja", "Japanese", "日本語", "ja-JP", D::leftToRight},
    {"ko", "Korean", "한국어", "ko-KR", D::leftToRight},
    {"zh-Hant", "Chinese (Traditional)", "繁體中文", "zh-Hant-TW", D::leftToRight},
    {"zh-Hans", "Chinese (Simplified)", "简体中文", "zh-Hans-CN", D::leftToRight},
}};

constexpr std::string_view kZero = "zero", kOne = "one", kTwo = "two", kFew = "few", kMany = "many", kOther = "other";

// The plural rule families; each language belongs to one.
enum class Rule { oneOther, french, spanish, polish, czech, romanian, croatian, russian, slovenian,
                  lithuanian, latvian, hebrew, arabic, persian, otherOnly };

Rule ruleOf(Language::Value v) {
    using L = Language;
    switch (v) {
    case L::fr: case L::frCA: case L::ptBR: return Rule::french;
    case L::es: case L::es419: case L::it: case L::pt: case L::ca: return Rule::spanish;
    case L::pl: return Rule::polish;
    case L::cs: case L::sk: return Rule::czech;
    case L::ro: return Rule::romanian;
    case L::hr: return Rule::croatian;
    case L::ru: case L::uk: return Rule::russian;
    case L::sl: return Rule::slovenian;
    case L::lt: return Rule::lithuanian;
    case L::lv: return Rule::latvian;
    case L::he: return Rule::hebrew;
    case L::ar: return Rule::arabic;
    case L::fa: return Rule::persian;
    case L::id: case L::vi: case L::th: case L::ja: case L::ko: case L::zhHant: case L::zhHans: return Rule::otherOnly;
    default: return Rule::oneOther;
    }
}

struct ReportLanguageState {
    std::mutex lock;
    Language current = Language::en;
    std::optional<std::filesystem::path> resourceRoot;
};

ReportLanguageState& reportState() {
    static ReportLanguageState state;  // created once, also under concurrent first use
    return state;
}

}  // namespace

std::optional<Language::Direction> Language::directionFromRawValue(std::string_view s) {
    if (s == "ltr") return Direction::leftToRight;
    if (s == "rtl") return Direction::rightToLeft;
    return std::nullopt;
}

const std::array<Language, Language::count>& Language::allCases() {
    static const std::array<Language, count> all = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Language, count>{Language(static_cast<Value>(I))...};
    }(std::make_index_sequence<count>{});
    return all;
}

std::optional<Language> Language::fromRawValue(std::string_view code) {
    for (std::size_t i = 0; i < count; ++i)
        if (kRows[i].code == code) return Language(static_cast<Value>(i));
    return std::nullopt;
}

std::optional<Language> Language::fromLproj(std::string_view lproj) {
    if (lproj == "pt-PT") return Language(pt);
    if (lproj == "pt") return std::nullopt;
    return fromRawValue(lproj);
}

const Language::Row& Language::row() const { return kRows[value_]; }

icu::Locale Language::locale() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(std::string(localeIdentifier()), status);
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

std::string_view Language::pluralCategory(std::int64_t count) const {
    // |count| without overflow at INT64_MIN.
    const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    const std::uint64_t m10 = n % 10, m100 = n % 100;
    const bool teen = m100 >= 12 && m100 <= 14;
    switch (ruleOf(value_)) {
    case Rule::oneOther: return n == 1 ? kOne : kOther;
    case Rule::french:
        if (n <= 1) return kOne;
        return n % 1000000 == 0 ? kMany : kOther;
    case Rule::spanish:
        if (n == 1) return kOne;
        return n != 0 && n % 1000000 == 0 ? kMany : kOther;
    case Rule::polish:
        if (n == 1) return kOne;
        return m10 >= 2 && m10 <= 4 && !teen ? kFew : kMany;
    case Rule::czech:
        if (n == 1) return kOne;
        return n >= 2 && n <= 4 ? kFew : kOther;
    case Rule::romanian:
        if (n == 1) return kOne;
        return n == 0 || (m100 >= 1 && m100 <= 19) ? kFew : kOther;
    case Rule::croatian:
    case Rule::russian: {
        if (m10 == 1 && m100 != 11) return kOne;
        if (m10 >= 2 && m10 <= 4 && !teen) return kFew;
        return ruleOf(value_) == Rule::russian ? kMany : kOther;
    }
    case Rule::slovenian:
        if (m100 == 1) return kOne;
        if (m100 == 2) return kTwo;
        return m100 == 3 || m100 == 4 ? kFew : kOther;
    case Rule::lithuanian: {
        const bool teens = m100 >= 11 && m100 <= 19;
        if (m10 == 1 && !teens) return kOne;
        return m10 >= 2 && !teens ? kFew : kOther;
    }
    case Rule::latvian:
        if (m10 == 0 || (m100 >= 11 && m100 <= 19)) return kZero;
        return m10 == 1 && m100 != 11 ? kOne : kOther;
    case Rule::hebrew:
        if (n == 1) return kOne;
        return n == 2 ? kTwo : kOther;
    case Rule::arabic:
        if (n == 0) return kZero;
        if (n == 1) return kOne;
        if (n == 2) return kTwo;
        if (m100 >= 3 && m100 <= 10) return kFew;
        return m100 >= 11 ? kMany : kOther;
    case Rule::persian: return n <= 1 ? kOne : kOther;
    case Rule::otherOnly: return kOther;
    }
    return kOther;
}

std::span<const std::string_view> Language::pluralCategories() const {
    static constexpr std::string_view oneOther[] = {kOne, kOther};
    static constexpr std::string_view oneManyOther[] = {kOne, kMany, kOther};
    static constexpr std::string_view oneFewManyOther[] = {kOne, kFew, kMany, kOther};
    static constexpr std::string_view oneFewOther[] = {kOne, kFew, kOther};
    static constexpr std::string_view oneTwoFewOther[] = {kOne, kTwo, kFew, kOther};
    static constexpr std::string_view zeroOneOther[] = {kZero, kOne, kOther};
    static constexpr std::string_view oneTwoOther[] = {kOne, kTwo, kOther};
    static constexpr std::string_view all[] = {kZero, kOne, kTwo, kFew, kMany, kOther};
    static constexpr std::string_view otherOnly[] = {kOther};
    switch (ruleOf(value_)) {
    case Rule::oneOther: case Rule::persian: return oneOther;
    case Rule::french: case Rule::spanish: return oneManyOther;
    case Rule::polish: case Rule::czech: case Rule::lithuanian: case Rule::russian: return oneFewManyOther;
    case Rule::romanian: case Rule::croatian: return oneFewOther;
    case Rule::slovenian: return oneTwoFewOther;
    case Rule::latvian: return zeroOneOther;
    case Rule::hebrew: return oneTwoOther;
    case Rule::arabic: return all;
    case Rule::otherOnly: return otherOnly;
    }
    return otherOnly;
}

ReportLanguage ReportLanguage::fromLproj(const std::optional<std::string_view>& lproj) {
    if (!lproj) return english();
    if (*lproj == "pt-PT") return ReportLanguage(Language::pt);
    if (*lproj == "pt") return english();
    if (auto l = Language::fromRawValue(*lproj)) return ReportLanguage(*l);
    return english();
}

std::optional<std::filesystem::path> ReportLanguage::tableURL() const {
    std::optional<std::filesystem::path> root = resourceRoot();
    if (!root) root = applicationResourceFolder();
    if (!root) return std::nullopt;
    return *root / (std::string(lproj()) + ".lproj");
}

ReportLanguage ReportLanguage::current() {
    auto& s = reportState();
    std::lock_guard g(s.lock);
    return ReportLanguage(s.current);
}

void ReportLanguage::setCurrent(ReportLanguage language) {
    auto& s = reportState();
    std::lock_guard g(s.lock);
    s.current = language.language();
}

std::optional<std::filesystem::path> ReportLanguage::resourceRoot() {
    auto& s = reportState();
    std::lock_guard g(s.lock);
    return s.resourceRoot;
}

void ReportLanguage::setResourceRoot(std::optional<std::filesystem::path> root) {
    auto& s = reportState();
    std::lock_guard g(s.lock);
    s.resourceRoot = std::move(root);
}

}  // namespace marlox
