#include "presets/PresetMatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using marlox::Preset;
namespace PresetMatch = marlox::PresetMatch;

namespace {

Preset withRules(std::string id, std::string cameraMatch, std::string volumeNameMatch) {
    Preset preset(std::move(id), "Preset");
    preset.cameraMatch = std::move(cameraMatch);
    preset.volumeNameMatch = std::move(volumeNameMatch);
    return preset;
}

const std::optional<std::string> none;

}  // namespace

TEST(PresetMatch, MatchesCamera) {
    struct Case {
        const char* what;
        std::string rule;
        std::optional<std::string> model;
        std::optional<std::string> brand;
        bool matches;
    };
    const Case cases[] = {
        {"plain piece found inside the model, any case", "FX6", "ILME-FX6", "Sony", true},
        {"lower-case piece", "fx6", "ILME-FX6", "Sony", true},
        {"wildcard must cover the whole model", "fx*", "ILME-FX6", "Sony", false},
        {"wildcard over the whole model", "ILME*", "ILME-FX6", "Sony", true},
        {"wildcard over the whole brand", "so?y", "ILME-FX6", "Sony", true},
        {"brand as a plain piece", "SONY", "ILME-FX6", "Sony", true},
        {"later piece of the list", "ARRI;RED*;fx6", "ILME-FX6", "Sony", true},
        {"pieces are trimmed", " \tFX6\t ", "ILME-FX6", "Sony", true},
        {"no piece matches", "ARRI;Canon", "ILME-FX6", "Sony", false},
        {"spaces only", "   ", "ILME-FX6", "Sony", false},
        {"semicolons only", ";;;", "ILME-FX6", "Sony", false},
        {"empty rule", "", "ILME-FX6", "Sony", false},
        {"no camera recognised", "FX6", std::nullopt, std::nullopt, false},
        {"empty model and brand", "*", "", "", false},
        {"only the brand is known", "Sony", std::nullopt, "Sony", true},
        {"a regex dot is literal", "ILME.FX6", "ILME-FX6", "Sony", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetMatch::matchesCamera(c.rule, c.model, c.brand), c.matches) << c.what;
}

TEST(PresetMatch, AutoApplies) {
    const Preset cameraOnly = withRules("c", "FX6", "");
    EXPECT_TRUE(cameraOnly.autoApplies("ILME-FX6", "Sony", "A001"));
    EXPECT_FALSE(cameraOnly.autoApplies(none, none, "A001"));

    // A card with no camera recognised can be claimed by its volume name only.
    const Preset volumeOnly = withRules("v", "", "A*_*;B*_*");
    EXPECT_TRUE(volumeOnly.autoApplies(none, none, "A001_C003"));
    EXPECT_TRUE(volumeOnly.autoApplies(none, none, "b002_x"));
    EXPECT_FALSE(volumeOnly.autoApplies(none, none, "CARD_A1"));
    EXPECT_FALSE(volumeOnly.autoApplies("ILME-FX6", "Sony", none));

    const Preset untitled = withRules("u", "", "UNTITLED");
    EXPECT_TRUE(untitled.autoApplies(none, none, "untitled"));
    EXPECT_FALSE(untitled.autoApplies(none, none, "UNTITLED 1"));

    // Blank rules never claim a card, whatever its name.
    const Preset blank = withRules("b", " ", " \t ");
    EXPECT_FALSE(blank.autoApplies("ILME-FX6", "Sony", "A001"));
    EXPECT_FALSE(blank.autoApplies(none, none, ""));
    EXPECT_FALSE(withRules("e", "", "").autoApplies(none, none, ""));
}

TEST(PresetMatch, FirstInListOrder) {
    const std::vector<Preset> presets{
        withRules("never", "", ""),
        withRules("broad", "", "A*"),
        withRules("specific", "FX6", "A001_C003"),
        withRules("camera", "ILME*", ""),
    };
    // Both "broad" and "specific" claim the card: the earlier one wins.
    EXPECT_EQ(PresetMatch::first(presets, "ILME-FX6", "Sony", "A001_C003")->id, "broad");
    // The camera rule of a later preset still claims a card no volume rule does.
    EXPECT_EQ(PresetMatch::first(presets, "ILME-FX6", "Sony", "CARD")->id, "specific");
    EXPECT_EQ(PresetMatch::first(presets, "ILME-FX3", "Sony", none)->id, "camera");
    EXPECT_FALSE(PresetMatch::first(presets, none, none, "CARD").has_value());
    EXPECT_FALSE(PresetMatch::first({}, "ILME-FX6", "Sony", "A001").has_value());
}
