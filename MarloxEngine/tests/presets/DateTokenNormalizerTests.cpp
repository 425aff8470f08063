#include "presets/DateTokenNormalizer.h"

#include <gtest/gtest.h>

#include <string>

using marlox::Preset;
namespace DateTokenNormalizer = marlox::DateTokenNormalizer;

TEST(DateTokenNormalizer, DashAdjacentDates) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"{YYYY}{MM}{DD}", "{YYYY}-{MM}-{DD}"},
        {"{YY}{MM}{DD}_{Label}", "{YY}-{MM}-{DD}_{Label}"},
        {"{YYYY}-{MM}-{DD}", "{YYYY}-{MM}-{DD}"},
        {"{YYYY}_{MM}", "{YYYY}_{MM}"},
        {"{DD}{hh}", "{DD}{hh}"},
        {"{YYYY}{MM}{DD}{hh}{mm}", "{YYYY}-{MM}-{DD}{hh}{mm}"},
        {"{MM}{File DD}", "{MM}-{File DD}"},
        {"{Content YYYY}{Content MM}{File YY}", "{Content YYYY}-{Content MM}-{File YY}"},
        {"{Label}{YYYY}", "{Label}{YYYY}"},
        {"{YYYY}{Label}", "{YYYY}{Label}"},
        {"Day/{YYYY}{MM}/{DD}{DD}", "Day/{YYYY}-{MM}/{DD}-{DD}"},
        {"{yyyy}{mm}", "{yyyy}{mm}"},
        {"{YYYY }{MM}", "{YYYY }{MM}"},
        {"{{YYYY}{MM}", "{{YYYY}-{MM}"},
        {"{YYYY}{MM", "{YYYY}{MM"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string once = DateTokenNormalizer::dashAdjacentDates(c.format);
        EXPECT_EQ(once, c.expected) << c.format;
        EXPECT_EQ(DateTokenNormalizer::dashAdjacentDates(once), once) << c.format;
    }
}

TEST(DateTokenNormalizer, NormalizedPresetChangesOnlyItsFormats) {
    Preset preset("P", "{YYYY}{MM}", "{YYYY}{MM}{DD}/{Source Name}", "{File YYYY}{File MM}_{Filename}");
    preset.cameraMatch = "{YYYY}{MM}";
    preset.cardName = "{YY}{MM}";
    Preset expected = preset;
    expected.folderFormat = "{YYYY}-{MM}-{DD}/{Source Name}";
    expected.renameFormat = "{File YYYY}-{File MM}_{Filename}";
    EXPECT_EQ(DateTokenNormalizer::normalized(preset), expected);
}
