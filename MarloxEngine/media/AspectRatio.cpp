#include "media/AspectRatio.h"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace marlox::AspectRatio {

namespace {

struct Named {
    double ratio;
    std::string_view label;
};

// Table order decides ties.
constexpr std::array<Named, 19> kNamed{{
    {9.0 / 16.0, "9:16"},   {0.5, "1:2"},    {2.0 / 3.0, "2:3"},   {0.75, "3:4"},   {0.8, "4:5"},
    {1.0, "1:1"},           {1.25, "5:4"},   {4.0 / 3.0, "4:3"},   {1.43, "1.43:1"}, {1.5, "3:2"},
    {1.6, "16:10"},         {16.0 / 9.0, "16:9"}, {1.85, "1.85:1"}, {17.0 / 9.0, "17:9"}, {2.0, "2:1"},
    {21.0 / 9.0, "21:9"},   {2.35, "2.35:1"}, {2.39, "2.39:1"},   {32.0 / 9.0, "32:9"},
}};

constexpr double kTolerance = 0.01;  // relative error
constexpr double kFreeFormLow = 1.2;
constexpr double kFreeFormHigh = 3.0;

}  // namespace

std::optional<std::string> label(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const double d = static_cast<double>(width) / static_cast<double>(height);
    const Named* best = &kNamed[0];
    double bestError = std::fabs(best->ratio - d) / d;
    for (const auto& entry : kNamed) {
        const double error = std::fabs(entry.ratio - d) / d;
        if (error < bestError) {
            best = &entry;
            bestError = error;
        }
    }
    if (bestError <= kTolerance) return std::string(best->label);
    // fmt writes a full stop whatever the locale.
    if (d >= kFreeFormLow && d <= kFreeFormHigh) return fmt::format("{:.2f}:1", d);
    return std::nullopt;
}

std::string resolution(std::int64_t width, std::int64_t height) {
    std::string size = fmt::format("{}\u00D7{}", width, height);
    if (const auto named = label(width, height)) return size + " (" + *named + ")";
    return size;
}

}  // namespace marlox::AspectRatio
