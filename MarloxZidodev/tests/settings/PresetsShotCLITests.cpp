#include "settings/PresetsShotCLI.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Goldens.h"
#include "TempDir.h"

using marlox::test::TempDir;
using marlox::zidodev::PresetsShotCLI::Request;
namespace Shot = marlox::zidodev::PresetsShotCLI;

TEST(PresetsShot, ArgumentsFixSizesByPositionAndStateByWord) {
    struct Case {
        std::vector<std::string> arguments;
        Request request;
    };
    const Case cases[] = {
        {{"o.png"}, {"o.png", "rows", 900, 640}},
        {{"o.png", "long"}, {"o.png", "long", 900, 640}},
        {{"o.png", "empty"}, {"o.png", "empty", 900, 640}},
        {{"o.png", "editor"}, {"o.png", "editor", 560, 640}},
        {{"o.png", "template"}, {"o.png", "template", 480, 860}},
        {{"o.png", "1200", "800", "editor"}, {"o.png", "editor", 1200, 800}},
        {{"o.png", "editor", "700"}, {"o.png", "editor", 560, 700}},
        {{"o.png", "900", "640", "banner"}, {"o.png", "banner", 900, 640}},
        {{"o.png", "1e3"}, {"o.png", "rows", 1000, 640}},
        {{"o.png", " 900"}, {"o.png", " 900", 900, 640}},
    };
    for (const auto& c : cases) EXPECT_EQ(Shot::parse(c.arguments), c.request) << c.arguments.size();
    EXPECT_EQ(Shot::parse({}), std::nullopt);
}

TEST(PresetsShot, FixturesAreTheTwoLists) {
    const auto [rows, longList] = Shot::fixturePresets();
    std::vector<std::string> names;
    for (const auto& p : rows) names.push_back(p.id);
    EXPECT_EQ(names, (std::vector<std::string>{"shot-a", "shot-b", "shot-s", "shot-p"}));
    ASSERT_EQ(longList.size(), 2u);
    EXPECT_EQ(longList[0].name, "Second Unit Night Exteriors B Camera (Venice 2, anamorphic)");
    EXPECT_EQ(longList[1].id, "shot-a");
    EXPECT_EQ(rows[1].volumeNameMatch, "B*_*;CAM_B");
    EXPECT_TRUE(longList[0].reports.isSilent());
}

// The mode as a person runs it: the program with the flag, exit status, result line and PNG.
TEST(PresetsShotProcess, WritesTheEditorAndReportsIt) {
    TempDir temp;
    const auto out = (temp / "editor.png").string();
    const auto run = marlox::test::runChild({MARLOX_APP_EXECUTABLE, "--presets-shot", out, "editor"},
                                            {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "presets-shot: wrote " + out +
                              " (560×640, 560×640 px) — state=editor, the preset editor on “Second Unit Night "
                              "Exteriors B Camera (Venice 2, anamorphic)”\n");
    const QImage image(QString::fromStdString(out));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(560, 640));
    marlox::test::expectMatchesGolden(image, "settings/presets-shot-editor.png", 0.01);

    const auto sized = marlox::test::runChild(
        {MARLOX_APP_EXECUTABLE, "--presets-shot", (temp / "wide.png").string(), "700", "500", "editor"},
        {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(sized.exitCode, 0) << sized.errors;
    EXPECT_EQ(QImage(QString::fromStdString((temp / "wide.png").string())).size(), QSize(700, 500));
}

TEST(PresetsShotProcess, FailuresExitWithTheirStatus) {
    TempDir temp;
    const auto usage =
        marlox::test::runChild({MARLOX_APP_EXECUTABLE, "--presets-shot"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.errors.ends_with(
        "presets-shot: usage: --presets-shot <out.png> [width] [height] [rows|long|empty|editor|template]\n"))
        << usage.errors;

    const auto missing = (temp / "no" / "such" / "folder" / "x.png").string();
    const auto unwritable = marlox::test::runChild({MARLOX_APP_EXECUTABLE, "--presets-shot", missing, "editor"},
                                                   {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.errors.find("presets-shot: "), std::string::npos) << unwritable.errors;
    EXPECT_EQ(unwritable.output, "");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Every state as a person runs it: the sheet on its Presets tab with the row list, the long list,
// none at all or under an unknown word, and the template form.
TEST(PresetsShotProcess, WritesEachStateAndNamesItInTheResultLine) {
    struct Case {
        std::vector<std::string> extra;
        const char* golden;  // none: the picture is the rows state's
        QSize size;
        std::string caption;
    };
    const Case cases[] = {
        {{},
         "settings/presets-shot-rows.png",
         {900, 640},
         "state=rows, Settings ▸ Presets: A-Cam FX6, B-Cam FX3, Sound (MixPre 10 II), Stills"},
        {{"long"},
         "settings/presets-shot-long.png",
         {900, 640},
         "state=long, Settings ▸ Presets: Second Unit Night Exteriors B Camera (Venice 2, anamorphic), A-Cam FX6"},
        {{"empty"},
         "settings/presets-shot-empty.png",
         {900, 640},
         "state=empty, Settings ▸ Presets with NO presets (the fresh-install state)"},
        {{"template"},
         "settings/presets-shot-template.png",
         {480, 860},
         "state=template, the template form, blank Label (Create disabled, {Label}/{Client} collapsed)"},
        {{"900", "640", "banner"},
         nullptr,
         {900, 640},
         "state=banner, Settings ▸ Presets: A-Cam FX6, B-Cam FX3, Sound (MixPre 10 II), Stills"},
    };
    TempDir temp;
    for (const auto& c : cases) {
        const auto out = (temp / "shot.png").string();
        std::vector<std::string> command{MARLOX_APP_EXECUTABLE, "--presets-shot", out};
        command.insert(command.end(), c.extra.begin(), c.extra.end());
        const auto run = marlox::test::runChild(command, {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const std::string size = std::to_string(c.size.width()) + "×" + std::to_string(c.size.height());
        EXPECT_EQ(run.output, "presets-shot: wrote " + out + " (" + size + ", " + size + " px) — " + c.caption + "\n");
        const QImage image(QString::fromStdString(out));
        ASSERT_FALSE(image.isNull()) << c.caption;
        EXPECT_EQ(image.size(), c.size);
        if (c.golden) marlox::test::expectMatchesGolden(image, c.golden, 0.01);
    }
}
