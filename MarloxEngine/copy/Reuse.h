#pragma once
// Reuse of earlier copies: the skip proof of a file already at the destination, what the run
// records for such a present file during its loop and after its verification, the landed-folder
// flushes, and digests taken from a hash list an earlier offload left at the source root.
// Everything here runs on the run's own thread (the paired proof read starts one helper thread
// of its own); the copy ledger guards itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/CopyLedger.h"
#include "copy/RateMeter.h"
#include "copy/ReuseProof.h"
#include "copy/RunHashers.h"
#include "destinations/DestinationFS.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"

namespace marlox::CopyEngine {

// One file found present and proven, kept for the hash lists and the move's clean-up.
struct PresentEntry {
    std::string manifestRel;
    std::int64_t size = 0;  // of the source file
    std::int64_t mtimeMs = 0;
    std::string hash;                       // the proof's source digest
    std::optional<std::string> legacyHash;  // the companion, when a legacy list is kept
    std::string src;                        // absolute source path
    std::string srcRel;
    std::optional<SourceIdentity> identity;
    friend bool operator==(const PresentEntry&, const PresentEntry&) = default;
};

// A progress report of the copying phase naming one file (the run's counters as they stand).
using FileReport = std::function<void(const std::string& rel, std::int64_t fileBytes)>;

// What a skip proof needs of the run besides the file.
struct SkipProofRun {
    DestinationFS* destination = nullptr;  // not owned
    HashAlgorithm algo = HashAlgorithm::xxh128;
    std::optional<ChecksumKind> legacyKind = std::nullopt;  // only when a separate legacy list is kept
    bool uncached = false;                   // hashing with the double read-back
    std::int64_t sourceReadBytes = 16 << 20;  // the run's source read size
    bool takeIdentity = false;               // the run consumes the source after proof
    FileReport reportProving = {};
    RateMeter* copyMeter = nullptr;  // restarted after every proof, so proving does not count as speed
    std::int64_t copiedBytes = 0;
};

// Proves `file` against the copy at `destRel`. The file's `proof` is read and updated: its source
// is read once for all its proofs, and never again once it could not be read. `identitySlot` is
// filled before the first read when the run takes identities. Never fails: a read error is an
// absent digest.
SkipProof skipProof(std::string_view destRel, const ScanFile& file, const SkipProofRun& run, SourceProof& proof,
                    std::optional<SourceIdentity>& identitySlot);

// The run's record of the folders files landed in, flushed when the run moves on to another
// folder so that a power loss cannot take back names already delivered.
class LandedFolders {
public:
    // Notes the folder of a destination path that has just landed (written or present).
    void note(std::string_view destRel, DestinationFS& destination);
    // After the last file: flushes the last folder and every folder that failed before, and
    // answers the folders that still fail, in the order they first failed.
    std::vector<std::string> finish(DestinationFS& destination);

    const std::set<std::string>& landed() const { return landed_; }
    const std::vector<std::string>& failedInOrder() const { return failedInOrder_; }
    // The folder of the latest landing, not yet flushed since.
    const std::optional<std::string>& last() const { return last_; }

private:
    void sync(const std::string& folder, DestinationFS& destination);

    std::set<std::string> landed_;
    std::optional<std::string> last_;
    std::set<std::string> failed_;
    std::vector<std::string> failedInOrder_;
};

// The run's lists a present file goes into (owned by the run).
struct PresentRun {
    CopyMode mode = CopyMode::verified;
    bool legacyListKept = false;
    bool sameVolumeMoveActive = false;  // at this moment, for this file
    std::string layoutBase;             // the transfer folder below the destination root
    bool perFile = false;               // files placed one by one, without a base folder
    DestinationFS* destination = nullptr;
    CopyLedger* ledger = nullptr;
    std::vector<PresentEntry>* presentEntries = nullptr;
    std::vector<std::string>* skipped = nullptr;
    std::vector<std::string>* skippedDestinationRels = nullptr;
    std::vector<std::string>* consumedSource = nullptr;
    LandedFolders* landed = nullptr;
    std::int64_t* provenBytes = nullptr;
    FileReport report = {};
    // Removes a source file; by default the file system's remove.
    std::function<std::error_code(const std::filesystem::path&)> removeSource = {};
};

// Records `file`, proven identical to the copy at `destRel`, as present: listed as skipped,
// in the hash lists' entries (hashing modes), its name taken, its original removed at once
// while a same-volume move is on.
void acceptPresent(std::string_view destRel, const SkipProof& proof, const ScanFile& file,
                   const std::optional<SourceIdentity>& identity, const PresentRun& run);

// ---- after verification (not after a canceled run), in this order ----

// The run's checksum entries, then those of present files whose manifest path is not already among them.
std::vector<ChecksumEntry> withPresentChecksums(std::vector<ChecksumEntry> runEntries,
                                                const std::vector<PresentEntry>& present);
// The same for the legacy list, with the present files' companion digests.
std::vector<ChecksumEntry> withPresentLegacy(std::vector<ChecksumEntry> runEntries,
                                             const std::vector<PresentEntry>& present);

struct PresentProofRun {
    CopyMode mode = CopyMode::verified;
    bool consumeAfterProof = false;
    bool doubleReadback = false;  // the run's argument
    HashAlgorithm algo = HashAlgorithm::xxh128;
    std::int64_t sourceReadBytes = 16 << 20;
    std::function<bool()> shouldCancel = {};
    CopyLedger* ledger = nullptr;
};
struct ProvenPresent {
    std::vector<CopyLedger::ContentProven> proven;  // appended after the run's own, in this order
    bool canceled = false;
};
// Which present files (Pro only) count as proven for the move's clean-up: not those whose name a
// file written or moved by this run also has, and, when the run consumes the source with the
// double read-back, only those whose source reads the same a second time.
ProvenPresent provenPresentFiles(const std::vector<PresentEntry>& present,
                                 const std::vector<std::string>& placedManifestRels, const PresentProofRun& run);

// ---- digests from the source's own hash list ----

struct ListedDigest {
    std::string digest;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    friend bool operator==(const ListedDigest&, const ListedDigest&) = default;
};
// Source-relative path exactly as written in the list → its entry.
using SourceHashTable = std::unordered_map<std::string, ListedDigest>;

// Whether the run may take digests from the list at its source root.
bool reusesSourceHashList(CopyMode mode, bool reuseManifest, bool legacyListKept, bool movesByRename,
                          const DestinationFS& destination);
// The list at the source root when it is of the run's algorithm; empty otherwise.
SourceHashTable loadSourceHashTable(const std::filesystem::path& sourceRoot, HashAlgorithm algo);
// The listed digest of a file when size and whole second agree.
std::optional<std::string> listedDigest(const SourceHashTable& table, const ScanFile& file);

}  // namespace marlox::CopyEngine
