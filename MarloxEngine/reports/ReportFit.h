#pragma once
// Sizing text in report cells: CSS number formatting, the geometry of the stat tiles and the
// production grid on a sheet, and the fitting rule that shrinks a face in quarter pixels (down to
// 6 px) until a text fits its cell. Lengths in CSS pixels unless a name says points. Pure
// functions; any thread.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/ReportPageSize.h"
#include "text/Language.h"

namespace marlox::ReportFit {

// How a kind of text is set. `weight` is on the weight-trait scale (0 regular, 0.23 medium, 0.4
// bold); `mono` sets it in the page's monospaced face, as the labels are.
struct Face {
    double weight = 0;
    bool tabularFigures = false;
    bool uppercase = false;
    double letterSpacingEm = 0;
    double standardPx = 13;
    bool mono = false;
    friend bool operator==(const Face&, const Face&) = default;
};

inline constexpr Face productionValue{0.23, false, false, 0, 13, false};
inline constexpr Face tileValue{0.4, true, false, 0, 13, false};
inline constexpr Face boxLabel{0, false, true, 0.12, 9, true};

inline constexpr double floorPx = 6;
inline constexpr double stepPx = 0.25;
inline constexpr double roundingAllowancePx = 12;
inline constexpr double sheetSideMarginPt = 30;
inline constexpr double cssPxPerPoint = 1.3333333333333333;
inline constexpr int tileColumns = 6;
inline constexpr double tileGapPx = 8;
inline constexpr double tilePadYPx = 6;
inline constexpr double tilePadXPx = 6.5;
inline constexpr double prodGapPx = 9;
inline constexpr double prodMinColumnPx = 138;
inline constexpr double prodPadYPx = 4.5;
inline constexpr double prodPadXPx = 5.5;
inline constexpr double boxBorderPx = 1;
inline constexpr double innerMarginPx = 1;
inline constexpr double rowGapPx = 8;
inline constexpr double pageSidePaddingPx = 28;

// The typographic width of a text (already upper-cased where the face asks) set in the face at a
// size, without letter spacing. The default shapes the embedded report faces with HarfBuzz
// (weight and tabular figures); tests put fixed widths in its place.
using WidthFunction = std::function<double(std::string_view text, double size, const Face& face)>;
double typographicWidth(std::string_view text, double size, const Face& face);

// Rounded to two decimals; whole values without a decimal part, others as %g: 12, 12.35, 8.25.
std::string px(double value);
// px with a leading "0." shortened to ".": .12
std::string em(double value);

double sheetContentPx(ReportPageSize page);
double tileContentPx(double pageContentPx, int columns);
double tileContentPx(ReportPageSize page);
double productionContentPx(ReportPageSize page);
double minWindowPx(int columns, ReportPageSize page);
// (window width below which, tile columns), widest first.
std::vector<std::pair<double, int>> tileBreakpoints(ReportPageSize page);
double narrowestSafeWindowPx(ReportPageSize page);
std::string statsBreakpointCSS(ReportPageSize page);

// Upper-cased for the face, measured, plus the face's letter spacing after every character where
// the language tracks letters; 0 for an empty text.
double setWidth(std::string_view text, double size, const Face& face, ReportLanguage language,
                const WidthFunction& width = typographicWidth);
// The largest size on the face's quarter-pixel ladder at which the text fits the cell, or 6.
double fittedSize(std::string_view text, double cellWidth, const Face& face, ReportLanguage language,
                  const WidthFunction& width = typographicWidth);
// ` style="font-size:…px;"` (with wrapping allowed where even that does not fit), or empty when the
// text fits at the face's standard size.
std::string styleAttribute(std::string_view text, double cellWidth, const Face& face, ReportLanguage language,
                           const WidthFunction& width = typographicWidth);

}  // namespace marlox::ReportFit
