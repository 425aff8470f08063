#pragma once
// The shared vocabulary of folder verification: the record families a folder can carry, what a
// check rests on, the merged description of a folder's records, the per-file verdicts, progress,
// the outcome of a verification and the failures of discovery and the checks. Plain values;
// they cross threads by copy.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hashlists/ASCMHL.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox::VerifyFolder {

enum class ManifestKind { ascmhl, classicMHL, checksumList };
inline constexpr ManifestKind allManifestKinds[] = {ManifestKind::ascmhl, ManifestKind::classicMHL,
                                                    ManifestKind::checksumList};
std::string_view rawValue(ManifestKind kind);
std::optional<ManifestKind> manifestKindFromRawValue(std::string_view raw);
EngineText displayText(ManifestKind kind);
std::string displayName(ManifestKind kind);

enum class Evidence { manifest, storedFingerprint };
std::string_view rawValue(Evidence evidence);
std::optional<Evidence> evidenceFromRawValue(std::string_view raw);
// Looked up in the application language on every call.
std::string displayName(Evidence evidence);
std::string strengthSentence(Evidence evidence);
EngineText strengthText(Evidence evidence);

// Digests compare exactly for C4 IDs and without regard to ASCII letter case otherwise.
bool sameDigest(ChecksumKind kind, std::string_view a, std::string_view b);
// The digest as a key for counting equal digests: lower-cased unless C4.
std::string digestKey(ChecksumKind kind, std::string_view digest);
// Display names of the kinds joined with ", ".
std::string kindNames(const std::vector<ChecksumKind>& kinds);
// Sizes from records can be anything: a negative size counts as 0 and sums stop at the top.
std::int64_t addSize(std::int64_t total, std::int64_t size);

// The records discovery chose for one folder, merged into one list of expected files.
struct DiscoveredManifest {
    ManifestKind kind = ManifestKind::checksumList;
    std::string path;  // the primary record
    ChecksumKind kindOfChecksum = ChecksumKind::xxh128;
    std::vector<ChecksumEntry> entries;  // order of first appearance
    std::optional<ASCMHL::DirectoryHashTree> directoryHashes;
    std::optional<bool> recordSelfConsistent;
    std::map<std::string, ChecksumKind> entryKinds;  // only kinds other than kindOfChecksum
    std::vector<std::string> recordPaths;            // primary first, never empty
    std::map<std::string, std::string> recordedFailures;  // rel → sentence (application language)
    std::vector<std::string> setAsideRecords;
    std::vector<std::string> unlistedGenerations;

    // Drops entry kinds equal to the primary kind; no record paths means just `path`.
    static DiscoveredManifest make(ManifestKind kind, std::string path, ChecksumKind kindOfChecksum,
                                   std::vector<ChecksumEntry> entries,
                                   std::optional<ASCMHL::DirectoryHashTree> directoryHashes,
                                   std::optional<bool> recordSelfConsistent,
                                   std::map<std::string, ChecksumKind> entryKinds,
                                   std::optional<std::vector<std::string>> recordPaths,
                                   std::map<std::string, std::string> recordedFailures);

    // The primary kind, then the other kinds present in preference order.
    std::vector<ChecksumKind> kinds() const;
    std::int64_t expectedFileCount() const;
    std::optional<EngineText> setAsideText() const;
    std::optional<EngineText> unlistedGenerationsText() const;
    friend bool operator==(const DiscoveredManifest&, const DiscoveredManifest&) = default;
};

std::optional<EngineText> setAsideText(const std::vector<std::string>& names);
std::optional<EngineText> unlistedGenerationsText(const std::vector<std::string>& names);

struct FileVerdict {
    std::string rel;
    std::optional<std::string> expected;
    std::optional<std::string> actual;
    std::int64_t size = 0;
    std::optional<std::string> detail;
    friend bool operator==(const FileVerdict&, const FileVerdict&) = default;
};

struct RenameVerdict {
    std::string from;
    std::string to;
    std::string digest;
    std::int64_t size = 0;
    friend bool operator==(const RenameVerdict&, const RenameVerdict&) = default;
};

struct Progress {
    std::string currentFile;
    std::int64_t filesDone = 0;
    std::int64_t filesTotal = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
    double fraction() const;
    friend bool operator==(const Progress&, const Progress&) = default;
};

// Polled between files on the calling thread; true stops the run.
using ShouldCancel = std::function<bool()>;
// Called before each file on the calling thread.
using OnProgress = std::function<void(const Progress&)>;

struct Result {
    std::string folder;
    std::string manifestPath;
    ManifestKind manifestKind = ManifestKind::checksumList;
    ChecksumKind algorithm = ChecksumKind::xxh128;
    std::vector<ChecksumKind> algorithms;
    std::int64_t recordCount = 1;
    std::vector<std::string> recordsSetAside;
    std::vector<std::string> unlistedGenerations;
    std::vector<FileVerdict> matched;
    std::vector<FileVerdict> corrupted;
    std::vector<FileVerdict> missing;
    std::vector<FileVerdict> extra;
    std::vector<RenameVerdict> renamed;
    std::vector<FileVerdict> unreadable;
    std::vector<std::string> sidecars;
    std::vector<std::string> scanFailures;
    bool canceled = false;
    bool renameSearchSkipped = false;
    std::optional<bool> recordSelfConsistent;
    Evidence evidence = Evidence::manifest;
    double durationMs = 0;
    // When the engine began this verification: files dated later may have changed after they
    // were read, whenever the result reaches its caller.
    Moment startedAt{};

    bool passed() const;
    bool incomplete() const { return !scanFailures.empty(); }
    bool notVerifiedOnlyForUnlistedRecord() const;
    std::int64_t expectedFiles() const;
    std::int64_t bytesReRead() const;
    friend bool operator==(const Result&, const Result&) = default;
};

// Why discovery or a check could not run. Its sentence is failureText's.
class Failure : public std::exception, public EngineTextError {
public:
    struct NoManifest {
        std::string folder;
        friend bool operator==(const NoManifest&, const NoManifest&) = default;
    };
    struct ManifestUnreadable {
        std::string path, reason;
        friend bool operator==(const ManifestUnreadable&, const ManifestUnreadable&) = default;
    };
    struct NotADirectory {
        std::string path;
        friend bool operator==(const NotADirectory&, const NotADirectory&) = default;
    };
    struct NoFingerprints {
        std::string folder;
        friend bool operator==(const NoFingerprints&, const NoFingerprints&) = default;
    };
    struct NotFound {
        std::string path;
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct FolderUnreadable {
        std::string path, reason;
        friend bool operator==(const FolderUnreadable&, const FolderUnreadable&) = default;
    };
    using Case = std::variant<NoManifest, ManifestUnreadable, NotADirectory, NoFingerprints, NotFound, FolderUnreadable>;

    explicit Failure(Case failure);
    const Case& failure() const { return failure_; }
    template <class T> const T* as() const { return std::get_if<T>(&failure_); }
    EngineText engineText() const override;
    const char* what() const noexcept override { return english_.c_str(); }
    friend bool operator==(const Failure& a, const Failure& b) { return a.failure_ == b.failure_; }

private:
    Case failure_;
    std::string english_;
};

}  // namespace marlox::VerifyFolder
