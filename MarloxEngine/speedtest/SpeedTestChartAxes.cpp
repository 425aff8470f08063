#include "speedtest/SpeedTestChartAxes.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace marlox::SpeedTest {

double niceStep(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1;
    const double m = std::pow(10.0, std::floor(std::log10(value)));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (f * m >= value) return f * m;
    return 10 * m;
}

ChartAxes chartAxes(const std::vector<Curve>& curves, std::optional<double> need, int rateTickCount, int byteTickCount) {
    ChartAxes axes;
    double peakRate = 0;
    std::int64_t peakBytes = 0;
    for (const Curve& c : curves) {
        for (const Sample& s : c.samples) peakRate = std::max(peakRate, s.bytesPerSecond);
        peakBytes = std::max(peakBytes, c.bytesMoved);
    }
    const double top = std::max({peakRate, need.value_or(0), 100'000'000.0});
    const double rateStep = niceStep(top / rateTickCount);
    axes.maxRate = rateStep * std::ceil(top / rateStep);
    for (double v = 0; v <= axes.maxRate + 1; v += rateStep)
        axes.rateTicks.push_back({v, fmt::format("{}", static_cast<std::int64_t>(std::round(v / 1e6)))});

    const double base = !curves.empty() && peakBytes > 1'000'000'000 ? static_cast<double>(peakBytes) : 1e9;
    const double byteStep = niceStep(base / byteTickCount);
    const double end = byteStep * std::ceil(base / byteStep);
    axes.maxBytes = static_cast<std::int64_t>(end);
    for (double v = 0; v <= std::trunc(end) + 1; v += byteStep) {
        const double g = v / 1e9;
        const std::string digits =
            g == std::floor(g) ? fmt::format("{}", static_cast<std::int64_t>(g)) : fmt::format("{:.1f}", g);
        axes.byteTicks.push_back({v, digits + " GB"});
    }
    return axes;
}

}  // namespace marlox::SpeedTest
