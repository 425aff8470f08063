#include "text/Language.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include "ScopedEnv.h"

using marlox::Language;
using marlox::ReportLanguage;

TEST(Language, CodesAndFolderCodes) {
    EXPECT_EQ(Language::allCases().size(), 41u);
    EXPECT_EQ(Language::allCases()[8], Language(Language::pt));
    EXPECT_EQ(Language::fromRawValue("pt"), Language(Language::pt));
    for (const char* notACode : {"pt-PT", "en_US", "EN", "", "en-US"})
        EXPECT_FALSE(Language::fromRawValue(notACode)) << notACode;
    EXPECT_EQ(Language::fromLproj("pt-PT"), Language(Language::pt));
    EXPECT_FALSE(Language::fromLproj("pt"));
    EXPECT_EQ(Language(Language::pt).lproj(), "pt-PT");
    EXPECT_EQ(Language(Language::zhHant).localeIdentifier(), "zh-Hant-TW");
    EXPECT_EQ(std::string(Language(Language::zhHant).locale().getScript()), "Hant");
    EXPECT_EQ(Language(Language::ar).localeIdentifier(), "ar");
    for (Language l : Language::allCases())
        EXPECT_EQ(Language::fromLproj(l.lproj()), l) << l.rawValue();
}

TEST(Language, DirectionAndTracking) {
    for (Language l : Language::allCases()) {
        const bool rtl = l == Language::he || l == Language::ar || l == Language::fa;
        EXPECT_EQ(ReportLanguage(l).dir(), rtl ? "rtl" : "ltr") << l.rawValue();
    }
    EXPECT_EQ(Language(Language::ar).copyTracking(0.1, 20), 0);
    EXPECT_EQ(Language(Language::fa).copyTracking(3.0), 0);
    EXPECT_DOUBLE_EQ(Language(Language::he).copyTracking(0.1, 20), 2.0);
    EXPECT_DOUBLE_EQ(Language::lockupTracking(0.1, 20), 2.0);
    EXPECT_EQ(Language::directionFromRawValue("rtl"), Language::Direction::rightToLeft);
    EXPECT_FALSE(Language::directionFromRawValue("RTL"));
}

TEST(ReportLanguage, FromFolderCode) {
    EXPECT_EQ(ReportLanguage::fromLproj(std::nullopt), ReportLanguage::english());
    EXPECT_EQ(ReportLanguage::fromLproj("pt"), ReportLanguage::english());
    EXPECT_EQ(ReportLanguage::fromLproj("xx"), ReportLanguage::english());
    EXPECT_EQ(ReportLanguage::fromLproj("pt-PT").language(), Language::pt);
    EXPECT_EQ(ReportLanguage::fromLproj("pt-BR").language(), Language::ptBR);
    EXPECT_EQ(ReportLanguage(Language::pt).htmlLang(), "pt-PT");
    EXPECT_EQ(ReportLanguage(Language::zhHant).lproj(), "zh-Hant");
}

TEST(ReportLanguage, CurrentAndTableFolder) {
    EXPECT_EQ(ReportLanguage::current(), ReportLanguage::english());
    ReportLanguage::setCurrent(ReportLanguage(Language::de));
    EXPECT_EQ(ReportLanguage::current().language(), Language::de);
    ReportLanguage::setCurrent(ReportLanguage::english());

    ReportLanguage::setResourceRoot("/opt/res");
    EXPECT_EQ(ReportLanguage::english().tableURL(), std::filesystem::path("/opt/res/en.lproj"));
    EXPECT_EQ(ReportLanguage(Language::frCA).tableURL(), std::filesystem::path("/opt/res/fr-CA.lproj"));
    ReportLanguage::setResourceRoot(std::nullopt);

    marlox::test::ScopedEnv resources("MARLOX_RESOURCES", "/nonexistent-marlox-resources");
    EXPECT_FALSE(ReportLanguage::english().tableURL());
}

TEST(Language, PluralCategoryExamples) {
    struct Case { Language::Value l; std::int64_t n; const char* category; };
    const Case cases[] = {
        {Language::en, -1, "one"}, {Language::pl, 0, "many"}, {Language::pl, 22, "few"}, {Language::pl, 12, "many"},
        {Language::ru, 111, "many"}, {Language::ru, 21, "one"}, {Language::ro, 101, "few"}, {Language::ro, 120, "other"},
        {Language::ar, 0, "zero"}, {Language::ar, 100, "other"}, {Language::ar, 111, "many"}, {Language::fr, 0, "one"},
        {Language::fr, 2000000, "many"}, {Language::lv, 0, "zero"}, {Language::lv, 111, "zero"}, {Language::ja, 1, "other"},
        {Language::es, 0, "other"}, {Language::sl, 102, "two"}, {Language::lt, 11, "other"},
        {Language::en, INT64_MIN, "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Language(c.l).pluralCategory(c.n), c.category) << Language(c.l).rawValue() << " " << c.n;
}

// Every language's rule agrees with ICU's CLDR data for integer counts.
TEST(Language, PluralCategoryMatchesIcu) {
    std::vector<std::int64_t> counts;
    for (std::int64_t n = 0; n <= 250; ++n) counts.push_back(n);
    for (std::int64_t n : {1000, 1001, 1011, 1021, 10000, 100000, 1000000, 2000000, 3000001, 1000000000})
        counts.push_back(n);
    for (Language l : Language::allCases()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(l.locale(), status));
        ASSERT_TRUE(U_SUCCESS(status)) << l.rawValue();
        for (std::int64_t n : counts) {
            std::string icu;
            rules->select(static_cast<double>(n)).toUTF8String(icu);
            EXPECT_EQ(l.pluralCategory(n), icu) << l.rawValue() << " " << n;
        }
        // The listed categories are the ones ICU knows for the language.
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
        std::set<std::string> icuKeywords;
        while (const char* k = keywords->next(nullptr, status)) icuKeywords.insert(k);
        std::set<std::string> ours(l.pluralCategories().begin(), l.pluralCategories().end());
        EXPECT_EQ(ours, icuKeywords) << l.rawValue();
    }
}
