#pragma once
// The history of Card Check runs, "card-check-history.json": reading it back. A file that is
// missing or cannot be used reads as an empty history. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cardcheck/CardCheckRecord.h"

namespace marlox {

struct CardCheckHistoryFile {
    std::int64_t version = 1;
    std::vector<CardCheckRecord> records;  // in the order they were appended, oldest first

    bool operator==(const CardCheckHistoryFile&) const = default;
};

namespace CardCheckHistory {

inline constexpr std::int64_t currentVersion = 1;
// Far beyond 500 records with their curves and maps; a larger file is not read at all.
inline constexpr std::size_t maxFileBytes = 64u * 1024 * 1024;
inline constexpr int maxNesting = 16;

// "card-check-history.json" inside `appSupport`.
std::filesystem::path defaultPath(const std::filesystem::path& appSupport);

// The document; none when it is not JSON within the bounds, lacks "version" or "records", or
// any record does not read. The version read is kept as it is.
std::optional<CardCheckHistoryFile> decode(std::string_view text);

// Never fails: a missing, unreadable or undecodable file gives version 1 with no records.
CardCheckHistoryFile load(const std::filesystem::path& path);

}  // namespace CardCheckHistory
}  // namespace marlox
