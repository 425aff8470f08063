#include "records/ReportLogoFit.h"

#include <algorithm>
#include <cmath>

namespace marlox::ReportLogoFit {

PixelSize fittedPixelSize(int width, int height, int allowedLongEdge) {
    if (width <= 0 || height <= 0 || allowedLongEdge <= 0) return {std::max(width, 0), std::max(height, 0)};
    const int longEdge = std::max(width, height);
    if (longEdge <= allowedLongEdge) return {width, height};
    const double scale = static_cast<double>(allowedLongEdge) / static_cast<double>(longEdge);
    const auto scaled = [scale](int side) { return std::max(1, static_cast<int>(std::lround(side * scale))); };
    if (width < height) return {scaled(width), allowedLongEdge};
    return {allowedLongEdge, scaled(height)};
}

}  // namespace marlox::ReportLogoFit
