#pragma once
// Base64 of the WOFF2 brand faces, in the one source the build generates from the pinned font
// files (ReportFontData.cmake); an empty text where a file was missing.
#include <string_view>

namespace marlox::ReportFontData {

extern const std::string_view brandRegular;
extern const std::string_view brandMedium;
extern const std::string_view brandSemiBold;
extern const std::string_view monoRegular;

}  // namespace marlox::ReportFontData
