#pragma once
// What a speed-test curve means: the opening burst, the cache cliff and its edge, the sustained
// rate, the slowest 10-second window, the gradual decline and the sentences that explain them.
// The members of `SpeedTest::Curve`, `Cliff::sentence` and `Decline::sentence` are defined with
// these functions. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/SpeedTest.h"

namespace marlox::SpeedTest {

inline constexpr double burstWindowSeconds = 3.0;
inline constexpr double steadyStateTailFraction = 0.25;
inline constexpr double minimumSteadyStateSeconds = 12.0;
inline constexpr int minimumSteadyStateSamples = 6;
inline constexpr double cliffRatio = 0.8;
inline constexpr double thermalDeclineRatio = 0.9;
inline constexpr double postCliffTailSeconds = 15.0;
inline constexpr double worstWindowSeconds = 10.0;
// A write may stop at its cliff only past this many bytes, so a file read back over several
// passes is too large for a drive's own memory; a smaller re-read states no sustained rate.
inline constexpr std::int64_t readFileMinimumBytes = 4'000'000'000;

// The largest positive rate within the first 3 s, else of the whole list.
std::optional<double> openingBurst(const std::vector<Sample>& samples);
// The first sample after 3 s that opens three slow samples whose rest stays slow by its median.
std::optional<Sample> cliffEdge(const std::vector<Sample>& samples);
// "5.0 s", "46 s", "2m 30s"; never localised.
std::string humanSeconds(double seconds);

}  // namespace marlox::SpeedTest
