#pragma once
// Comparing a candidate tree with a reference tree, with no record at all: files are paired by
// relative path (as Unicode text) and compared by content, re-reading both copies from their
// media, or by name and size only. Files only in the candidate never fail a comparison.
// Synchronous on the caller's thread; the two copies of a pair may be read side by side.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/HashAlgorithm.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

class CompareMode {
public:
    static CompareMode content(ChecksumKind kind) { return CompareMode(kind); }
    static CompareMode nameAndSize() { return CompareMode(std::nullopt); }
    bool provesContent() const { return kind_.has_value(); }
    // The checksum kind of a content comparison.
    const std::optional<ChecksumKind>& kind() const { return kind_; }
    // "name + size" or "content (xxHash128)", in the application language.
    std::string displayName() const;
    friend bool operator==(const CompareMode&, const CompareMode&) = default;

private:
    explicit CompareMode(std::optional<ChecksumKind> kind) : kind_(kind) {}
    std::optional<ChecksumKind> kind_;
};

struct CompareResult {
    std::string reference;
    std::string candidate;
    CompareMode mode = CompareMode::nameAndSize();
    std::vector<FileVerdict> matched;
    std::vector<FileVerdict> differing;
    std::vector<FileVerdict> missing;
    std::vector<FileVerdict> extra;
    std::vector<FileVerdict> unreadable;
    std::vector<std::string> referenceScanFailures;
    std::vector<std::string> candidateScanFailures;
    bool canceled = false;
    double durationMs = 0;

    bool incomplete() const { return !referenceScanFailures.empty() || !candidateScanFailures.empty(); }
    bool passed() const;
    std::int64_t comparedFiles() const;
    friend bool operator==(const CompareResult&, const CompareResult&) = default;
};

// Throws Failure::NotADirectory for the first root (reference first) that is not a folder.
CompareResult compare(const std::filesystem::path& reference, const std::filesystem::path& candidate, CompareMode mode,
                      const ShouldCancel& shouldCancel, const OnProgress& onProgress);

}  // namespace marlox::VerifyFolder
