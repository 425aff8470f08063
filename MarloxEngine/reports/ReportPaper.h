#pragma once
// Finishes a printed report: every page of the browser's PDF is drawn again on a new page of the
// same media box over the dark paper, with the bottom margin's rule, the footer sentence (the
// product mark image in place of the product words) and the folio drawn over it. Lengths are in
// points. Pure functions over their own documents; any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "reports/PdfPages.h"
#include "text/Language.h"

namespace marlox::ReportPaper {

inline constexpr double webKitPrintShrinkFactor = 1.25;
inline constexpr double printedPointsPerCSSPixel = 0.8;
inline constexpr double marginLineFontSize = 6.375;
inline constexpr double printedFloorSize = 4.5;
inline constexpr double folioRightInset = 30;
inline constexpr double footerLeftInset = 30;
inline constexpr double footerRuleWeight = 1;
inline constexpr double footerRuleMaxDrop = 9.75;
inline constexpr double marginBaselineFromBottom = 14;

struct RGB {
    double r, g, b;
};
// The report's hairline rgba(242,241,245,0.1) over the paper.
inline constexpr RGB footerRuleRGB{45 / 255.0, 44 / 255.0, 50 / 255.0};
inline constexpr RGB paperRGB{23 / 255.0, 22 / 255.0, 28 / 255.0};
inline constexpr RGB marginTextRGB{147 / 255.0, 143 / 255.0, 163 / 255.0};

// The product mark's box, in em of the margin line's size (the on-screen footer's lengths over its
// 8.5 px type).
namespace MarkBox {
inline constexpr double heightEm = 32.0 / 17;
inline constexpr double widthEm = heightEm * 375 / 40;
inline constexpr double sideMarginEm = 10.0 / 17;
inline constexpr double dropEm = 10.0 / 17;
inline constexpr double blockEm = widthEm + 2 * sideMarginEm;
// The artwork's size in pixels.
inline constexpr int artWidth = 375;
inline constexpr int artHeight = 40;
}  // namespace MarkBox

// The gap between the footer's lead and its document part, and between that and the folio.
inline double marginGap(double size) { return size * 20 / 17; }

// How wide a text is in the margin-line style at a size; tests put fixed widths in its place.
using WidthFunction = std::function<double(std::string_view text, double size, ReportLanguage language)>;

std::string folioText(int page, int of, ReportLanguage language);
// The footer's tracking of 0.12 em, none for Arabic and Persian.
double marginLineTracking(double size, ReportLanguage language);
// IBM Plex Mono at the size, tracked.
double setWidth(std::string_view text, double size, ReportLanguage language);

// The footer sentence around the product words: the head before them (trailing blank kept), the
// version word after them and the document part after that.
struct FooterParts {
    bool hasProductWords = false;
    std::string head;
    std::string version;
    std::string document;
    friend bool operator==(const FooterParts&, const FooterParts&) = default;
};
FooterParts splitFooter(std::string_view footer);

double footerWidth(std::string_view footer, double size, ReportLanguage language,
                   const WidthFunction& width = setWidth);
// The margin line's size for a document of `total` pages: 6.375, or shrunk in quarter points (to
// no less than 4.5) until the footer and the widest folio fit the content width.
double marginLineSize(std::string_view footer, int total, double contentWidth, ReportLanguage language,
                      const WidthFunction& width = setWidth);

// One footer laid out at a size in an available width.
struct FooterSetting {
    std::string head;
    double headWidth = 0;
    std::string version;
    double versionWidth = 0;
    std::string document;
    double docWidth = 0;
    bool hasMark = false;
    double markWidth = 0;
    double markHeight = 0;
    double markDrop = 0;
    double markSideMargin = 0;
    double gap = 0;
    std::string markWords;

    double markOffset() const { return headWidth + markSideMargin; }
    double versionOffset() const { return hasMark ? headWidth + 2 * markSideMargin + markWidth : headWidth; }
    double leadWidth() const { return versionOffset() + versionWidth; }
    double width() const { return docWidth > 0 ? leadWidth() + gap + docWidth : leadWidth(); }
};
FooterSetting footerSetting(std::string_view footer, double size, double maxWidth, ReportLanguage language,
                            const WidthFunction& width = setWidth);
// The text shortened in the middle with "…" until it fits; unchanged when it fits or nothing can.
std::string truncatedMiddle(std::string_view text, double maxWidth, double size, ReportLanguage language,
                            const WidthFunction& width = setWidth);

struct Point {
    double x, y;
    friend bool operator==(const Point&, const Point&) = default;
};
using Box = PdfPages::Box;
// PDF space, y up.
Point folioOrigin(const Box& page, double textWidth);
Point footerOrigin(const Box& page);

// The product words as artwork for dark paper, a PNG of 375 × 40 pixels; made once.
const std::string& markImagePNG();

// The painted document, or none for data that is not a PDF with pages or a page that cannot be
// read. `footer` is the plain footer sentence; blank or absent draws no footer.
std::optional<std::string> painted(std::string_view pdf, const std::optional<std::string>& footer,
                                   ReportLanguage language);
bool hasPages(std::string_view pdf);

}  // namespace marlox::ReportPaper
