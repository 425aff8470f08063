#include "kit/BrandFonts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include "base/AsciiText.h"
#include "kit/TextBridge.h"
#include "text/LocalizationTable.h"

namespace marlox::kit {

namespace {

constexpr std::string_view kBrandFamily = "Space Grotesk";
constexpr std::string_view kMonoFamily = "IBM Plex Mono";
// What the pinned configuration falls back on for characters the brand faces lack.
constexpr std::string_view kFallbackFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono"};

struct Face {
    std::string_view name;
    std::string_view family;
    QFont::Weight weight;
};

constexpr Face kFaces[] = {
    {"SpaceGrotesk-Regular", kBrandFamily, QFont::Normal},
    {"SpaceGrotesk-Medium", kBrandFamily, QFont::Medium},
    {"SpaceGrotesk-SemiBold", kBrandFamily, QFont::DemiBold},
    {"SpaceGrotesk-Bold", kBrandFamily, QFont::Bold},
    {"IBMPlexMono", kMonoFamily, QFont::Normal},
    {"IBMPlexMono-Medm", kMonoFamily, QFont::Medium},
};

// Point sizes are converted with the screen's logical resolution, so a size in the design's
// points is that many device-independent pixels whatever the desktop's text scaling says.
double logicalDpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
    return 96;
}

}  // namespace

std::string_view brandFontName(FontWeight weight) {
    switch (weight) {
    case FontWeight::medium: return "SpaceGrotesk-Medium";
    case FontWeight::semibold: return "SpaceGrotesk-SemiBold";
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black: return "SpaceGrotesk-Bold";
    default: return "SpaceGrotesk-Regular";
    }
}

std::string_view monoFontName(FontWeight weight) {
    switch (weight) {
    case FontWeight::ultraLight:
    case FontWeight::thin:
    case FontWeight::light:
    case FontWeight::regular: return "IBMPlexMono";
    default: return "IBMPlexMono-Medm";
    }
}

double copyTracking(double ems, double size) { return EngineLocalization::appLanguage().copyTracking(ems, size); }

QFont kitFont(std::string_view faceName, double size, double trackingEms) {
    QFont font;
    const auto face =
        std::find_if(std::begin(kFaces), std::end(kFaces), [&](const Face& f) { return f.name == faceName; });
    if (face != std::end(kFaces)) {
        font.setFamilies({qs(face->family)});
        font.setWeight(face->weight);
    }
    font.setPointSizeF(size * 72.0 / logicalDpi());
    if (trackingEms != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, copyTracking(trackingEms, size));
    return font;
}

QFont brandFont(FontWeight weight, double size, double trackingEms) {
    return kitFont(brandFontName(weight), size, trackingEms);
}
QFont monoFont(double size, double trackingEms, FontWeight weight) {
    return kitFont(monoFontName(weight), size, trackingEms);
}

std::vector<std::filesystem::path> fontCandidateFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* env = std::getenv("MARLOX_FONTS"); env && *env) {
        folders.emplace_back(env);
    } else {
#ifdef MARLOX_FONT_DIR
        folders.emplace_back(MARLOX_FONT_DIR);
#endif
    }
    std::error_code ec;
    if (auto cwd = std::filesystem::current_path(ec); !ec) folders.push_back(cwd / "Resources" / "Fonts");
    return folders;
}

std::optional<FontFolderPick> pickFontFolder(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& folder : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        FontFolderPick pick{folder, {}};
        // A listing error counts as an empty folder.
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (AsciiText::lowercased(it->path().extension().string()) == ".ttf") pick.files.push_back(it->path());
        }
        if (ec) continue;
        if (pick.files.empty()) continue;
        std::sort(pick.files.begin(), pick.files.end());
        return pick;
    }
    return std::nullopt;
}

bool registerBundledFonts() {
    static const bool available = [] {
        if (const auto pick = pickFontFolder(fontCandidateFolders()))
            for (const auto& file : pick->files)
                QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
        const QStringList families = QFontDatabase::families();
        const bool found = families.contains(qs(kBrandFamily)) && families.contains(qs(kMonoFamily));
        if (!found)
            std::fputs(
                "marlox-zidodev: the Space Grotesk and IBM Plex Mono font files were not found; "
                "drawing with the system's faces\n",
                stderr);
        return found;
    }();
    return available;
}

std::filesystem::path pinnedFontConfiguration() { return MARLOX_PINNED_FONTCONFIG; }

bool usePinnedFontConfiguration() {
    if (const char* chosen = std::getenv("FONTCONFIG_FILE"); chosen && *chosen) return true;
    const auto file = pinnedFontConfiguration();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "marlox-zidodev: the font configuration %s is missing; drawing with this machine's fonts\n",
                     file.c_str());
        return false;
    }
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    return true;
}

bool pinnedFacesAvailable() {
    if (!registerBundledFonts()) return false;
    const QStringList families = QFontDatabase::families();
    return std::all_of(std::begin(kFallbackFamilies), std::end(kFallbackFamilies),
                       [&](std::string_view family) { return families.contains(qs(family)); });
}

}  // namespace marlox::kit
