#pragma once
// The type of the HTML reports: the brand faces embedded as WOFF2 (made from the pinned font files
// when the engine is built), and for languages those faces do not carry, the script fonts put into
// the stacks. Static data and pure functions; any thread.
#include <array>
#include <string>
#include <string_view>

#include "text/Language.h"

namespace marlox::ReportFonts {

enum class FaceId { brandRegular, brandMedium, brandSemiBold, monoRegular };

struct Face {
    FaceId id;
    std::string_view family;
    int weight;
    // Base64 of the WOFF2 data; empty when the font file was missing at build time.
    std::string_view woff2Base64;
};

// In stylesheet order: Space Grotesk 400, 500, 600, IBM Plex Mono 400.
const std::array<Face, 4>& faces();
const Face& face(FaceId id);
// The four face rules with their data, joined by a line feed; a face whose data is missing is left
// out, so the stacks fall back to the next family.
const std::string& faceCSS();
// Whether the brand faces carry the letters of a language.
bool covers(ReportLanguage language);
// The script fonts ahead of the generic families, for languages the brand faces miss; empty for
// a covered language.
std::string scriptCSS(ReportLanguage language);

}  // namespace marlox::ReportFonts
