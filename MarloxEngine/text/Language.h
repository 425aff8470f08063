#pragma once
// The 41 interface and document languages, their plural rules, and the process-wide
// report language.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <unicode/locid.h>

namespace marlox {

class Language {
public:
    enum Value : std::uint8_t {
        en, enGB, fr, frCA, de, es, es419, it, pt, ptBR, nl, sv, da, nb, fi, pl, cs, sk, hu, ro, hr,
        sl, lt, lv, et, el, ru, uk, bg, tr, ca, id, vi, th, he, ar, fa, ja, ko, zhHant, zhHans,
    };
    static constexpr std::size_t count = 41;

    enum class Direction { leftToRight, rightToLeft };
    static std::string_view directionRawValue(Direction d) { return d == Direction::leftToRight ? "ltr" : "rtl"; }
    static std::optional<Direction> directionFromRawValue(std::string_view s);

    struct Row {
        std::string_view code, name, native, locale;
        Direction direction;
    };

    constexpr Language(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(Language a, Language b) { return a.value_ == b.value_; }

    static const std::array<Language, count>& allCases();
    static constexpr Language defaultLanguage() { return en; }
    // Exact, case-sensitive code; "pt-PT" and "en-US" are not codes.
    static std::optional<Language> fromRawValue(std::string_view code);
    // Folder code: "pt-PT" is Portuguese (Portugal), a bare "pt" is nothing.
    static std::optional<Language> fromLproj(std::string_view lproj);

    const Row& row() const;
    std::string_view rawValue() const { return row().code; }
    std::string_view saasCode() const { return rawValue(); }
    std::string_view lproj() const { return value_ == pt ? "pt-PT" : rawValue(); }
    std::string_view name() const { return row().name; }
    std::string_view native() const { return row().native; }
    std::string_view localeIdentifier() const { return row().locale; }
    Direction direction() const { return row().direction; }
    icu::Locale locale() const;
    bool isRightToLeft() const { return direction() == Direction::rightToLeft; }
    bool usesArabicScript() const { return value_ == ar || value_ == fa; }
    bool tracksLetters() const { return !usesArabicScript(); }

    // Letter-spacing of display copy in points (tracking in ems times point size); 0 in Arabic script.
    double copyTracking(double ems, double pointSize) const { return tracksLetters() ? ems * pointSize : 0; }
    double copyTracking(double points) const { return tracksLetters() ? points : 0; }
    static double lockupTracking(double ems, double pointSize) { return ems * pointSize; }

    // CLDR cardinal category ("zero" … "other") of an integer count.
    std::string_view pluralCategory(std::int64_t count) const;
    std::span<const std::string_view> pluralCategories() const;

private:
    Value value_;
};

class ReportLanguage {
public:
    constexpr explicit ReportLanguage(Language language) : language_(language) {}
    static constexpr ReportLanguage english() { return ReportLanguage(Language::en); }
    // Never fails: absent, a bare "pt" and unknown codes give English; "pt-PT" gives Portuguese.
    static ReportLanguage fromLproj(const std::optional<std::string_view>& lproj);

    constexpr Language language() const { return language_; }
    friend constexpr bool operator==(ReportLanguage a, ReportLanguage b) { return a.language_ == b.language_; }

    std::string_view lproj() const { return language_.lproj(); }
    std::string_view description() const { return lproj(); }
    std::string_view htmlLang() const { return lproj(); }
    std::string_view dir() const { return language_.isRightToLeft() ? "rtl" : "ltr"; }
    icu::Locale locale() const { return language_.locale(); }
    std::string_view native() const { return language_.native(); }
    bool isRightToLeft() const { return language_.isRightToLeft(); }

    // The folder of this language's strings table (not checked for existence); none when
    // no resource root is set and the application has no resources folder.
    std::optional<std::filesystem::path> tableURL() const;

    // Process-wide state; each read or write takes the state's lock for that access only.
    static ReportLanguage current();
    static void setCurrent(ReportLanguage language);
    static std::optional<std::filesystem::path> resourceRoot();
    static void setResourceRoot(std::optional<std::filesystem::path> root);

private:
    Language language_;
};

}  // namespace marlox
