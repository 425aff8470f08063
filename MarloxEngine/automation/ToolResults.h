#pragma once
// The "toolResults" list of the status document: the latest Card Check and the latest speed
// test of each card, each as a small uniform result, newest first, at most maxToolResults.
// Pure functions on values; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/StatusCompanion.h"
#include "cardcheck/CardCheckHistory.h"
#include "speedtest/SpeedTestHistory.h"

namespace marlox::StatusCompanion {

enum class ToolKind { cardCheck, speedTest };
std::string_view toolKindWire(ToolKind kind);  // "card_check", "speed_test"
std::optional<ToolKind> toolKindFromWire(std::string_view word);

struct ToolResult {
    ToolKind kind = ToolKind::cardCheck;
    std::string card;  // the card's name as the run recorded it
    Moment at{};
    std::string verdict;  // the run's outcome word in snake case
    // Only the measures the run has: bytes for a card check, bytes per second for a speed test.
    std::map<std::string, std::int64_t> summary;

    bool operator==(const ToolResult&) const = default;
    nlohmann::json json() const;
};

// "mostLikelyGenuine" → "most_likely_genuine": every ASCII capital lowered, with "_" before it
// unless it comes first; everything else unchanged.
std::string snakeCase(std::string_view text);

// "verifiedBytes" when anything was read back, "claimedBytes" when the card claims a size,
// "likelyRealBytes" whenever the record found the real storage.
ToolResult toolResult(const CardCheckRecord& record);
// "burstWrite", "sustainedWrite", "worstTenSecondsWrite" and "read" (sustained), each rounded
// to whole bytes per second and present only when positive.
ToolResult toolResult(const SpeedTestRun& run);

// The latest card check per card ledger key and the latest speed test per card key (runs
// without one left out); an equal date does not replace an earlier entry of the file. Ordered
// by date, newest first, then kind, then card name.
std::vector<ToolResult> toolResults(const CardCheckHistoryFile& cardChecks, const SpeedTestHistoryFile& speedTests);
nlohmann::json toolResultsJSON(const std::vector<ToolResult>& results);

}  // namespace marlox::StatusCompanion
