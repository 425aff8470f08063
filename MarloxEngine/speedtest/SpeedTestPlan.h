#pragma once
// How long and how much a speed test does: the plan made from a length and the free space, a
// typed custom length, the stop rules of the write and the read, and the time left the running
// screen shows. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "media/SpeedTest.h"

namespace marlox::SpeedTest {

inline constexpr std::int64_t freeSpaceReserveBytes = 1'000'000'000;
inline constexpr std::int64_t minimumTestBytes = 1'000'000'000;
inline constexpr std::int64_t defaultChunkBytes = 8'388'608;
inline constexpr double minimumReadSeconds = 20.0;
inline constexpr double quickSecondsCap = 60.0;
inline constexpr double thoroughSeconds = 180.0;
inline constexpr std::int64_t thoroughBytesCap = 64'000'000'000;
inline constexpr double customMinimumSeconds = 15.0;
inline constexpr double customMaximumSeconds = 1800.0;
inline constexpr double planSampleInterval = 0.5;

struct Plan {
    Length length;
    std::int64_t bytesPerDirection = 0;  // the scratch file's size, the write's size limit
    double writeSecondsCap = 0;
    bool stopsAtCliff = false;
    double readMinimumSeconds = 0;
    double readSecondsCap = 0;
    std::optional<std::int64_t> readBytesCap;
    bool readStopsAtPassEnd = false;
    std::int64_t chunkBytes = defaultChunkBytes;
    double sampleInterval = planSampleInterval;

    friend bool operator==(const Plan&, const Plan&) = default;
};

// Half the free space above the reserve, at least 1 GB, at most `requested`; none below 2 GB free.
std::optional<std::int64_t> scratchBytes(std::int64_t requested, std::int64_t freeBytes);
// None below 2 GB free.
std::optional<Plan> plan(const Length& length, std::int64_t freeBytes);
std::optional<Plan> plan(std::int64_t requested, std::int64_t freeBytes);
// "90 s", "1.5 min", "3 хв", "8 GB"; none for a bare number, hours, a comma or anything unread.
std::optional<Length> parseCustomLength(std::string_view text);
// Whether the write stops now, and why.
std::optional<WriteStop> writeStop(const std::vector<Sample>& samples, double elapsed, std::int64_t written,
                                   const Plan& plan);
bool readShouldStop(double elapsed, std::int64_t bytesRead, bool atEndOfPass, const Plan& plan);
// Seconds left of a quick write's tail past its cliff; none before a cliff is seen.
std::optional<double> postCliffSecondsLeft(const std::vector<Sample>& samples, double elapsed);
// Seconds until the whole test ends, never negative; a rate that is not positive counts as 0.
double estimatedSecondsLeft(Direction direction, double elapsed, std::int64_t bytesDone, double rate,
                            std::optional<std::int64_t> writtenFileBytes, const Plan& plan,
                            const std::vector<Sample>& writeSamples);

}  // namespace marlox::SpeedTest
