#include "app/LaunchMode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "ChildProcess.h"
#include "Goldens.h"
#include "RunTool.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

using Arguments = std::vector<std::string>;

struct SelectionCase {
    const char* name;
    Arguments arguments;
    std::optional<std::string> flag;  // none: the window opens
    Arguments modeArguments;
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class LaunchModeSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(LaunchModeSelection, PicksTheEarliestTableFlagWithWhatFollowsIt) {
    const auto& c = GetParam();
    const auto selection = selectLaunchMode(c.arguments);
    if (!c.flag) {
        EXPECT_FALSE(selection.has_value());
        return;
    }
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->mode->flag, *c.flag);
    EXPECT_EQ(selection->arguments, c.modeArguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchModeSelection,
    testing::Values(
        SelectionCase{"Empty", {}, std::nullopt, {}},
        SelectionCase{"ProgramOnly", {"marlox-zidodev"}, std::nullopt, {}},
        SelectionCase{"UnknownArgumentsOpenTheWindow", {"marlox-zidodev", "--frobnicate", "x"}, std::nullopt, {}},
        SelectionCase{"EarlierTableRowWinsWhereverItStands",
                      {"marlox-zidodev", "--report-shot", "out.png", "--safe-erase", "flip", "/dev/sdz", "req"},
                      "--safe-erase",
                      {"flip", "/dev/sdz", "req"}},
        SelectionCase{"LaterFlagsAreArgumentsOfTheMode",
                      {"marlox-zidodev", "--serve-api", "8765", "--report-pdf", "x.pdf"},
                      "--serve-api",
                      {"8765", "--report-pdf", "x.pdf"}},
        SelectionCase{"FlagAsLastArgumentGivesNoArguments", {"marlox-zidodev", "--crash-event"}, "--crash-event", {}},
        SelectionCase{"FirstOccurrenceCounts",
                      {"marlox-zidodev", "--proxies-run", "/a", "--proxies-run", "/b"},
                      "--proxies-run",
                      {"/a", "--proxies-run", "/b"}},
        SelectionCase{
            "DemoIsNoMode", {"marlox-zidodev", "--demo", "--catalog-shot", "out.png"}, "--catalog-shot", {"out.png"}},
        SelectionCase{"OtherLetterCaseIsNoFlag", {"marlox-zidodev", "--Safe-erase", "a"}, std::nullopt, {}},
        SelectionCase{"FlagJoinedToItsValueIsNoFlag", {"marlox-zidodev", "--serve-api=8765"}, std::nullopt, {}},
        SelectionCase{"PrefixOfAFlagIsNoFlag", {"marlox-zidodev", "--report"}, std::nullopt, {}},
        SelectionCase{"QtOptionsSurviveAsModeArguments",
                      {"marlox-zidodev", "-reverse", "--settings-shot", "out.png", "-reverse", "-platform", "xcb"},
                      "--settings-shot",
                      {"out.png", "-reverse", "-platform", "xcb"}},
        SelectionCase{"CrashEventIsTestedLast",
                      {"marlox-zidodev", "--crash-event", "r.ips", "--agreement-shot", "a.png"},
                      "--agreement-shot",
                      {"a.png"}}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(LaunchModeTable, HoldsEveryModeInTestingOrder) {
    const std::vector<std::string_view> expected{
        "--safe-erase",    "--camera-thumb-test", "--serve-api",    "--report-pdf",        "--report-shot",
        "--transfer-shot", "--speed-test-shot",   "--update-shot",  "--card-check-shot",   "--recovery-shot",
        "--catalog-shot",  "--restore-shot",      "--proxies-shot", "--proxies-send-shot", "--proxies-run",
        "--sources-shot",  "--settings-shot",     "--presets-shot", "--verify-shot",       "--agreement-shot",
        "--crash-event"};
    std::vector<std::string_view> flags;
    for (const auto& mode : launchModes()) flags.push_back(mode.flag);
    EXPECT_EQ(flags, expected);
}

TEST(LaunchModeDemo, IsAskedForByAWholeArgumentAnywhere) {
    EXPECT_TRUE(wantsDemo({"marlox-zidodev", "-reverse", "--demo"}));
    EXPECT_FALSE(wantsDemo({"marlox-zidodev", "--demo=1"}));
    EXPECT_FALSE(wantsDemo({"--DEMO"}));
}

struct DisplayCase {
    const char* name;
    EngineInfo::Environment environment;
    bool windowCanOpen;
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

class LaunchModeDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(LaunchModeDisplay, ExplainsAMissingDisplayInOneLineNamingTheHeadlessModes) {
    const auto& c = GetParam();
    const auto problem = missingDisplayProblem(c.environment);
    EXPECT_EQ(!problem.has_value(), c.windowCanOpen);
    if (!problem) return;
    EXPECT_EQ(problem->find('\n'), std::string::npos);
    EXPECT_TRUE(problem->starts_with("marlox-zidodev: no display")) << *problem;
    for (const char* flag : {"--serve-api", "--report-pdf", "--proxies-run", "--crash-event", "-shot"})
        EXPECT_NE(problem->find(flag), std::string::npos) << flag;
    // The privileged worker is the program's own business, not a person's.
    EXPECT_EQ(problem->find("--safe-erase"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchModeDisplay,
    testing::Values(DisplayCase{"Nothing", {}, false},
                    DisplayCase{"EmptyValues", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
                    DisplayCase{"X11", {{"DISPLAY", ":0"}}, true},
                    DisplayCase{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                    DisplayCase{"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, false},
                    DisplayCase{"WaylandWithoutSocket", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, false},
                    DisplayCase{"FallbackListFindsX11", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
                    DisplayCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
                    DisplayCase{"VncWithOptions", {{"QT_QPA_PLATFORM", "vnc:size=1600x900"}}, true}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// The program itself, started as the user would.
const std::map<std::string, std::optional<std::string>> noDisplay{
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};

TEST(LaunchModeProcess, ModesNotBuiltYetSaySoAndFail) {
    for (const auto& mode : launchModes()) {
        if (mode.handler) continue;
        const auto run =
            test::runChild({MARLOX_APP_EXECUTABLE, "--demo", std::string(mode.flag), "out.png"}, noDisplay);
        ASSERT_TRUE(run.finished) << mode.flag;
        EXPECT_FALSE(run.crashed) << mode.flag;
        EXPECT_EQ(run.exitCode, ModeExit::failure) << mode.flag;
        EXPECT_EQ(run.errors, std::string(mode.flag) + ": not built yet\n");
        EXPECT_EQ(run.output, "");
    }
}

TEST(LaunchModeProcess, WithoutADisplayPrintsOneLineAndFailsWithoutCrashing) {
    const auto run = test::runChild({MARLOX_APP_EXECUTABLE}, noDisplay);
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, ModeExit::failure);
    EXPECT_EQ(run.errors, *missingDisplayProblem({}) + "\n");
}

TEST(LaunchModeProcess, ADisplayThatDoesNotAnswerGivesOneLineNotAPluginCrash) {
    // A display number no X server here listens on.
    std::string display = ":7391";
    if (std::filesystem::exists("/tmp/.X11-unix/X7391")) GTEST_SKIP() << "an X server listens on " << display;
    auto environment = noDisplay;
    environment["DISPLAY"] = display;
    const auto run = test::runChild({MARLOX_APP_EXECUTABLE}, environment);
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, ModeExit::failure);
    EXPECT_EQ(run.errors, unreachableDisplayProblem({{"DISPLAY", display}}) + "\n");
}

TEST(LaunchModeProcess, OpensItsWindowOnAnXServerAndQuitsOnSigterm) {
    if (!test::toolExists("xvfb-run") || !test::toolExists("xwininfo"))
        GTEST_SKIP() << "xvfb-run (package xvfb) or xwininfo (package x11-utils) is missing";
    // Inside the virtual X server: start the program, wait until its window is viewable, report
    // the window's geometry, then end the program as a logout would.
    const char* script = R"(
"$0" & app=$!
i=0
while [ $i -lt 300 ] && ! xwininfo -name "Marlox Vudoduz" 2>/dev/null | grep -q IsViewable; do sleep 0.1; i=$((i+1)); done
xwininfo -name "Marlox Vudoduz" 2>/dev/null | grep -E "Map State|Width|Height"
kill -TERM $app
wait $app
echo "exit status $?"
)";
    auto environment = noDisplay;
    const auto run =
        test::runChild({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "sh", "-c", script, MARLOX_APP_EXECUTABLE},
                       environment, 120000);
    ASSERT_TRUE(run.finished) << run.errors;
    EXPECT_NE(run.output.find("Map State: IsViewable"), std::string::npos) << run.output << run.errors;
    EXPECT_NE(run.output.find("Width: 1240"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Height: 820"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("exit status 0"), std::string::npos) << run.output << run.errors;
}

// A screenshot is drawn in the pinned faces whatever the machine's own font configuration says: here
// a user's fontconfig file that turns antialiasing off and puts a serif face before every family.
// Told to read the machine's configuration, the same screenshot comes out differently.
TEST(LaunchModeProcess, AScreenshotIsTheSamePictureWhateverTheMachinesFonts) {
    test::TempDir home;
    home.write("config/fontconfig/fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern"><edit name="family" mode="prepend" binding="strong"><string>DejaVu Serif</string></edit></match>
  <match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match>
</fontconfig>
)");
    const auto shot = [&](const char* name, std::optional<std::string> fontconfigFile) {
        const auto out = (home / name).string();
        const auto run = test::runChild({MARLOX_APP_EXECUTABLE, "--verify-shot", out, "picker"},
                                        {{"QT_QPA_PLATFORM", "offscreen"},
                                         {"HOME", home.path().string()},
                                         {"XDG_CONFIG_HOME", (home / "config").string()},
                                         {"FONTCONFIG_FILE", fontconfigFile}});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return QImage(QString::fromStdString(out));
    };
    const QImage pinned = shot("pinned.png", std::nullopt);
    ASSERT_EQ(pinned.size(), QSize(980, 900));
    test::expectMatchesGolden(pinned, "verify/shot-picker.png");

    if (!std::filesystem::exists("/etc/fonts/fonts.conf")) GTEST_SKIP() << "this machine has no fontconfig of its own";
    const QImage machine = shot("machine.png", "/etc/fonts/fonts.conf");
    ASSERT_EQ(machine.size(), pinned.size());
    EXPECT_GT(test::differingShare(machine, pinned), 0.01) << "the user's font configuration had no effect";
}

TEST(LaunchItems, LinksAsGivenAndFilesAsAbsoluteFileURLs) {
    const std::vector<std::string> arguments{
        "--demo",
        "marlox-offload://source?path=/media/u/A%20B",
        "file:///media/u/Card/A001.mhl",
        "Day 1/A001.mhl",
        "/media/u/Card/ascmhl_chain.xml",
        "./x/../ü%.mhl",
        "https://example.com/a.mhl",
        "-reverse",
        "",
    };
    EXPECT_EQ(
        launchItems(arguments, "/home/u/shoot"),
        (std::vector<std::string>{"marlox-offload://source?path=/media/u/A%20B", "file:///media/u/Card/A001.mhl",
                                  "file:///home/u/shoot/Day%201/A001.mhl", "file:///media/u/Card/ascmhl_chain.xml",
                                  "file:///home/u/shoot/%C3%BC%25.mhl"}));
}

}  // namespace
}  // namespace marlox::zidodev
