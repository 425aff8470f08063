#include "text/AppLanguageStore.h"

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

using marlox::AppLanguageStore;
using marlox::Language;
using marlox::UserDefaults;
using nlohmann::json;
using Strings = std::vector<std::string>;

TEST(AppLanguageStore, StoredListToLanguage) {
    const std::pair<std::optional<Strings>, std::optional<Language>> cases[] = {
        {Strings{"en_GB"}, Language::enGB},   {Strings{"pt_BR"}, Language::ptBR},
        {Strings{"fr-BE"}, Language::fr},     {Strings{"es-MX"}, Language::es},
        {Strings{"de-AT"}, Language::de},     {Strings{"zh-Hant"}, Language::zhHant},
        {Strings{"pt-PT"}, Language::pt},     {Strings{"pt_PT"}, Language::pt},
        {Strings{"en--GB"}, Language::en},    {Strings{"de", "fr"}, Language::de},
        {Strings{"pt"}, std::nullopt},        {Strings{"pt-AO"}, std::nullopt},
        {Strings{"zh-Hans-CN"}, std::nullopt}, {Strings{"sr"}, std::nullopt},
        {Strings{"-de-"}, std::nullopt},      {Strings{"sr", "de"}, std::nullopt},
        {Strings{""}, std::nullopt},          {Strings{}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(AppLanguageStore::overrideFromStored(stored), expected)
            << (stored && !stored->empty() ? stored->front() : "(none)");
    }
}

TEST(AppLanguageStore, ReadsOnlyAListOfStrings) {
    marlox::test::TempDir temp;
    UserDefaults defaults(temp / "defaults.json");
    AppLanguageStore store(defaults);
    EXPECT_FALSE(store.stored());

    const std::pair<json, std::optional<Strings>> cases[] = {
        {json::array({"de-AT", "en"}), Strings{"de-AT", "en"}},
        {json::array(), Strings{}},
        {json::array({"de", 1}), std::nullopt},
        {json("de"), std::nullopt},
        {json::object({{"de", true}}), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        ASSERT_TRUE(defaults.set("AppleLanguages", value));
        EXPECT_EQ(store.stored(), expected) << value;
    }

    temp.write("defaults.json", "not json");
    EXPECT_FALSE(store.stored());
    EXPECT_FALSE(store.override());
}

TEST(AppLanguageStore, WriteStoresTheFolderCodeAndClearRemovesIt) {
    marlox::test::TempDir temp;
    UserDefaults defaults(temp / "defaults.json");
    UserDefaults sameFile(temp / "defaults.json");
    const AppLanguageStore store(defaults, sameFile);
    ASSERT_TRUE(defaults.set("other", 7));

    store.write(Language::pt);
    EXPECT_EQ(sameFile.value("AppleLanguages"), json::array({"pt-PT"}));
    EXPECT_EQ(store.override(), Language::pt);
    store.write(Language::zhHans);
    EXPECT_EQ(store.stored(), Strings{"zh-Hans"});

    store.write(std::nullopt);
    EXPECT_FALSE(store.stored());
    EXPECT_FALSE(sameFile.value("AppleLanguages"));
    EXPECT_EQ(sameFile.value("other"), json(7));
}

TEST(AppLanguageStore, WhatCountsAsAChange) {
    marlox::test::TempDir temp;
    UserDefaults defaults(temp / "defaults.json");
    const AppLanguageStore store(defaults);
    struct Case {
        std::optional<json> stored;
        std::optional<Language> choice;
        bool change;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, Language::de, true},
        {json::array({"sr"}), std::nullopt, true},  // present but unsupported: clearing removes it
        {json::array({"sr"}), Language::de, true},
        {json::array(), std::nullopt, true},
        {json::array({"de"}), Language::de, false},
        {json::array({"de-AT"}), Language::de, false},
        {json::array({"de"}), Language::fr, true},
        {json::array({"de"}), std::nullopt, true},
        {json("de"), std::nullopt, false},
    };
    for (const auto& [stored, choice, change] : cases) {
        ASSERT_TRUE(stored ? defaults.set("AppleLanguages", *stored) : defaults.remove("AppleLanguages"));
        EXPECT_EQ(store.isChange(choice), change)
            << (stored ? stored->dump() : "nothing") << " → " << (choice ? choice->rawValue() : "none");
    }
}

TEST(AppLanguageStore, DeviceLanguage) {
    struct Case {
        std::optional<Strings> device;
        bool hasOverride;
        Strings localizations;
        Strings process;
        Language expected;
    };
    const Case cases[] = {
        // Pinned with no system-wide list: the process list already reflects the pin.
        {Strings{}, true, {}, {"de"}, Language::en},
        {std::nullopt, true, {}, {"de"}, Language::en},
        {Strings{"de-AT"}, true, {}, {"fr"}, Language::de},
        {std::nullopt, false, {}, {"fr-CA"}, Language::frCA},
        {Strings{}, false, {}, {"zh-HK"}, Language::zhHant},
        {Strings{"es-MX", "en"}, false, {}, {}, Language::es419},
        {Strings{"pt"}, false, {"pt", "en"}, {}, Language::en},
        {Strings{"pt-PT"}, false, {"pt-PT", "en"}, {}, Language::pt},
        {Strings{"pt-PT"}, false, {}, {}, Language::pt},
        {Strings{"sr"}, false, {"sr", "de"}, {}, Language::en},
        {Strings{"ja"}, false, {"de", "fr"}, {}, Language::en},
        {Strings{"ja", "fr"}, false, {"de", "fr"}, {}, Language::fr},
        {std::nullopt, false, {}, {}, Language::en},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLanguageStore::deviceLanguage(c.device, c.hasOverride, c.localizations, c.process), c.expected)
            << (c.device && !c.device->empty() ? c.device->front() : "no device list") << " / "
            << (c.process.empty() ? "" : c.process.front());
    }
}

TEST(AppLanguageStore, SystemWideOrderComesFromTheEnvironment) {
    EXPECT_EQ(AppLanguageStore::globalDevicePreferences({{"LANGUAGE", "fr:de_DE"}}), (Strings{"fr", "de-DE"}));
    EXPECT_EQ(AppLanguageStore::globalDevicePreferences({{"LANG", "C.UTF-8"}}), std::nullopt);
    EXPECT_EQ(AppLanguageStore::globalDevicePreferences({}), std::nullopt);
}

}  // namespace
