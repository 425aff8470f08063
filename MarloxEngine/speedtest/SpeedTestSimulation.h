#pragma once
// Speed-test runs without a disk, for the demo and the screenshot modes: a small parametric card
// (burst, cache, sustained rate and its fade, read rate, a deterministic ripple) gives the same
// records a real run gives, the same for the same inputs. Pure; any thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "media/SpeedTest.h"
#include "speedtest/SpeedTestPlan.h"
#include "speedtest/SpeedTestRunner.h"

namespace marlox::SpeedTest {

struct SimulatedCard {
    double writeBurst = 0;                // bytes/s while the cache fills
    std::int64_t cacheBytes = 0;          // written before the cliff
    double writeSustained = 0;            // bytes/s past the cliff
    double writeDeclinePerMinute = 0;     // fraction of the sustained rate lost per minute past the cliff
    double readRate = 0;
    std::optional<double> readOpening;    // faster rate of the read's first bytes
    std::int64_t readOpeningBytes = 0;
    double wobble = 0;                    // ripple amplitude, 0 for flat lines

    friend bool operator==(const SimulatedCard&, const SimulatedCard&) = default;
};

// Where the simulation stops: mid-write or mid-read (still running), a cancel during the write,
// or not at all.
struct SimulationCut {
    enum class Kind { writeAt, readAt, cancelWriteAt, none };
    Kind kind = Kind::none;
    double seconds = 0;

    friend bool operator==(const SimulationCut&, const SimulationCut&) = default;
};

struct Simulation {
    Result result;
    std::optional<Progress> progress;
    std::vector<Sample> writeSamples;

    friend bool operator==(const Simulation&, const Simulation&) = default;
};

// A write that moved no byte leaves nothing to read: its read ends at once with no samples.
Simulation simulate(const SimulatedCard& card, const Target& target, const Plan& plan, Moment startedAt,
                    SimulationCut cut, double interval);

}  // namespace marlox::SpeedTest
