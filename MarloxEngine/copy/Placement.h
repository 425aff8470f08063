#pragma once
// Where each file of a copy run lands: the key under which destination names are compared,
// the names a run keeps for its own records (hash lists, the ASC MHL folder), the run's claimed
// names, and which delivered files still count as delivered once the run ends.
// Free functions are pure and callable from any thread; PlacementState belongs to the run's
// own thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/PathTable.h"
#include "copy/CopyEngineTypes.h"
#include "model/CopyError.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/EngineText.h"

namespace marlox::CopyEngine {

// The key two destination names (or whole "/"-joined paths) are compared under: NFC, then
// locale-free full case folding, so "Clip.MOV" and "clip.mov" are one name even on a
// case-sensitive disk, while accents and full-width forms stay distinct. The folded text is
// composed again, so equal keys are equal bytes. Text that is not valid UTF-8 is its own key.
std::string nameKey(std::string_view name);

// Keys of the entries' paths, in the same order.
std::vector<std::string> entryKeys(const std::vector<ChecksumEntry>& entries);
// Keys of the records' manifestRel, in the same order.
std::vector<std::string> manifestRelKeys(const std::vector<Placed>& placed);

// The path the run's hash lists record for a destination path: without the leading base
// folder when the layout is not per file and the path lies inside it.
std::string manifestRel(std::string_view destRel, std::string_view base, bool perFile);

// The folder directly inside the base folder that holds a run's ASC MHL chain.
inline constexpr std::string_view ascmhlFolderName = "ascmhl";

// What decides which hash-list names a run keeps for itself.
struct ManifestReservation {
    CopyMode mode = CopyMode::pro;
    HashAlgorithm algorithm = HashAlgorithm::xxh128;
    bool writeHashFile = true;
    bool writeClassicMHL = false;
    // The kind of the separate legacy list, when the run writes one.
    std::optional<ChecksumKind> legacyKind;
    // The organize settings' manifest name, used unchanged (also when empty); none without
    // organize settings, when the last component of `folderName` serves.
    std::optional<std::string> organizeManifestName;
    std::string folderName;
    std::string base;  // the layout's base folder, "" for the destination root
};

// The base name of the run's hash lists.
std::string manifestBase(const ManifestReservation& r);
// Destination paths of the hash lists the run will write in its folder; none unless the mode
// computes digests.
std::vector<std::string> reservedManifestRels(const ManifestReservation& r);

// The folder name that files planned inside the reserved ASC MHL folder go to instead:
// "ascmhl 2", or the first "ascmhl n" whose key no first-level name below the base folder has.
std::string reservedFolderAlternate(const std::vector<std::string>& plannedRels, std::string_view base);
// `planned` with its first component below the base folder replaced by `alternate` when that
// component is the reserved folder and something lies inside it; otherwise `planned` unchanged.
std::string redirectOutOfReservedFolder(std::string_view planned, std::string_view base, std::string_view alternate);

// A path below a root, with "." and ".." resolved; "" for the root itself; the path's last
// component when it lies outside the root.
std::string relativePath(std::string_view path, std::string_view root);
// Fewer components first, then plain string order of the composed forms: every folder sorts
// before the folders inside it. A strict weak ordering.
bool pathOrder(std::string_view a, std::string_view b);
// The distinct paths in pathOrder.
std::vector<std::string> sortedByPathOrder(std::vector<std::string> paths);

// Whether a copied (not moved) record's folder failed to flush: its folder is in `flushFailed`,
// or lies at or below a folder of `flushFailedTrees` ("" there covers the whole destination).
bool isInUnflushedFolder(const Placed& record, const std::set<std::string>& flushFailed,
                         const std::set<std::string>& flushFailedTrees);

// A file that went to a numbered name (written there or found there) because the file at its
// placed path has other content.
struct DisplacedFile {
    std::string srcRel;
    std::string occupied;  // the placed path, relative to the destination root
    std::string landed;    // the numbered path
    friend bool operator==(const DisplacedFile&, const DisplacedFile&) = default;
};

// The run's placement state, made once the source is scanned and laid out. Owned by the run's
// own thread; no lock.
struct PlacementState {
    std::unordered_set<std::string> reservedManifestKeys;
    // Keys of reserved names and of every path given to a file; a key never leaves.
    PathTable takenKeys;
    std::string chainFolderAlternate;
    std::vector<Placed> placed;            // delivery order; their destRel are the paths delivered
    std::vector<std::string> renamed;      // every numbered name given, in the order given
    std::vector<DisplacedFile> displaced;  // in the order decided

    // `reservedRels` from reservedManifestRels; `plannedRels` every planned path of the scan list.
    static PlacementState make(const std::vector<std::string>& reservedRels, const std::vector<std::string>& plannedRels,
                               std::string_view base);

    bool isTaken(std::string_view rel) const;
    bool isReservedManifest(std::string_view rel) const;
    void claim(std::string_view rel);
    // A file copied or moved to record.destRel.
    void recordDelivery(Placed record);
    // destRel of every copied or moved file, delivery order.
    std::vector<std::string> transferred() const;
};

// Why a file of the scan list is not placed: it is gone from the source.
struct VanishedSource {
    CopyError failure;
    EngineText warning;
};
// None while something exists at the file's source path (links followed).
std::optional<VanishedSource> checkVanished(const ScanFile& file);
// Why the files of the scan list from one on are not placed: the volume they are on went away.
struct DisconnectedSource {
    std::vector<CopyError> failures;  // one per file, in list order
    EngineText warning;               // the one sentence for all of them, naming them
};
// Files named in the warning; the rest are counted.
inline constexpr std::size_t disconnectedNamesShown = 50;
DisconnectedSource disconnectedSource(const std::vector<ScanFile>& notCopied);

// Why a file of the scan list is not placed: its size or modification time is no longer the
// one listed. None while they are, when the scan could not read them, and when the file cannot
// be examined now (its copy fails then).
std::optional<CopyError> checkChangedSinceListed(const ScanFile& file);

// A planned path moved out of the reserved ASC MHL folder, with the warning that says so.
struct ReservedFolderRedirect {
    std::string rel;
    std::optional<EngineText> warning;  // set exactly when `rel` differs from the planned path
};
ReservedFolderRedirect redirectPlanned(std::string_view planned, std::string_view base, std::string_view alternate);

// The warning for a file planned at a hash-list name the run keeps for itself.
EngineText reservedManifestNameWarning(std::string_view planned, std::string_view delivered);

// Selections over the placed list, in its order: the copied (not moved) records, which the
// read-back verification covers; the records of the given source files; the copied records
// whose order number is not among `orders`.
std::vector<Placed> copiedRecords(const std::vector<Placed>& placed);
std::vector<Placed> recordsFrom(const std::vector<Placed>& placed, const std::set<std::string>& srcRels);
std::vector<Placed> copiedRecordsOutside(const std::vector<Placed>& placed, const std::set<std::int64_t>& orders);

// What the run reports as delivered once it ends.
struct Settlement {
    std::vector<std::string> unsettledRels;  // sorted, distinct
    std::vector<std::string> transferred;    // delivery order
    std::vector<DeliveredName> deliveredNames;  // scan order
};
struct SettlementInputs {
    std::set<std::string> failedFiles;  // source-relative paths the ledger lists as failed
    std::set<std::string> flushFailed;
    std::set<std::string> flushFailedTrees;
    bool canceled = false;
    std::set<std::int64_t> verifiedOrders;
};
// Drops from the delivered lists the files whose delivery is not settled: failed ones, copied
// ones in folders that could not be flushed, and, in a canceled run, copied ones never verified.
// The paths are moved out of `state`, so a run that is done with it holds them only once.
Settlement settle(PlacementState state, const SettlementInputs& in);

}  // namespace marlox::CopyEngine
