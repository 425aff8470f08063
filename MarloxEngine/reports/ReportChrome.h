#pragma once
// The shared dress of every printable document: palette, stylesheets (base, page and print
// rules, per-language additions), the product lockup, meta row, stat strip, section labels,
// footer and HTML escaping. Static text and pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/ReportFonts.h"
#include "reports/ReportPageSize.h"
#include "text/Language.h"

namespace marlox {

namespace ReportChrome {

inline constexpr std::string_view paperHex = "#17161C";
inline constexpr std::string_view inkHex = "#F2F1F5";
inline constexpr std::string_view inkDimHex = "#B4B0BF";
inline constexpr std::string_view inkFaintHex = "#938FA3";
inline constexpr std::string_view tungstenHex = "#F0973B";
inline constexpr std::string_view statusGreenHex = "#3DD07E";
inline constexpr std::string_view statusRedHex = "#E5484D";
inline constexpr std::string_view accentHex = "#7D62CE";
inline constexpr std::string_view accentSoftHex = "#C9C6D0";
inline constexpr std::string_view markWordmark = "Marlox Vudoduz";

struct Stat {
    enum class Kind { plain, copied, failed, warning, quiet, incomplete };
    std::string value;
    std::optional<std::string> unit;
    std::string label;
    Kind kind = Kind::plain;
    friend bool operator==(const Stat&, const Stat&) = default;
};

std::string styleCSS(ReportPageSize pageSize);
std::string chromeCSS(ReportPageSize pageSize);
std::string languageCSS(ReportLanguage language);
std::string letterSpacingCSS(ReportLanguage language);
// The built-in lockup; no accent (or an empty one) uses the palette's.
std::string lockupHTML(const std::optional<std::string>& accentHex = std::nullopt);
std::string footerMarkHTML();
std::string metaRowHTML(const std::vector<std::pair<std::string, std::string>>& fields, ReportLanguage language);
std::string statStripHTML(const std::vector<Stat>& stats, ReportLanguage language);
// `trailing` is markup, inserted as given.
std::string sectionLabelHTML(std::string_view label, const std::optional<std::string>& trailing, ReportLanguage language);
// Version, document and stamp are plain text without markup characters.
std::string footerHTML(std::string_view version, std::string_view document, std::string_view stamp,
                       ReportLanguage language);
std::string htmlEscape(std::string_view text);

}  // namespace ReportChrome
}  // namespace marlox
