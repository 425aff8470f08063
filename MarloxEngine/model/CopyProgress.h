#pragma once
// What the copy engine hands outward while and after it copies one source to one destination:
// progress reports, and the per-file entries of results, hash lists and records (digests,
// delivered names, files the ignore rules kept out, sources that read back differently).
// Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/Transfer.h"

namespace marlox {

// One progress report of a run. Built by the copy engine; no equality.
struct CopyProgress {
    std::string sourceName;
    std::string currentFile;  // relative to the source root
    std::int64_t currentFileBytes = 0;
    TransferPhase phase;
    std::int64_t copiedFiles = 0;
    std::int64_t totalFiles = 0;
    std::int64_t copiedBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t provenBytes = 0;  // found at the destination already and proven identical
    std::int64_t verifiedBytes = 0;
    std::int64_t verifyTotalBytes = 0;
    double speed = 0;  // bytes per second, smoothed
    double eta = 0;    // seconds left
    std::int64_t errors = 0;

    // The current file's size and the proven bytes start at 0.
    CopyProgress(std::string sourceName, std::string currentFile, TransferPhase phase, std::int64_t copiedFiles,
                 std::int64_t totalFiles, std::int64_t copiedBytes, std::int64_t totalBytes,
                 std::int64_t verifiedBytes, std::int64_t verifyTotalBytes, double speed, double eta,
                 std::int64_t errors);

    // Copied ÷ total bytes, not clamped (a run can write more than it planned). With no bytes
    // to copy: 1 while verifying, else 0.
    double fraction() const;
};

// The digest of one delivered file.
struct ChecksumEntry {
    std::string rel;   // relative to the transfer's folder, "/" between components
    std::string hash;  // in the form of its checksum kind
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;  // milliseconds since 1970-01-01 00:00 UTC

    // Texts compare as Unicode text.
    friend bool operator==(const ChecksumEntry& a, const ChecksumEntry& b);
    nlohmann::ordered_json toJson() const;
    // None when a member is missing or ill-typed; unknown members are ignored.
    static std::optional<ChecksumEntry> fromJson(const nlohmann::json& json);
};

// The path a file was delivered under, paired with the source path it came from.
struct DeliveredName {
    std::string rel;        // relative to the transfer's folder
    std::string sourceRel;  // relative to the source root

    friend bool operator==(const DeliveredName& a, const DeliveredName& b);
    nlohmann::ordered_json toJson() const;
    static std::optional<DeliveredName> fromJson(const nlohmann::json& json);
};

// A file the ignore rules kept out of the copy.
struct ExcludedEntry {
    std::string rel;  // relative to the source root
    std::int64_t size = 0;

    friend bool operator==(const ExcludedEntry& a, const ExcludedEntry& b);
    nlohmann::ordered_json toJson() const;
    static std::optional<ExcludedEntry> fromJson(const nlohmann::json& json);
};

// A source file whose second read did not confirm the first.
struct UnstableSource {
    std::string rel;     // relative to the source root
    std::string reason;  // plain English, never translated

    friend bool operator==(const UnstableSource& a, const UnstableSource& b);
};

}  // namespace marlox
