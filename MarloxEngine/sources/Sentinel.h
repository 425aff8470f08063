#pragma once
// The card-root record `.marlox-zidodev.json`: the offloads a card has been through, kept on
// the card itself. A card comes from anywhere, so the record is hostile input: its size is
// capped before reading and a malformed file is refused, never half read. Plain values; any
// thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/CardIdentity.h"
#include "text/Clock.h"
#include "text/ReadFailure.h"

namespace marlox {

struct SentinelFileEntry {
    std::string p;         // path on the card
    std::int64_t s = 0;    // bytes
    std::int64_t m = 0;    // modification time, milliseconds since 1970
    friend bool operator==(const SentinelFileEntry&, const SentinelFileEntry&) = default;
};

struct SentinelIngest {
    std::string date;
    std::string destination;  // the delivered folder's path
    std::int64_t files_count = 0;
    std::vector<SentinelFileEntry> files;
    std::optional<SafeErase::CardIdentity> card;
    std::optional<std::int64_t> files_copied;
    std::optional<std::int64_t> files_skipped;
    friend bool operator==(const SentinelIngest&, const SentinelIngest&) = default;
};

struct SentinelFile {
    std::string marlox_zidodev_version;
    std::vector<SentinelIngest> ingests;
    friend bool operator==(const SentinelFile&, const SentinelFile&) = default;

    nlohmann::ordered_json toJson() const;
    static std::optional<SentinelFile> fromJson(const nlohmann::json& json);
};

namespace Sentinel {

inline constexpr std::string_view fileName = ".marlox-zidodev.json";

// A card record larger than this is refused unread.
inline constexpr std::uintmax_t maxRecordBytes = 32u << 20;
// Deeper nesting than this is no card record.
inline constexpr int maxRecordNesting = 64;

// Bytes of a card record: nothing when no file exists at `path`, the bytes, or why they
// could not be read (a folder, too large, an I/O error).
struct RecordBytes {
    std::optional<std::string> bytes;
    std::optional<ReadFailure> failure;
    bool missing() const { return !bytes && !failure; }
};
RecordBytes readRecordBytes(const std::filesystem::path& path);

// Parses a card record's text: the document, or the parser's description of the fault.
std::variant<nlohmann::json, ReadFailure> parseRecord(std::string_view bytes);

std::variant<SentinelFile, ReadFailure> decode(std::string_view bytes);
// Pretty-printed, keys in field order, slashes escaped.
std::string encode(const SentinelFile& file);

// The record at `<cardRoot>/.marlox-zidodev.json`: none when missing, else the record or why
// it exists and cannot be read or decoded.
std::optional<std::variant<SentinelFile, ReadFailure>> load(const std::filesystem::path& cardRoot);
// The record when there is a usable one; none when it is missing, unreadable or malformed.
std::optional<SentinelFile> read(const std::filesystem::path& cardRoot);

// "2026-12-16T21:15:00Z": UTC, whole seconds.
std::string ingestDate(Moment date);

// What an append wrote, or why it wrote nothing: the existing record could not be used, or the
// write failed (the old record then stays as it was).
using AppendResult = std::variant<SentinelFile, ReadFailure, std::error_code>;
// Adds one delivery at the end of the card's record, rewriting it atomically under the current
// version; files_count is `filesTotal`.
AppendResult appendIngest(const std::filesystem::path& cardRoot, const std::string& destination,
                          std::vector<SentinelFileEntry> files, std::optional<SafeErase::CardIdentity> card,
                          std::int64_t filesCopied, std::int64_t filesSkipped, std::int64_t filesTotal, Moment date);
// The short form: no card and no counts; files_count is the number of entries.
AppendResult appendIngest(const std::filesystem::path& cardRoot, const std::string& destination,
                          std::vector<SentinelFileEntry> files, Moment date);

// Whether the folder takes a new file: an empty probe is written and removed again.
bool isWritable(const std::filesystem::path& folder);

}  // namespace Sentinel
}  // namespace marlox
