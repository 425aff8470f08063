#include "settings/SettingsShotCLI.h"

#include <filesystem>

#include <QImage>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempDir.h"
#include "kit/BrandFonts.h"
#include "tests/support/Goldens.h"
#include "tests/support/SettingsFixture.h"

using namespace marlox;
using namespace marlox::zidodev;

namespace {

const std::string kDefaultCaption = "fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)";

// The mode as a person runs it: offscreen, in UTC, over a settings folder of its own.
test::ChildRun shoot(const test::TempDir& home, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {MARLOX_APP_EXECUTABLE, "--settings-shot"});
    return test::runChild(arguments, {{"QT_QPA_PLATFORM", "offscreen"},
                                      {"TZ", "UTC"},
                                      {"XDG_CONFIG_HOME", (home / "config").string()},
                                      {"XDG_DATA_HOME", (home / "data").string()},
                                      {"MARLOX_REDUCE_MOTION", "1"}});
}

}  // namespace

TEST(SettingsShot, ArgumentsNumbersAndTabInAnyOrder) {
    struct Case {
        std::vector<std::string> arguments;
        double width, height, scroll;
        std::string tab, variant;
    };
    for (const Case& c : std::vector<Case>{
             {{"out.png"}, 900, 640, 0, "verify", "default"},
             {{"out.png", "presets", "1200"}, 1200, 640, 0, "presets", "default"},
             {{"out.png", "1000", "800", "Disks:ALL"}, 1000, 800, 0, "Disks", "ALL"},
             {{"out.png", "900", "640", "400", "organize"}, 900, 640, 400, "organize", "default"},
             {{"out.png", "900", "640", "-5", "organize"}, 900, 640, 0, "organize", "default"},
             {{"out.png", "verify:"}, 900, 640, 0, "verify", "default"},
             {{"out.png", ":all"}, 900, 640, 0, "all", "default"},
             {{"out.png", "disks", "general", "1e3"}, 1000, 640, 0, "disks", "default"},
         }) {
        const auto request = parseSettingsShot(c.arguments);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->output, "out.png");
        EXPECT_EQ(request->width, c.width) << c.arguments.back();
        EXPECT_EQ(request->height, c.height) << c.arguments.back();
        EXPECT_EQ(request->scroll, c.scroll) << c.arguments.back();
        EXPECT_EQ(request->tabName, c.tab);
        EXPECT_EQ(request->variant, c.variant);
    }
    EXPECT_FALSE(parseSettingsShot({}));
    EXPECT_EQ(settingsShotTitle("disks", "paper trail ALL ON, legacy companion on", 0),
              "Settings \u25B8 disks, paper trail ALL ON, legacy companion on");
    EXPECT_EQ(settingsShotTitle("organize", kDefaultCaption, 400),
              "Settings \u25B8 organize, " + kDefaultCaption + ", scrolled 400 pt");
}

TEST(SettingsShot, VariantsSetTheirSettings) {
    test::SettingsFixture f;
    EXPECT_EQ(applySettingsShotVariant("sepia", f.prefs), kDefaultCaption);
    EXPECT_EQ(f.prefs.data(), OrganizePrefs{});
    EXPECT_EQ(applySettingsShotVariant("NONE", f.prefs), "paper trail ALL OFF (the no-manifest state)");
    EXPECT_FALSE(f.prefs.data().writeASCMHL);
    EXPECT_EQ(applySettingsShotVariant("all", f.prefs), "paper trail ALL ON, legacy companion on");
    EXPECT_TRUE(f.prefs.data().writeHashFile && f.prefs.data().writeClassicMHL && f.prefs.data().writeASCMHL &&
                f.prefs.data().alsoLegacyChecksum);
    EXPECT_EQ(applySettingsShotVariant("xxh128", f.prefs), "PRO algorithm xxHash128 (classic MHL unavailable)");
    EXPECT_EQ(f.prefs.data().proAlgo, HashAlgorithm::xxh128);
    EXPECT_EQ(applySettingsShotVariant("frame", f.prefs),
              "frame 12a's General state (auto-set sources and the erase offer both ON)");
    EXPECT_TRUE(f.prefs.data().autoSourceMatch && f.prefs.data().offerSafeEraseAfterZidodev);
}

TEST(SettingsShotProcess, UsageUnknownTabAndUnwritablePath) {
    test::TempDir home;
    auto run = shoot(home, {});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_NE(run.errors.find("settings-shot: usage:"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.substr(run.errors.find("settings-shot: usage:")),
              "settings-shot: usage: --settings-shot <out.png> [width] [height] [tab[:variant]]\n"
              "  tab:     general | organize | verify | reports | automation | disks | presets | account\n"
              "  variant: default | none | all | xxh128 | frame\n");
    run = shoot(home, {(home / "x.png").string(), "sources"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("settings-shot: unknown tab \u201Csources\u201D\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home / "x.png"));
    run = shoot(home, {(home / "no such folder" / "x.png").string(), "disks"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("settings-shot: "), std::string::npos);
    EXPECT_EQ(run.output, "");
}

struct ShotCase {
    const char* name;
    std::vector<std::string> arguments;  // after the output path
    const char* title;
};

class SettingsShotGolden : public testing::TestWithParam<ShotCase> {};

TEST_P(SettingsShotGolden, WritesThePageAndSaysSo) {
    const ShotCase& c = GetParam();
    test::TempDir home;
    const auto out = home / "shot.png";
    std::vector<std::string> arguments{out.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = shoot(home, arguments);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const QImage image(QString::fromStdString(out.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(run.output, "settings-shot: wrote " + out.string() + " (900\u00D7640, " + std::to_string(image.width()) +
                              "\u00D7" + std::to_string(image.height()) + " px) \u2014 " + c.title + "\n");
    EXPECT_EQ(image.size(), QSize(900, 640));
    // Nothing of the demo's settings was written.
    EXPECT_FALSE(std::filesystem::exists(home / "config" / "marlox-zidodev" / "defaults.json"));
    if (!kit::registerBundledFonts())
        GTEST_SKIP() << "the brand font files are not installed: the golden is set in them";
    test::expectMatchesGolden(image, std::string("settings/shot-") + c.name + ".png", 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTab, SettingsShotGolden,
    testing::Values(
        ShotCase{"general",
                 {"general"},
                 "Settings \u25B8 general, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)"},
        // Scrolled past the live example, whose shoot date is today's.
        ShotCase{"organize",
                 {"900", "640", "400", "organize"},
                 "Settings \u25B8 organize, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on), "
                 "scrolled 400 pt"},
        ShotCase{"verify",
                 {},
                 "Settings \u25B8 verify, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)"},
        ShotCase{"verify-none",
                 {"verify:none", "900", "640", "1150"},
                 "Settings \u25B8 verify, paper trail ALL OFF (the no-manifest state), scrolled 1150 pt"},
        ShotCase{"verify-xxh128",
                 {"VERIFY:xxh128", "900", "640", "1150"},
                 "Settings \u25B8 verify, PRO algorithm xxHash128 (classic MHL unavailable), scrolled 1150 pt"},
        ShotCase{"reports",
                 {"reports"},
                 "Settings \u25B8 reports, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)"},
        ShotCase{"automation",
                 {"automation"},
                 "Settings \u25B8 automation, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)"},
        ShotCase{"disks", {"disks:all"}, "Settings \u25B8 disks, paper trail ALL ON, legacy companion on"},
        ShotCase{"presets",
                 {"presets"},
                 "Settings \u25B8 presets, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)"},
        ShotCase{"account",
                 {"account"},
                 "Settings \u25B8 account, fresh-install paper trail (hash file off, classic MHL off, ASC MHL on)"}),
    [](const testing::TestParamInfo<ShotCase>& info) {
        std::string name = info.param.name;
        std::erase(name, '-');
        return name;
    });
