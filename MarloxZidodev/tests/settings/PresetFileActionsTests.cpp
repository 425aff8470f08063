#include "settings/PresetFileActions.h"

#include <gtest/gtest.h>

#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;

TEST(PresetFileActions, ExportThenImportAddsACopyAtTheEnd) {
    test::SettingsFixture f;
    Preset day("D", "Day", "{YYYY}-{MM}/{Source Name}");
    day.cameraMatch = "FX6";
    const auto file = f.temp / "Day.marlox";
    EXPECT_EQ(PresetFileActions::exportFile(day, file), std::nullopt);
    f.change([&](OrganizePrefs& p) { p.presets = {day}; });
    EXPECT_TRUE(PresetFileActions::importFile(f.prefs, file).empty());
    ASSERT_EQ(f.saved().presets.size(), 2u);
    const Preset imported = f.saved().presets[1];
    EXPECT_EQ(imported.name, "Day");  // an imported name stays as it was
    EXPECT_NE(imported.id, "D");
    EXPECT_EQ(imported.cameraMatch, "FX6");
}

TEST(PresetFileActions, FailuresBecomeNoticesAndChangeNothing) {
    test::SettingsFixture f;
    const auto junk = f.temp.write("junk.json", "{\"format\": 1");
    const auto notices = PresetFileActions::importFile(f.prefs, junk);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].title.starts_with("junk.json was not imported: ")) << notices[0].title;
    EXPECT_EQ(notices[0].body, "");
    EXPECT_TRUE(f.prefs.data().presets.empty());

    const auto notice = PresetFileActions::exportFile(Preset("D", "Day"), f.temp / "no such folder" / "Day.marlox");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->title.starts_with("Day.marlox could not be saved: ")) << notice->title;
}

TEST(PresetFileActions, TheProposedFileNameIsOneComponent) {
    EXPECT_EQ(PresetFileActions::proposedFileName(Preset("1", "Day")), "Day.marlox");
    EXPECT_EQ(PresetFileActions::proposedFileName(Preset("2", "../../.config/autostart/x")), "configautostartx.marlox")
        << "no path can be proposed";
    EXPECT_EQ(PresetFileActions::proposedFileName(Preset("3", "//")), "Preset.marlox");
}
