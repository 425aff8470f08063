#pragma once
// The axes every speed-test chart draws rate against bytes on: round steps, a rate axis of at
// least 100 MB/s that reaches a format's need, a byte axis of at least 1 GB. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/SpeedTest.h"

namespace marlox::SpeedTest {

struct Tick {
    double value = 0;  // bytes per second, or bytes
    std::string label;
    friend bool operator==(const Tick&, const Tick&) = default;
};

struct ChartAxes {
    double maxRate = 0;
    std::int64_t maxBytes = 0;
    std::vector<Tick> rateTicks;  // ascending from 0, labels in MB/s
    std::vector<Tick> byteTicks;  // ascending from 0, labels "0 GB", "0.5 GB", …
    friend bool operator==(const ChartAxes&, const ChartAxes&) = default;
};

// The first of 1, 2, 5 and 10 times the argument's decade at or above it; 1 for an argument that
// is not positive and finite.
double niceStep(double value);
ChartAxes chartAxes(const std::vector<Curve>& curves, std::optional<double> need, int rateTickCount, int byteTickCount);

}  // namespace marlox::SpeedTest
