#pragma once
// The two type families the screens are set in (Space Grotesk for language, IBM Plex Mono for
// values), their registration from the application's font folder, the private font configuration
// that keeps tests and screenshots to the pinned faces, and fonts at fixed sizes that do not follow
// the desktop's text scaling. Main thread only (fonts need the GUI application).
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <QFont>

namespace marlox::kit {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// "SpaceGrotesk-Regular", "SpaceGrotesk-Medium", "SpaceGrotesk-SemiBold" or "SpaceGrotesk-Bold".
std::string_view brandFontName(FontWeight weight);
// "IBMPlexMono" up to regular, "IBMPlexMono-Medm" from medium on.
std::string_view monoFontName(FontWeight weight);

// Letter spacing in pixels for a tracking in ems at `size`, in the application's language:
// none in Arabic and Persian interfaces.
double copyTracking(double ems, double size);

// One of the six faces above at `size` device-independent pixels (the design's points), letter-
// spaced by `trackingEms` as copyTracking gives it; a face that is not registered falls back to
// the system family.
QFont kitFont(std::string_view faceName, double size, double trackingEms = 0);
QFont brandFont(FontWeight weight, double size, double trackingEms = 0);
QFont monoFont(double size, double trackingEms = 0, FontWeight weight = FontWeight::regular);

// Folders searched for font files, in order: $MARLOX_FONTS (or, when unset, the fonts folder of
// this build), then "Resources/Fonts" under the working directory.
std::vector<std::filesystem::path> fontCandidateFolders();

struct FontFolderPick {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;  // *.ttf in any letter case, sorted by name
};
// The first candidate that is a folder holding at least one .ttf file; none when no folder does.
std::optional<FontFolderPick> pickFontFolder(const std::vector<std::filesystem::path>& candidates);

// Registers the font files of the first candidate folder that has any, once per process (later
// calls register nothing). True when both families are then available; otherwise says on stderr,
// once, that the screens are drawn in the system's faces.
bool registerBundledFonts();

// The build's private fontconfig configuration: it sees none of the machine's fonts but four named
// files of fonts-dejavu-core, which draw what the brand faces lack.
std::filesystem::path pinnedFontConfiguration();
// Before the GUI application exists (tests and screenshot modes): fontconfig reads the pinned
// configuration, so a render comes out the same on every machine. A FONTCONFIG_FILE the caller set
// wins. False, after a line on stderr, when the configuration is missing: the machine's faces are
// used then.
bool usePinnedFontConfiguration();
// Whether every pinned face is there: both brand families registered and both fallback families
// found.
bool pinnedFacesAvailable();

}  // namespace marlox::kit
