#pragma once
// The last phase of a copy run: the run's proof left in the transfer folder. Decides whether any
// hash list may be written, names each one, gives it the run's entries plus the still valid
// entries of the list an earlier run left under the same name, writes it through the destination
// without ever replacing a delivered file, and records every list that could not be written as an
// error of the run. An earlier list under a manifest's name that cannot be read is renamed aside,
// with a warning, rather than replaced: it is the only proof of the run that wrote it.
// A RunManifests belongs to the copy run's thread; the ledger it fills guards itself.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "copy/CopyLedger.h"
#include "destinations/DestinationFS.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/CopyResult.h"
#include "model/HashAlgorithm.h"
#include "naming/Organize.h"
#include "text/Clock.h"
#include "text/EngineText.h"

namespace marlox::CopyEngine {

// Which manifest a write or a text concerns; the label is the digest's display name for the
// two checksum lists and empty otherwise.
struct ManifestTarget {
    enum class Kind { checksumList, legacyChecksumList, classicMHL, ascMHLChain, ascMHLGeneration };
    Kind kind = Kind::checksumList;
    std::string label;

    static ManifestTarget checksumList(std::string algorithmName) { return {Kind::checksumList, std::move(algorithmName)}; }
    static ManifestTarget legacyChecksumList(std::string kindName) {
        return {Kind::legacyChecksumList, std::move(kindName)};
    }
    static ManifestTarget classicMHL() { return {Kind::classicMHL, {}}; }
    static ManifestTarget ascMHLChain() { return {Kind::ascMHLChain, {}}; }
    static ManifestTarget ascMHLGeneration() { return {Kind::ascMHLGeneration, {}}; }
    friend bool operator==(const ManifestTarget&, const ManifestTarget&) = default;
};

// "The <label> checksum list could not be written: <reason>" and its siblings (error list).
EngineText manifestFailureText(const EngineText& reason, const ManifestTarget& target);
// "… could NOT be written, so this copy has no proof it was verified: <path> (<reason>)" (warning).
EngineText manifestUnprovenText(std::string_view rel, const EngineText& reason, const ManifestTarget& target);
// `names` is already joined and isolated.
EngineText escapedNamesText(std::int64_t count, std::string_view names, const ManifestTarget& target);
// An earlier list at the manifest's path that could not be read, kept aside under `asideName`.
EngineText earlierListKeptAsideText(std::string_view rel, std::string_view asideName, const EngineText& reason,
                                    const ManifestTarget& target);

// Base name of the run's lists: the organize settings' manifest name (also when empty), else the
// last path component of the folder name.
std::string manifestBaseName(const std::optional<OrganizeSpec>& organize, std::string_view folderName);
// The legacy list's kind: the explicit kind, else the kind named like `legacyAlgo`, else MD5.
ChecksumKind legacyKindFor(std::optional<ChecksumKind> legacyChecksum, std::optional<HashAlgorithm> legacyAlgo);
// Whether the run keeps a legacy list beside its main one; never one of the run's own algorithm.
bool legacyListEnabled(CopyMode mode, bool movesByRename, bool alsoLegacyChecksum, ChecksumKind legacyKind,
                       HashAlgorithm algo);
// What the run was asked to write, whatever it then wrote.
bool manifestRequested(CopyMode mode, HashAlgorithm algo, bool writeHashFile, bool writeClassicMHL, bool writeASCMHL);

// One file the run found already at the destination and proved identical; only the fields the
// manifests read. (The run's full record of such files belongs to its reuse pass.)
struct ManifestPresentEntry {
    std::string manifestRel;
    std::string hash;
    friend bool operator==(const ManifestPresentEntry&, const ManifestPresentEntry&) = default;
};

// What the manifest phase takes from the run, fixed before it starts.
struct ManifestPhaseInputs {
    CopyMode mode = CopyMode::source;
    HashAlgorithm algo = HashAlgorithm::xxh128;
    bool writeHashFile = true;
    bool writeClassicMHL = false;
    bool writeASCMHL = false;
    bool canceled = false;
    std::string manifestBase;
    std::string base;  // the transfer folder below the destination root; empty when placed per file
    Moment startDate{};
    ChecksumKind legacyKind = ChecksumKind::md5;
    bool legacyEnabled = false;
    // The run's own entries in run order (the ledger's, then files found present); `rel` is the
    // manifest path, relative to `base`.
    std::vector<ChecksumEntry> checksumEntries;
    std::vector<ChecksumEntry> legacyEntries;
    // Manifest paths where the run found other content than the earlier lists record for them;
    // no entry for them is carried forward.
    std::vector<std::string> droppedManifestRels;
    // Destination paths (relative to the destination root) delivered by the run / found present.
    std::vector<std::string> transferred;
    std::vector<std::string> skippedDestinationRels;
    // For the ASC MHL generation: files found present, in the order found, and the manifest path
    // of every file the run wrote or moved.
    std::vector<ManifestPresentEntry> presentEntries;
    std::vector<std::string> placedManifestRels;
};

// The lists the phase writes when it has entries for them, relative to the destination root.
struct ManifestListPaths {
    std::optional<std::string> list;    // the checksum list of the run's algorithm
    std::optional<std::string> mhl;     // the classic MHL
    std::optional<std::string> legacy;  // the legacy checksum list
};

// The manifest facts of the run's result.
struct ManifestOutcome {
    std::optional<std::string> checksumFile;
    std::optional<std::string> mhlFile;
    std::optional<std::string> ascmhlFile;
    std::optional<std::string> legacyChecksumFile;
    std::vector<std::string> escapedManifestPaths;  // first-seen order, no duplicates
    bool manifestRequested = true;

    // Sets the file names, the legacy kind and algorithm (only with a legacy list written), the
    // escaped paths and manifestRequested.
    void applyTo(CopyResult& result, ChecksumKind legacyKind) const;
};

class RunManifests {
public:
    // Both references must outlive this object.
    RunManifests(DestinationFS& destination, CopyLedger& ledger, ManifestPhaseInputs inputs);

    // The whole phase: nothing after a cancel; only a warning after errors; else checksum list,
    // classic MHL, ASC MHL, legacy list, each on its own.
    ManifestOutcome run();

    // ---- steps, also used by the ASC MHL generation ----

    // The bytes written, or none when the manifest was not written (its failure is recorded).
    std::optional<std::string> writeManifest(std::string_view rel, std::string_view text,
                                             const std::vector<std::string>& escapedPaths,
                                             const ManifestTarget& target);
    // The same for the ASC MHL chain, which carries no file names.
    std::optional<std::string> writeChainFile(std::string_view rel, std::string_view text,
                                              const ManifestTarget& target);
    void reportEscapedNames(const std::vector<std::string>& paths, const ManifestTarget& target);
    // A warning of the run that is no failure.
    void warn(EngineText text);
    // One error (phase "manifest") and one warning.
    void recordManifestFailure(std::string_view rel, const EngineText& reason, const ManifestTarget& target);

    const ManifestPhaseInputs& inputs() const { return inputs_; }
    // Hands the inputs back once the phase is over, so the run's lists are not held twice.
    ManifestPhaseInputs releaseInputs();
    ManifestListPaths listPaths() const;
    DestinationFS& destination() { return destination_; }
    const std::vector<std::string>& escapedManifestPaths() const { return escapedManifestPaths_; }

private:
    std::optional<std::string> write(std::string_view rel, std::string_view text, const ManifestTarget& target);
    bool keepUnreadableEarlierAside(std::string_view rel, const ManifestTarget& target);
    bool isDelivered(std::string_view rel);
    bool hasSomethingToWrite() const;

    DestinationFS& destination_;
    CopyLedger& ledger_;
    ManifestPhaseInputs inputs_;
    std::vector<std::string> escapedManifestPaths_;
    // Hashes of the name keys of every delivered path, sorted; made at the first question.
    std::optional<std::vector<std::size_t>> deliveredKeyHashes_;
    // Manifest paths whose unreadable earlier file could not be moved aside; their failure is
    // already recorded and nothing may be written there.
    std::set<std::string> blockedRels_;
};

}  // namespace marlox::CopyEngine
