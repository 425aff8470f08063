#pragma once
// The history of speed test runs, "speed-test-history.json": reading it back, writing it, and
// appending one run under a lock that holds across threads and processes. A file that is missing
// or cannot be used reads as an empty history; an append moves an unreadable file aside whole
// before it starts a new one. The file holds reader and card serials, so it is its owner's only
// (0600). Any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
inline constexpr std::size_t runCap = 1000;

// "speed-test-history.json" inside `appSupport`.
std::filesystem::path defaultPath(const std::filesystem::path& appSupport);

// The document; none when it is not JSON within the bounds, lacks "version" or "runs", or any
// run does not read.
std::optional<SpeedTestHistoryFile> decode(std::string_view text);
// Pretty, keys sorted; none when a number cannot be written (a rate that is not finite).
std::optional<std::string> encode(const SpeedTestHistoryFile& file);

// Never fails: a missing, unreadable or undecodable file gives version 1 with no runs.
SpeedTestHistoryFile load(const std::filesystem::path& path);
// Replaces the file whole (0600), making its folder; a failure leaves the old file as it was.
void save(const SpeedTestHistoryFile& file, const std::filesystem::path& path);
// Adds the run under the lock. The sentence to show when the file could not be read (it was
// kept aside and a new history started), or could not even be moved aside (nothing written).
std::optional<std::string> append(const SpeedTestRun& run, const std::filesystem::path& path);
// The runs without one of the same id, plus the run, oldest first, the newest 1000 kept.
std::vector<SpeedTestRun> appending(const SpeedTestRun& run, std::vector<SpeedTestRun> runs);
// The runs of one card key (never runs without a key), newest first.
std::vector<SpeedTestRun> runs(std::string_view cardKey, const SpeedTestHistoryFile& file);

// The computer's model name, "product_name" of the firmware tables under `sysRoot`; none when
// absent or blank.
std::optional<std::string> macModel(const std::filesystem::path& sysRoot = "/sys");

}  // namespace SpeedTestHistory
}  // namespace marlox
