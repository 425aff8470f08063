#pragma once
// The history of speed test runs, "speed-test-history.json": reading it back. A file that is
// missing or cannot be used reads as an empty history. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "speedtest/SpeedTestRun.h"

namespace marlox {

struct SpeedTestHistoryFile {
    std::int64_t version = 1;
    std::vector<SpeedTestRun> runs;  // oldest first

    bool operator==(const SpeedTestHistoryFile&) const = default;
};

namespace SpeedTestHistory {

// Far beyond 1000 runs with two thinned curves each; a larger file is not read at all.
inline constexpr std::size_t maxFileBytes = 64u * 1024 * 1024;
inline constexpr int maxNesting = 16;

// "speed-test-history.json" inside `appSupport`.
std::filesystem::path defaultPath(const std::filesystem::path& appSupport);

// The document; none when it is not JSON within the bounds, lacks "version" or "runs", or any
// run does not read.
std::optional<SpeedTestHistoryFile> decode(std::string_view text);

// Never fails: a missing, unreadable or undecodable file gives version 1 with no runs.
SpeedTestHistoryFile load(const std::filesystem::path& path);

}  // namespace SpeedTestHistory
}  // namespace marlox
