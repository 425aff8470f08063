#include "app/AppLanguageSettings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TempDir.h"
#include "platform/UserDefaults.h"

namespace marlox::zidodev {
namespace {

class AppLanguageSettingsTest : public testing::Test {
protected:

    AppLanguageSettings make(LanguageBundle bundle = {{"en", "de", "fr"}, {"en"}},
                             std::optional<std::vector<std::string>> device = std::nullopt) {
        return AppLanguageSettings(defaults, bundle, nullptr, [device] { return device; });
    }
    std::optional<nlohmann::json> stored() const { return defaults.value("AppleLanguages"); }

    test::TempDir folder;
    UserDefaults defaults{folder / "defaults.json"};
};

TEST_F(AppLanguageSettingsTest, StartsFromTheStoredChoice) {
    EXPECT_EQ(make().override(), std::nullopt);
    ASSERT_TRUE(defaults.set("AppleLanguages", nlohmann::json::array({"de"})));
    const auto settings = make();
    EXPECT_EQ(settings.override(), Language::de);
    EXPECT_FALSE(settings.relaunchNeeded());
}

TEST_F(AppLanguageSettingsTest, ChoosingTheStoredLanguageChangesNothing) {
    ASSERT_TRUE(defaults.set("AppleLanguages", nlohmann::json::array({"de"})));
    auto settings = make();
    QSignalSpy relaunch(&settings, &AppLanguageSettings::relaunchNeededChanged);
    settings.choose(Language::de);
    EXPECT_FALSE(settings.relaunchNeeded());
    EXPECT_EQ(relaunch.count(), 0);
}

TEST_F(AppLanguageSettingsTest, FollowingTheSystemRemovesTheStoredChoice) {
    ASSERT_TRUE(defaults.set("AppleLanguages", nlohmann::json::array({"de"})));
    auto settings = make();
    QSignalSpy changed(&settings, &AppLanguageSettings::overrideChanged);
    settings.choose(std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(settings.override(), std::nullopt);
    EXPECT_TRUE(settings.relaunchNeeded());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppLanguageSettingsTest, EachChoiceIsStoredAndARelaunchStaysNeeded) {
    auto settings = make();
    QSignalSpy relaunch(&settings, &AppLanguageSettings::relaunchNeededChanged);
    settings.choose(Language::fr);
    EXPECT_EQ(stored(), nlohmann::json::array({"fr"}));
    settings.choose(Language::pt);
    EXPECT_EQ(stored(), nlohmann::json::array({"pt-PT"}));
    EXPECT_EQ(settings.override(), Language::pt);
    EXPECT_TRUE(settings.relaunchNeeded());
    EXPECT_EQ(relaunch.count(), 1);
    // A relaunch starts again from the store, with no relaunch pending.
    const auto next = make();
    EXPECT_EQ(next.override(), Language::pt);
    EXPECT_FALSE(next.relaunchNeeded());
}

TEST_F(AppLanguageSettingsTest, TheRunningLanguageIsTheBundlesFirstPreferredLocalisation) {
    const std::vector<std::pair<std::vector<std::string>, Language>> cases{
        {{"pt-PT", "en"}, Language::pt}, {{"pt", "en"}, Language::en}, {{"de"}, Language::de},
        {{"xx"}, Language::en},          {{}, Language::en},
    };
    for (const auto& [preferred, expected] : cases)
        EXPECT_EQ(make({{"en", "de", "pt-PT"}, preferred}).current(), expected) << testing::PrintToString(preferred);
}

TEST_F(AppLanguageSettingsTest, TheDeviceLanguageFollowsTheSystemsPreferences) {
    EXPECT_EQ(make({{"en", "fr", "fr-CA"}, {"en"}}, std::vector<std::string>{"fr-CA", "en"}).deviceLanguage(),
              Language::frCA);
    EXPECT_EQ(make({{"en", "fr"}, {"en"}}, std::vector<std::string>{"fr-BE"}).deviceLanguage(), Language::fr);
}

}  // namespace
}  // namespace marlox::zidodev
