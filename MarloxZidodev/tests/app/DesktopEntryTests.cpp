// The desktop entry and the record types it registers, checked by the desktop's own tools, and
// the registration scripts/run performs in a desktop session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QImage>
#include <QPainter>

#include "ChildProcess.h"
#include "Goldens.h"
#include "RunTool.h"
#include "TempDir.h"
#include "kit/MarloxMark.h"
#include "kit/Theme.h"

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

// The value of `key=` in the entry's main group.
std::string entryValue(const std::string& entry, const std::string& key) {
    const auto at = entry.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return entry.substr(start, entry.find('\n', start) - start);
}

// The icon as this program draws its mark: the stage's rounded square with the two bars fitted
// into the 84-point square at (22, 22).
QImage markIcon() {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    painter.fillPath(tile, kit::Theme::stage);
    painter.translate(22, 22);
    const auto bars = kit::MarloxMark::bars(QSizeF(84, 84), 0);
    const auto ink = kit::MarloxMark::defaultInk();
    painter.fillPath(bars[0], ink.light);
    painter.fillPath(bars[1], ink.accent);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(DesktopEntry, TheIconItNamesIsTheProductMarkAsSVG) {
    const std::string name = entryValue(test::readFile(source / "marlox-zidodev.desktop"), "Icon");
    ASSERT_EQ(name, "marlox-zidodev");
    const fs::path icon = source / (name + ".svg");
    ASSERT_TRUE(fs::is_regular_file(icon)) << icon;
    if (!test::toolExists("xmllint")) GTEST_SKIP() << "xmllint is missing (package libxml2-utils)";
    const auto lint = test::runChild({"xmllint", "--noout", icon.string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.errors;
    const auto root = test::runChild({"xmllint", "--xpath", "name(/*)", icon.string()});
    EXPECT_EQ(root.output, "svg\n") << root.errors;

    if (!test::toolExists("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is missing (package librsvg2-bin)";
    test::TempDir dir;
    const auto png = dir / "icon.png";
    const auto render = test::runChild({"rsvg-convert", "-w", "128", "-h", "128", "-o", png.string(), icon.string()});
    ASSERT_EQ(render.exitCode, 0) << render.errors;
    const QImage drawn = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
    const QImage expected = markIcon();
    ASSERT_EQ(drawn.size(), expected.size());
    // Edges are smoothed differently by the two renderers; the shapes and colours must agree.
    int differing = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (!test::near(QColor::fromRgba(drawn.pixel(x, y)), QColor::fromRgba(expected.pixel(x, y)), 48)) ++differing;
    EXPECT_LT(differing, 128 * 128 / 100) << differing << " pixels differ from the mark the program draws";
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
    // The icon the entry names, where the desktop looks for it.
    const fs::path icon = home / "data/icons/hicolor/scalable/apps" / (entryValue(entry, "Icon") + ".svg");
    ASSERT_TRUE(fs::is_regular_file(icon)) << icon;
    EXPECT_EQ(test::readFile(icon), test::readFile(source / "marlox-zidodev.svg"));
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
    EXPECT_TRUE(fs::exists(home / "data/icons/hicolor/scalable/apps/marlox-zidodev.svg"));
}

}  // namespace
}  // namespace marlox::zidodev
