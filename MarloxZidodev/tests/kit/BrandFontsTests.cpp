#include "kit/BrandFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/ScopedStrings.h"
#include "tests/support/TempDir.h"

using namespace marlox;
using namespace marlox::kit;

TEST(BrandFonts, WeightsPickAFace) {
    const std::vector<std::tuple<FontWeight, std::string_view, std::string_view>> cases = {
        {FontWeight::ultraLight, "SpaceGrotesk-Regular", "IBMPlexMono"},
        {FontWeight::thin, "SpaceGrotesk-Regular", "IBMPlexMono"},
        {FontWeight::light, "SpaceGrotesk-Regular", "IBMPlexMono"},
        {FontWeight::regular, "SpaceGrotesk-Regular", "IBMPlexMono"},
        {FontWeight::medium, "SpaceGrotesk-Medium", "IBMPlexMono-Medm"},
        {FontWeight::semibold, "SpaceGrotesk-SemiBold", "IBMPlexMono-Medm"},
        {FontWeight::bold, "SpaceGrotesk-Bold", "IBMPlexMono-Medm"},
        {FontWeight::heavy, "SpaceGrotesk-Bold", "IBMPlexMono-Medm"},
        {FontWeight::black, "SpaceGrotesk-Bold", "IBMPlexMono-Medm"},
    };
    for (const auto& [weight, brand, mono] : cases) {
        EXPECT_EQ(brandFontName(weight), brand);
        EXPECT_EQ(monoFontName(weight), mono);
    }
}

TEST(BrandFonts, FontsAreFixedPixelSizesOfTheNamedFace) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    const QFont title = kitFont("SpaceGrotesk-SemiBold", 17);
    EXPECT_EQ(title.family(), "Space Grotesk");
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    EXPECT_NEAR(title.pointSizeF() * dpi / 72, 17, 1e-9);
    const QFont value = kitFont("IBMPlexMono-Medm", 12.5);
    EXPECT_EQ(value.family(), "IBM Plex Mono");
    EXPECT_EQ(value.weight(), QFont::Medium);
    EXPECT_NEAR(value.pointSizeF() * dpi / 72, 12.5, 1e-9);
    EXPECT_EQ(monoFont(11).family(), "IBM Plex Mono");
    EXPECT_EQ(brandFont(FontWeight::heavy, 11).weight(), QFont::Bold);

    if (!registerBundledFonts()) GTEST_SKIP() << "the brand font files are not installed (scripts/test installs them)";
    EXPECT_EQ(QFontInfo(title).family(), "Space Grotesk");
    EXPECT_EQ(QFontInfo(value).family(), "IBM Plex Mono");
    EXPECT_TRUE(QFontInfo(value).fixedPitch());
    EXPECT_EQ(QFontInfo(kitFont("SpaceGrotesk-Bold", 12)).weight(), QFont::Bold);
}

TEST(BrandFonts, TrackingIsNoneForArabicScript) {
    {
        test::ScopedStrings strings({{"en", {}}, {"ar", {}}}, "ar");
        EXPECT_EQ(copyTracking(-0.02, 17), 0);
        EXPECT_EQ(kitFont("SpaceGrotesk-SemiBold", 17, -0.02).letterSpacing(), 0);
    }
    {
        test::ScopedStrings strings({{"en", {}}, {"fa", {}}}, "fa");
        EXPECT_EQ(copyTracking(0.14, 10), 0);
    }
    test::ScopedStrings strings({{"en", {}}, {"de", {}}}, "de");
    EXPECT_NEAR(copyTracking(-0.02, 17), -0.34, 1e-12);
    const QFont tracked = kitFont("SpaceGrotesk-SemiBold", 17, -0.02);
    EXPECT_EQ(tracked.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(tracked.letterSpacing(), -0.34, 1.0 / 64);  // Qt keeps spacing in 64ths of a pixel
}

TEST(BrandFonts, TheFirstFolderHoldingTrueTypeFilesSuppliesThem) {
    test::TempDir first, second, third;
    // Only OpenType files: passed over.
    first.write("Face.otf", "x");
    first.write("notes.txt", "x");
    // Capital extension counts; the files come in name order.
    second.write("b.TTF", "x");
    second.write("a.ttf", "x");
    second.write("c.otf", "x");
    third.write("Other.ttf", "x");

    const auto pick = pickFontFolder({first.path() / "missing", first.path(), second.path(), third.path()});
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->folder, second.path());
    ASSERT_EQ(pick->files.size(), 2u);
    EXPECT_EQ(pick->files[0].filename(), "a.ttf");
    EXPECT_EQ(pick->files[1].filename(), "b.TTF");

    // A plain file where a folder is expected, and folders without fonts, give nothing.
    const auto file = first.write("Fonts", "not a folder");
    EXPECT_FALSE(pickFontFolder({file, first.path()}));
    EXPECT_FALSE(pickFontFolder({}));
}

TEST(BrandFonts, CandidatesAndTheOneRegistration) {
    test::TempDir fonts;
    {
        test::ScopedEnv env("MARLOX_FONTS", fonts.path().string());
        const auto folders = fontCandidateFolders();
        ASSERT_EQ(folders.size(), 2u);
        EXPECT_EQ(folders[0], fonts.path());
        EXPECT_EQ(folders[1], std::filesystem::current_path() / "Resources" / "Fonts");
    }
    // Registration already ran for this process (the test environment did it): a second call
    // registers nothing and gives the same answer.
    const bool first = registerBundledFonts();
    const QStringList families = QFontDatabase::families();
    EXPECT_EQ(registerBundledFonts(), first);
    EXPECT_EQ(QFontDatabase::families(), families);
}

// The families the glyphs of `text` are drawn with in `font`.
std::set<std::string> drawingFamilies(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<std::string> families;
    for (const auto& run : layout.glyphRuns()) families.insert(run.rawFont().familyName().toStdString());
    return families;
}

// The tests draw with the pinned faces and nothing else, whatever fonts this machine has: the brand
// faces, and the fallback face of each kind for characters the brand faces lack.
TEST(BrandFonts, TheTestsSeeThePinnedFacesOnly) {
    const char* chosen = std::getenv("FONTCONFIG_FILE");
    ASSERT_TRUE(chosen) << "the test environment sets the font configuration";
    if (pinnedFontConfiguration() != chosen) GTEST_SKIP() << "the run chose its own font configuration: " << chosen;
    if (!pinnedFacesAvailable()) GTEST_SKIP() << "the pinned faces are not all installed (scripts/test installs them)";
    QStringList families = QFontDatabase::families();
    families.sort();
    // Qt adds its three generic names; the brand files also name their weights as families.
    EXPECT_EQ(families.join(", ").toStdString(),
              "DejaVu Sans, DejaVu Sans Mono, IBM Plex Mono, IBM Plex Mono Medium, Monospace, Sans Serif, Serif, "
              "Space Grotesk, Space Grotesk Medium, Space Grotesk SemiBold");

    // A check mark and Cyrillic are not in Space Grotesk; the arrowhead is in neither brand face.
    using Families = std::set<std::string>;
    EXPECT_EQ(drawingFamilies(QString::fromUtf8("Done ✓"), kitFont("SpaceGrotesk-Regular", 12)),
              (Families{"Space Grotesk", "DejaVu Sans"}));
    EXPECT_EQ(drawingFamilies(QString::fromUtf8("Карта"), kitFont("SpaceGrotesk-Bold", 12)), Families{"DejaVu Sans"});
    EXPECT_EQ(drawingFamilies(QString::fromUtf8("A ▸ B"), monoFont(11)), (Families{"IBM Plex Mono", "DejaVu Sans Mono"}));
}
