#pragma once
// The history of Card Check runs, "card-check-history.json": reading it back (a file that is
// missing or cannot be used reads as an empty history), appending to it with a cap, keeping an
// unreadable file aside, a card's past records, and the rates to expect from them. Appends are
// serialised by a process-wide lock and, across processes, by flock on a sibling lock file; the
// file is created 0600 in a 0700 folder and replaced atomically, so a reader sees the old or the
// new history. Any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cardcheck/CardCheckRecord.h"
#include "text/Clock.h"

namespace marlox {

struct CardCheckHistoryFile {
    std::int64_t version = 1;
    std::vector<CardCheckRecord> records;  // in the order they were appended, oldest first

    bool operator==(const CardCheckHistoryFile&) const = default;
};

namespace CardCheckHistory {

inline constexpr std::int64_t currentVersion = 1;
inline constexpr std::size_t recordCap = 500;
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

// Pretty-printed with sorted keys, dates in seconds since 1970; none when it cannot be encoded.
std::optional<std::string> encode(const CardCheckHistoryFile& file);

// Adds `record` (replacing one with its id), keeps the newest 500 and writes the file. The
// notice to show when an existing file could not be read: kept aside under a dated name, or,
// when it could not be moved, the record was not added. `now` names the kept-aside file.
std::optional<std::string> append(const CardCheckRecord& record, const std::filesystem::path& path);
std::optional<std::string> append(const CardCheckRecord& record, const std::filesystem::path& path, Moment now);

// The records of one card, newest first (file order among equal dates).
std::vector<CardCheckRecord> records(const SafeErase::CardIdentity& card, const CardCheckHistoryFile& file);

// The key under which two readers count as the same; none for no reader or one that says nothing.
std::optional<std::string> readerKey(const std::optional<Volumes::ReaderInfo>& reader);
// A short name of the reader for display.
std::optional<std::string> readerLabel(const std::optional<Volumes::ReaderInfo>& reader);

struct Estimate {
    double writeBytesPerSecond = 0;
    double readBytesPerSecond = 0;
    Moment date{};
    std::optional<std::string> readerLabel;
    bool operator==(const Estimate&) const = default;
};
// The slowest rates of the card's newest three finished checks in the same reader.
std::optional<Estimate> estimate(const SafeErase::CardIdentity& card, const std::optional<Volumes::ReaderInfo>& reader,
                                 const CardCheckHistoryFile& file);

}  // namespace CardCheckHistory
}  // namespace marlox
