#include "model/AppLanguageSettings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ModelFixture.h"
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

// A demo run never writes the choice; it lives in `override` for the run.
TEST_F(AppLanguageSettingsTest, WithoutWritingTheChoiceLivesForTheRunOnly) {
    ASSERT_TRUE(defaults.set("AppleLanguages", nlohmann::json::array({"de"})));
    const auto before = defaults.value("AppleLanguages");
    struct Step {
        std::optional<Language> choice;
        std::optional<Language> override;
        bool relaunchNeeded;
    };
    // The stored language while it is already the override does nothing; once another
    // choice was made, choosing the stored one again sets both.
    const std::vector<Step> steps{{Language::de, Language::de, false},
                                  {Language::fr, Language::fr, true},
                                  {Language::de, Language::de, true},
                                  {std::nullopt, std::nullopt, true}};
    auto settings = make();
    settings.setWritesDefaults(false);
    for (const auto& step : steps) {
        settings.choose(step.choice);
        EXPECT_EQ(settings.override(), step.override);
        EXPECT_EQ(settings.relaunchNeeded(), step.relaunchNeeded);
        EXPECT_EQ(defaults.value("AppleLanguages"), before);
    }
}

TEST(AppLanguageOfTheModel, ADemoModelStopsTheWritingAndALiveOneKeepsIt) {
    test::ModelFixture live;
    EXPECT_TRUE(live.make(false).language().writesDefaults());
    live.model->language().choose(Language::fr);
    EXPECT_EQ(live.defaults->value("AppleLanguages"), nlohmann::json::array({"fr"}));

    test::ModelFixture demo;
    auto& model = demo.make(true);
    EXPECT_FALSE(model.language().writesDefaults());
    model.language().choose(Language::fr);
    EXPECT_EQ(model.language().override(), Language::fr);
    EXPECT_TRUE(model.language().relaunchNeeded());
    EXPECT_EQ(demo.defaults->value("AppleLanguages"), std::nullopt);
}

}  // namespace
}  // namespace marlox::zidodev
