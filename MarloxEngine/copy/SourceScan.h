#pragma once
// The walk of a copy run's source folder into the files to copy, and the run's selection of
// them (files asked for, ignore rules, order, totals, failures). The walk never follows a
// symbolic link and lists only regular files: a link, a named pipe, a socket or a device node
// is reported as a place that could not be read, never opened. Everything here runs on the
// calling thread and keeps nothing between calls.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "model/CopyError.h"
#include "model/CopyProgress.h"
#include "naming/BundleRules.h"
#include "naming/Organize.h"
#include "text/EngineText.h"

struct stat;

namespace marlox::CopyEngine {

// At most this many files left out by the ignore rules are listed one by one.
inline constexpr std::size_t excludedRelsCap = 500;

// What one entry is, read without following a symbolic link.
struct EntryFacts {
    enum class Kind { folder, regularFile, symbolicLink, namedPipe, socket, device, other };
    Kind kind = Kind::other;
    std::optional<std::int64_t> size;     // bytes
    std::optional<std::int64_t> mtimeMs;  // content modification, ms since 1970, truncated toward zero
    // Together they tell a folder met a second time (through a bind mount) from a new one.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    static EntryFacts of(const struct stat& info);
};

// One entry of a folder listing; no facts when they could not be read.
struct ScanEntry {
    std::string name;
    std::optional<EntryFacts> facts;
};

// The listing and attribute reads the walk makes. The shared one reads the local file system;
// tests derive from it to make one folder unreadable or one entry's facts unknown, as a real
// volume will not on demand. Stateless; any thread.
class ScanFileManager {
public:
    struct Listing {
        std::vector<ScanEntry> entries;  // in the order the system lists them, "." and ".." left out
        int error = 0;                   // errno when the folder could not be listed
    };

    virtual ~ScanFileManager() = default;
    // A symbolic link at the end of `folder` is followed only when asked (the source folder itself).
    virtual Listing list(const std::string& folder, bool followLink) const;
    // The facts of one entry read again by its path, without following a link.
    virtual std::optional<EntryFacts> attributes(const std::string& path) const;

    static const ScanFileManager& shared();
};

// The walk's four lists, each in walk order.
struct ScanOutput {
    std::vector<ScanFile> files;
    std::vector<std::string> directories;  // absolute paths of the folders entered, the source excluded
    std::vector<std::string> ignoredBundles;
    std::vector<ScanFailure> failures;
};

struct BundleMeasurement {
    std::int64_t totalBytes = 0;
    bool complete = false;
};

// The bytes one entry adds to a bundle measurement: its size for a regular file, 0 for anything
// else; none when the kind is unknown or a regular file has no size.
std::optional<std::int64_t> bundleEntryBytes(std::optional<bool> isRegularFile, std::optional<std::int64_t> fileSize);

// Total bytes of the regular files anywhere below `folder`, hidden ones included; incomplete when
// any folder could not be listed or any entry could not be read.
BundleMeasurement bundleSize(const std::string& folder, const ScanFileManager& fileManager);

// The whole source from the top, depth-first. Never fails: what cannot be read becomes a
// ScanFailure and the walk goes on.
ScanOutput scanSource(const std::string& sourceFolder, const std::vector<BundleRule>& rules,
                      const ScanFileManager& fileManager = ScanFileManager::shared());

// The run's order of source paths: NFC forms compared code point by code point; no case folding,
// no locale, no numeric order ("A.mov" before "A/B.mov", "Z.mov" before "a.mov").
bool relLess(std::string_view a, std::string_view b);
void sortByRel(std::vector<ScanFile>& files);

// What a run copies of a walk, with the counts its result reports.
struct ScanSelection {
    std::vector<ScanFile> files;           // sorted by rel
    std::vector<std::string> directories;  // with `only`, just the folders leading to kept files
    std::int64_t totalFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t excludedFiles = 0;
    std::int64_t excludedBytes = 0;
    std::vector<ExcludedEntry> excludedEntries;  // the first excludedRelsCap, in walk order
    std::vector<std::string> onlyMissing;        // members of `only` no listed file has, sorted
};

// The files asked for (`only`, matched as canonically equivalent text), then the ignore rules of
// the organize settings, then the order. `directories` are absolute paths below `sourceFolder`,
// as the walk gave them.
ScanSelection selectScanned(std::vector<ScanFile> files, std::vector<std::string> directories,
                            std::string_view sourceFolder, const std::optional<std::set<std::string>>& only,
                            const std::optional<OrganizeSpec>& organize);

// The walk's failures as the run records them: one "scan" error and one warning each, in walk
// order. A file with a failure stays among the files to copy.
struct ScanFailureRecords {
    std::vector<CopyError> errors;
    std::vector<EngineText> warnings;
};
ScanFailureRecords scanFailureRecords(const std::vector<ScanFailure>& failures);

}  // namespace marlox::CopyEngine
