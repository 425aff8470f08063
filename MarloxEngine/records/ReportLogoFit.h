#pragma once
// Pixel size of a report logo: large images are scaled down so that their longer
// side is at most maxLongEdge pixels, aspect ratio kept; small ones keep their size.

namespace marlox::ReportLogoFit {

inline constexpr int maxLongEdge = 1024;

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A width, height or allowed edge of 0 or less returns the size unchanged, negatives as 0.
// Otherwise the longer side becomes `allowedLongEdge` when it is above it, and the shorter side
// is scaled and rounded (halves away from zero), never below 1.
PixelSize fittedPixelSize(int width, int height, int allowedLongEdge = maxLongEdge);

}  // namespace marlox::ReportLogoFit
