#include "reports/ReportFit.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "reports/ReportType.h"
#include "text/UnicodeText.h"

namespace marlox::ReportFit {

namespace {

// The embedded face the page sets this kind of text in.
ReportFonts::FaceId faceFor(const Face& face) {
    if (face.mono) return ReportFonts::FaceId::monoRegular;
    if (face.weight < 0.115) return ReportFonts::FaceId::brandRegular;
    if (face.weight < 0.315) return ReportFonts::FaceId::brandMedium;
    return ReportFonts::FaceId::brandSemiBold;
}

bool fits(std::string_view text, double size, double cellWidth, const Face& face, ReportLanguage language,
          const WidthFunction& width) {
    return cellWidth - roundingAllowancePx >= setWidth(text, size, face, language, width);
}

}  // namespace

double typographicWidth(std::string_view text, double size, const Face& face) {
    return ReportType::shared().set(text, faceFor(face), size, face.tabularFigures).width;
}

std::string px(double value) {
    const double rounded = std::round(value * 100) / 100;
    if (rounded == std::trunc(rounded)) return fmt::format("{}", static_cast<long long>(rounded));
    return fmt::format("{:g}", rounded);
}

std::string em(double value) {
    std::string out = px(value);
    if (out.starts_with("0.")) out.erase(0, 1);
    return out;
}

double sheetContentPx(ReportPageSize page) { return (page.widthPoints() - 2 * sheetSideMarginPt) * cssPxPerPoint; }

double tileContentPx(double pageContentPx, int columns) {
    const int n = std::max(columns, 1);
    return (pageContentPx - (n - 1) * tileGapPx) / n - 2 * tilePadXPx - 2 * boxBorderPx;
}

double tileContentPx(ReportPageSize page) { return tileContentPx(sheetContentPx(page), tileColumns); }

double productionContentPx(ReportPageSize page) {
    const double c = sheetContentPx(page);
    const int n = std::max(static_cast<int>(std::floor((c + prodGapPx) / (prodMinColumnPx + prodGapPx))), 1);
    return (c - (n - 1) * prodGapPx) / n - 2 * prodPadXPx - 2 * boxBorderPx;
}

double minWindowPx(int columns, ReportPageSize page) {
    const int n = std::max(columns, 1);
    const double tile = tileContentPx(page) + 15;
    return n * tile + (n - 1) * tileGapPx + 2 * pageSidePaddingPx;
}

std::vector<std::pair<double, int>> tileBreakpoints(ReportPageSize page) {
    return {{minWindowPx(6, page), 3}, {minWindowPx(3, page), 2}};
}

double narrowestSafeWindowPx(ReportPageSize page) { return minWindowPx(2, page); }

std::string statsBreakpointCSS(ReportPageSize page) {
    std::string out;
    for (const auto& [below, columns] : tileBreakpoints(page)) {
        if (!out.empty()) out += "\n    ";
        out += "@media (max-width:" + px(below - 0.02) + "px){.stats{grid-template-columns:repeat(" +
               std::to_string(columns) + ",minmax(0,1fr));}}";
    }
    return out;
}

double setWidth(std::string_view text, double size, const Face& face, ReportLanguage language,
                const WidthFunction& width) {
    const std::string set = face.uppercase ? UnicodeText::uppercased(text, language.locale()) : std::string(text);
    if (set.empty()) return 0;
    double w = width(set, size, face);
    if (language.language().tracksLetters())
        w += size * face.letterSpacingEm * static_cast<double>(UnicodeText::characterCount(set));
    return w;
}

double fittedSize(std::string_view text, double cellWidth, const Face& face, ReportLanguage language,
                  const WidthFunction& width) {
    if (face.standardPx <= floorPx) return floorPx;
    // Counted in steps so that the ladder does not drift.
    for (int step = 0;; ++step) {
        const double size = face.standardPx - step * stepPx;
        if (size <= floorPx) return floorPx;
        if (fits(text, size, cellWidth, face, language, width)) return size;
    }
}

std::string styleAttribute(std::string_view text, double cellWidth, const Face& face, ReportLanguage language,
                           const WidthFunction& width) {
    const double size = fittedSize(text, cellWidth, face, language, width);
    if (size >= face.standardPx) return {};
    std::string style = "font-size:" + px(size) + "px;";
    if (!fits(text, size, cellWidth, face, language, width)) style += "white-space:normal;overflow-wrap:anywhere;";
    return " style=\"" + style + "\"";
}

}  // namespace marlox::ReportFit
