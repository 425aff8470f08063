#pragma once
// The second road of verification: a folder or file without hash lists, checked against the
// fingerprints its files carry in extended attributes. A survey that reads no contents, and the
// check that re-reads every fingerprinted file with the kind of its own fingerprint. Synchronous
// on the caller's thread; files are read one after another.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/HashAlgorithm.h"
#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

struct DiscoveredFingerprints {
    std::string target;
    bool isSingleFile = false;
    std::int64_t filesWithFingerprint = 0;  // found, or present and unreadable
    std::int64_t filesWithout = 0;
    std::vector<ChecksumKind> kinds;  // preference order
    std::int64_t bytesToRead = 0;
    std::vector<std::string> scanFailures;
    double coverage() const;
    friend bool operator==(const DiscoveredFingerprints&, const DiscoveredFingerprints&) = default;
};

struct FingerprintVerdict {
    std::string rel;
    std::optional<std::string> expected;
    std::optional<std::string> actual;
    std::optional<ChecksumKind> kind;
    std::int64_t size = 0;
    std::optional<std::string> writtenAt;
    std::optional<std::string> detail;
    friend bool operator==(const FingerprintVerdict&, const FingerprintVerdict&) = default;
};

struct FingerprintResult {
    std::string target;
    bool isSingleFile = false;
    Evidence evidence = Evidence::storedFingerprint;
    std::vector<FingerprintVerdict> verified;
    std::vector<FingerprintVerdict> mismatched;
    std::vector<FingerprintVerdict> noFingerprint;
    std::vector<FingerprintVerdict> unreadable;
    std::vector<ChecksumKind> kinds;  // kinds checked, preference order
    std::vector<std::string> scanFailures;
    bool canceled = false;
    double durationMs = 0;

    bool passed() const;
    bool incomplete() const { return !scanFailures.empty(); }
    std::int64_t checkedFiles() const;
    double coverage() const;
    friend bool operator==(const FingerprintResult&, const FingerprintResult&) = default;
};

// Throws Failure (notFound, noFingerprints).
DiscoveredFingerprints discoverFingerprints(const std::filesystem::path& target);
// Without a survey one is made first, and its failure thrown.
FingerprintResult verifyStoredFingerprints(const std::filesystem::path& target,
                                           const std::optional<DiscoveredFingerprints>& discovered, bool noCache,
                                           const ShouldCancel& shouldCancel, const OnProgress& onProgress);

}  // namespace marlox::VerifyFolder
