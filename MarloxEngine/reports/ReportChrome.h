#pragma once
// The shared dress of every printable document: palette, stylesheets (base, page and print
// rules, per-language additions), the product lockup, meta row, stat strip, section labels,
// footer and HTML escaping. Static text and pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/ReportFonts.h"
#include "reports/ReportPageSize.h"
#include "text/EngineText.h"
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
// The catalogue text of `key` with `args`, in the report's language.
std::string tr(std::string key, std::vector<LocalizedPayload::Arg> args, ReportLanguage language);
std::string languageCSS(ReportLanguage language);
std::string letterSpacingCSS(ReportLanguage language);
// The built-in lockup; no accent (or an empty one) uses the palette's.
std::string lockupHTML(const std::optional<std::string>& accentHex = std::nullopt);
std::string footerMarkHTML();
std::string metaRowHTML(const std::vector<std::pair<std::string, std::string>>& fields, ReportLanguage language);
std::string statStripHTML(const std::vector<Stat>& stats, ReportLanguage language);
// `trailing` is markup, inserted as given.
std::string sectionLabelHTML(std::string_view label, const std::optional<std::string>& trailing, ReportLanguage language);
// Every piece is escaped here, the rendered catalogue words included.
std::string footerHTML(std::string_view version, std::string_view document, std::string_view stamp,
                       ReportLanguage language);
// Every text from records, settings or the user goes through this before it meets markup,
// attributes included. Bytes that are not UTF-8 become U+FFFD, so the page stays valid text.
std::string htmlEscape(std::string_view text);

inline constexpr std::string_view hairlineCSS = "rgba(242,241,245,0.1)";
inline constexpr std::string_view panelFillCSS = "rgba(242,241,245,0.05)";

// Colours for painters that draw without CSS, components from 0 to 1.
struct RGB {
    double r = 0, g = 0, b = 0;
};
inline constexpr RGB paperRGB{23.0 / 255.0, 22.0 / 255.0, 28.0 / 255.0};
inline constexpr RGB footerInkRGB{147.0 / 255.0, 143.0 / 255.0, 163.0 / 255.0};

// Lengths in CSS pixels unless named otherwise.
inline constexpr double brandSlotHeight = 44;
inline constexpr double brandLogoMaxWidth = 260;
inline constexpr std::string_view logoHeightCSS = "56px";
inline constexpr double printZoom = 0.9375;
inline constexpr double pointsPerFramePx = 0.75;
inline constexpr double footerFontSize = 8.5;
inline constexpr double footerGapCSS = 10;
inline constexpr double footerTrackingEm = 0.12;
inline constexpr std::array<std::string_view, 4> footerFontCandidates{"IBMPlexMono", "IBMPlexMono-Regular",
                                                                      "SFMono-Regular", "Menlo-Regular"};
inline constexpr double footerMarkHeightCSS = 16;
inline constexpr double footerMarkSideMarginCSS = 5;
inline constexpr double footerMarkDropCSS = 5;
// The lockup's lettered parts, which keep their letter spacing in Arabic script.
inline constexpr std::array<std::string_view, 2> lockupClasses{"lockup-word", "lockup-off"};

// Headings are rendered in the report language; file stems stay English.
inline constexpr std::string_view transferReportTitle = "Transfer Report";
inline constexpr std::string_view transferReportFileStem = "Transfer Report";
inline constexpr std::string_view cameraReportTitle = "Camera Report";
inline constexpr std::string_view cameraReportFileStem = "Camera Report";
std::string transferReportHeading(ReportLanguage language);
std::string cameraReportHeading(ReportLanguage language);

// A printable document up to its page block: doctype, language and direction, title, the shared
// stylesheet with the document's own rules (one per line) after it, then the body and the open
// `page` div.
std::string documentOpenHTML(std::string_view title, const std::vector<std::string_view>& ownRules,
                             ReportPageSize pageSize, ReportLanguage language);

// The letterhead and its rule. No brand leaves the slot empty at full height; a custom logo
// (Base64 PNG) takes the place of the lockup.
std::string headerHTML(std::string_view title, std::string_view timestamp,
                       const std::optional<std::string>& customLogoBase64, const std::optional<std::string>& accentHex,
                       bool showBrand, ReportLanguage language);
// The brand as image marks (class `logo`); empty when not shown.
std::string headerMarkHTML(const std::optional<std::string>& customLogoBase64, bool show);
// "data:image/jpeg;base64,…" when the data starts like a JPEG, else a PNG data URI.
std::string imageDataURI(std::string_view base64);
// A green check mark and a faint page icon, inline SVG.
const std::string& tickSVG();
const std::string& fileSVG();

// The language a finished page says it is written in (its html tag's lang); English when unsaid.
ReportLanguage documentLanguage(std::string_view html);
// The footer's words as one line for the printed pages, entities decoded; none without a
// footer or words.
std::optional<std::string> footerPlainText(std::string_view html);

}  // namespace ReportChrome
}  // namespace marlox
