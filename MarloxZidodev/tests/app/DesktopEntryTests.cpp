// The desktop entry and the record types it registers, checked by the desktop's own tools, and
// the registration scripts/run performs in a desktop session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "RunTool.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

namespace fs = std::filesystem;

const fs::path source = fs::path(MARLOX_APP_TEST_DATA) / "../../../resources/linux";
const fs::path script = fs::path(MARLOX_APP_TEST_DATA) / "../../../scripts/desktop-entry.sh";

TEST(DesktopEntry, ValidatesAndClaimsTheLinkSchemeAndBothRecordTypes) {
    if (!test::toolExists("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is missing (package desktop-file-utils)";
    const auto run = test::runChild({"desktop-file-validate", (source / "marlox-zidodev.desktop").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(run.output + run.errors, "");
    const std::string entry = test::readFile(source / "marlox-zidodev.desktop");
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/marlox-offload;application/x-mhl+xml;"
                         "application/x-ascmhl-chain+xml;\n"),
              std::string::npos);
}

TEST(DesktopEntry, TheRecordTypesMatchTheirFileNames) {
    if (!test::toolExists("update-mime-database"))
        GTEST_SKIP() << "update-mime-database is missing (package shared-mime-info)";
    test::TempDir dir;
    fs::create_directories(dir / "mime/packages");
    fs::copy_file(source / "marlox-zidodev-mime.xml", dir / "mime/packages/marlox-zidodev.xml");
    const auto run =
        test::runChild({"update-mime-database", (dir / "mime").string()}, {{"XDG_DATA_HOME", dir.path().string()}});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string globs = test::readFile(dir / "mime/globs2");
    EXPECT_NE(globs.find("50:application/x-mhl+xml:*.mhl\n"), std::string::npos) << globs;
    EXPECT_NE(globs.find("60:application/x-ascmhl-chain+xml:ascmhl_chain.xml\n"), std::string::npos) << globs;
}

// Runs the registration with a private data and config folder.
test::ChildRun registerIn(const test::TempDir& home, const std::string& program, bool desktop) {
    return test::runChild({"bash", "-c", "source \"$0\" && register_desktop_entry \"$1\" \"$2\"", script.string(),
                           program, source.string()},
                          {{"HOME", home.path().string()},
                           {"XDG_DATA_HOME", (home / "data").string()},
                           {"XDG_CONFIG_HOME", (home / "config").string()},
                           {"DISPLAY", desktop ? std::optional<std::string>(":99") : std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt}});
}

TEST(DesktopEntry, RunRegistersTheBuiltProgramOnlyInADesktopSession) {
    test::TempDir home;
    const auto bare = registerIn(home, "/opt/build/marlox-zidodev", false);
    EXPECT_EQ(bare.exitCode, 0) << bare.errors;
    EXPECT_FALSE(fs::exists(home / "data"));

    // A build folder with characters the entry format reserves.
    const std::string program = "/home/u/my \"builds\"/$HOME/50%/back\\slash/marlox-zidodev";
    const auto run = registerIn(home, program, true);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const fs::path installed = home / "data/applications/marlox-zidodev.desktop";
    const std::string entry = test::readFile(installed);
    EXPECT_NE(
        entry.find("\nExec=\"/home/u/my \\\\\"builds\\\\\"/\\\\$HOME/50%%/back\\\\\\\\slash/marlox-zidodev\" %u\n"),
        std::string::npos)
        << entry;
    EXPECT_TRUE(fs::exists(home / "data/mime/packages/marlox-zidodev.xml"));
    if (test::toolExists("desktop-file-validate")) {
        const auto valid = test::runChild({"desktop-file-validate", installed.string()});
        EXPECT_EQ(valid.exitCode, 0) << valid.output << valid.errors;
    }
    if (test::toolExists("update-mime-database"))
        EXPECT_NE(test::readFile(home / "data/mime/globs2").find("application/x-ascmhl-chain+xml"), std::string::npos);
    if (test::toolExists("xdg-mime") && test::toolExists("update-desktop-database")) {
        const auto query = test::runChild({"xdg-mime", "query", "default", "x-scheme-handler/marlox-offload"},
                                          {{"HOME", home.path().string()},
                                           {"XDG_DATA_HOME", (home / "data").string()},
                                           {"XDG_CONFIG_HOME", (home / "config").string()},
                                           {"DISPLAY", ":99"}});
        EXPECT_EQ(query.output, "marlox-zidodev.desktop\n") << query.errors;
    }
}

TEST(DesktopEntry, MissingToolsNeverFailTheRegistration) {
    test::TempDir home;
    test::TempDir bin;  // a PATH with bash and the basic tools only
    for (const char* tool : {"bash", "mkdir", "cp", "mv"}) {
        const auto found = test::findTool(tool);
        ASSERT_TRUE(found) << tool;
        fs::create_symlink(*found, bin / tool);
    }
    const auto run = test::runChild(
        {(bin / "bash").string(), "-c", "source \"$0\" && register_desktop_entry \"$1\" \"$2\"", script.string(),
         "/opt/marlox-zidodev", source.string()},
        {{"PATH", bin.path().string()}, {"XDG_DATA_HOME", (home / "data").string()}, {"DISPLAY", ":99"}});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(fs::exists(home / "data/applications/marlox-zidodev.desktop"));
}

}  // namespace
}  // namespace marlox::zidodev
