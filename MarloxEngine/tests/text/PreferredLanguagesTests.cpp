#include "text/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "platform/UserDefaults.h"
#include "text/Language.h"

namespace {

namespace fs = std::filesystem;
using marlox::Environment;
using marlox::preferredLocalizations;
using Strings = std::vector<std::string>;

Strings allFolderCodes() {
    Strings codes;
    for (marlox::Language language : marlox::Language::allCases()) codes.emplace_back(language.lproj());
    return codes;
}

TEST(PreferredLanguages, LocaleNamesBecomeLanguageTags) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"de_AT.UTF-8@euro", "de-AT"}, {"en_US.UTF-8", "en-US"}, {"pt_BR", "pt-BR"},   {"fr", "fr"},
        {"zh_TW.Big5", "zh-TW"},       {"sr_RS@latin", "sr-Latn-RS"}, {"ca_ES@valencia", "ca-ES"},
        {"C", std::nullopt},           {"POSIX", std::nullopt},       {"C.UTF-8", std::nullopt},
        {"", std::nullopt},            {"!!", std::nullopt},          {".UTF-8", std::nullopt},
    };
    for (const auto& [name, tag] : cases) EXPECT_EQ(marlox::languageTagFromLocaleName(name), tag) << name;
}

TEST(PreferredLanguages, EnvironmentOrder) {
    const std::pair<Environment, Strings> cases[] = {
        {{{"LANGUAGE", "de_AT:de:en"}, {"LANG", "fr_FR.UTF-8"}}, {"de-AT", "de", "en"}},
        {{{"LANGUAGE", "::fr:C:fr_FR:fr"}}, {"fr", "fr-FR"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", "it_IT.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, {"it-IT"}},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "nb_NO.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, {"nb-NO"}},
        {{{"LANG", "ja_JP.UTF-8"}}, {"ja-JP"}},
        // The first set variable decides, even when it names the C locale.
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, {}},
        {{{"LC_CTYPE", "de_DE.UTF-8"}}, {}},
        {{}, {}},
    };
    for (const auto& [environment, expected] : cases) {
        EXPECT_EQ(marlox::environmentLanguages(environment), expected)
            << (environment.empty() ? "" : environment.begin()->first + "=" + environment.begin()->second);
    }
}

TEST(PreferredLanguages, ProcessEnvironmentIsRead) {
    marlox::test::ScopedEnv language("LANGUAGE", "uk_UA:ru");
    EXPECT_EQ(marlox::environmentLanguages(), (Strings{"uk-UA", "ru"}));
}

TEST(PreferredLanguages, BestOfTheShippedLanguages) {
    const Strings candidates = allFolderCodes();
    const std::pair<const char*, const char*> cases[] = {
        {"zh-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"}, {"zh-MO", "zh-Hant"}, {"zh-Hant-HK", "zh-Hant"},
        {"zh-CN", "zh-Hans"}, {"zh-SG", "zh-Hans"}, {"zh", "zh-Hans"},      {"zh_CN", "zh-Hans"},
        {"de-AT", "de"},      {"de-CH", "de"},      {"fr-BE", "fr"},        {"fr-CA", "fr-CA"},
        {"es-MX", "es-419"},  {"es-AR", "es-419"},  {"es-419", "es-419"},   {"es-ES", "es"},
        {"pt-BR", "pt-BR"},   {"pt-PT", "pt-PT"},   {"pt", "pt-BR"},        {"pt-AO", "pt-PT"},
        {"en-AU", "en"},      {"en_GB", "en-GB"},   {"EN-gb", "en-GB"},     {"en-US", "en"},
        {"nb-NO", "nb"},      {"no", "nb"},         {"iw", "he"},           {"ar-EG", "ar"},
    };
    for (const auto& [preference, expected] : cases)
        EXPECT_EQ(preferredLocalizations(candidates, {preference}), Strings{expected}) << preference;
    for (const char* unmatched : {"sr", "zu-ZA", "", "!!", "und"})
        EXPECT_TRUE(preferredLocalizations(candidates, {unmatched}).empty()) << unmatched;
}

TEST(PreferredLanguages, ClosestWhenTheExactVariantIsNotShipped) {
    struct Case {
        Strings candidates;
        const char* preference;
        Strings expected;
    };
    const Case cases[] = {
        {{"en", "pt-PT"}, "pt-BR", {"pt-PT"}},
        {{"en", "pt-BR"}, "pt-PT", {"pt-BR"}},
        {{"es", "es-419"}, "es-MX", {"es-419"}},
        {{"es", "es-419"}, "es-US", {"es"}},
        {{"es"}, "es-MX", {"es"}},
        {{"es-419"}, "es-ES", {"es-419"}},
        {{"en-GB", "en"}, "en-US", {"en"}},
        {{"en-GB"}, "en", {"en-GB"}},
        {{"en-GB", "en-US"}, "en", {"en-US"}},
        {{"zh-TW", "zh-CN"}, "zh-Hant-TW", {"zh-TW"}},
        {{"en", "zh-Hans"}, "zh-TW", {}},
        {{"sr-Latn", "sr"}, "sr_RS", {"sr"}},
        {{}, "en", {}},
    };
    for (const auto& [candidates, preference, expected] : cases)
        EXPECT_EQ(preferredLocalizations(candidates, {preference}), expected) << preference;
}

TEST(PreferredLanguages, OneAnswerPerPreferenceInOrder) {
    const Strings candidates{"en", "fr", "de"};
    EXPECT_EQ(preferredLocalizations(candidates, {"zh-TW", "fr-BE", "de", "fr"}), (Strings{"fr", "de"}));
    EXPECT_TRUE(preferredLocalizations(candidates, {}).empty());
}

TEST(PreferredLanguages, ShippedLocalizationsAreTheTableFolders) {
    marlox::test::TempDir resources;
    for (const char* folder : {"de.lproj", "en.lproj", "pt-PT.lproj", "Base.lproj", "images"})
        fs::create_directory(resources / folder);
    resources.write("fr.lproj", "a file, not a table folder");
    EXPECT_EQ(marlox::shippedLocalizations(resources.path()), (Strings{"de", "en", "pt-PT"}));
    EXPECT_TRUE(marlox::shippedLocalizations(std::nullopt).empty());
    EXPECT_TRUE(marlox::shippedLocalizations(resources / "missing").empty());
}

TEST(PreferredLanguages, ApplicationLanguageFromStoredListElseEnvironment) {
    marlox::test::TempDir temp;
    const auto resources = temp / "resources";
    for (const char* folder : {"de.lproj", "en.lproj", "fr.lproj", "pt-PT.lproj"})
        fs::create_directories(resources / folder);
    marlox::UserDefaults store(temp / "defaults.json");
    const Environment german{{"LANG", "de_DE.UTF-8"}};
    using nlohmann::json;

    EXPECT_EQ(marlox::applicationPreferredLocalizations(resources, store, german), Strings{"de"});
    EXPECT_EQ(marlox::applicationPreferredLocalizations(resources, store, {}), Strings{"en"});
    EXPECT_EQ(marlox::applicationPreferredLocalizations(std::nullopt, store, german), Strings{"en"});

    ASSERT_TRUE(store.set("AppleLanguages", json::array({"fr-CA", "de"})));
    EXPECT_EQ(marlox::applicationPreferredLocalizations(resources, store, german), (Strings{"fr", "de"}));
    ASSERT_TRUE(store.set("AppleLanguages", json::array({"pt-BR"})));
    EXPECT_EQ(marlox::applicationPreferredLocalizations(resources, store, german), Strings{"pt-PT"});
    ASSERT_TRUE(store.set("AppleLanguages", json::array({"ja"})));
    EXPECT_EQ(marlox::applicationPreferredLocalizations(resources, store, german), Strings{"en"});

    // A list of the wrong shape is ignored in favour of the environment.
    for (const json& unusable : {json::array(), json::array({"fr", 3}), json("fr")}) {
        ASSERT_TRUE(store.set("AppleLanguages", unusable));
        EXPECT_EQ(marlox::applicationPreferredLocalizations(resources, store, german), Strings{"de"}) << unusable;
    }
}

}  // namespace
