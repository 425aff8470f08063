#pragma once
// The complete outcome of copying one source into one destination folder. The copy engine
// returns exactly one per run (also a failed or canceled one); the queue, the records and the
// restore read it. Plain value, no JSON form and no equality of its own; any thread.
//
// Paths use "/" between components: source paths are relative to the source root, destination
// paths to the run's destination folder. Every member has a default, so a builder names only
// what it knows (designated initializers).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/CopyError.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/EngineText.h"

namespace marlox {

struct CopyResult {
    // At most this many excluded files are listed; the counts cover all of them.
    static constexpr std::size_t maxExcludedEntries = 500;

    bool success = false;  // no error recorded and not canceled
    bool canceled = false;
    std::string sourceName = {};
    std::string sourcePath = {};
    std::string destPath = {};
    std::int64_t totalFiles = 0;
    std::int64_t copiedFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t copiedBytes = 0;
    std::int64_t errors = 0;
    std::vector<CopyError> errorList = {};      // in recording order
    std::vector<std::string> failedFiles = {};  // the file of every error but the space check's
    std::vector<std::string> skipped = {};      // already at the destination and proven identical
    std::vector<std::string> skippedDestinationRels = {};
    std::vector<std::string> renamed = {};      // destination paths delivered under a collision name
    std::vector<std::string> transferred = {};  // written and proven, without the failed ones
    std::vector<EngineText> warningTexts = {};
    std::int64_t reused = 0;  // digests taken from the source's own manifest
    std::vector<std::string> reusedRels = {};
    std::vector<std::string> unstable = {};
    std::vector<UnstableSource> unstableDetail = {};
    CopyMode mode = CopyMode::source;
    std::optional<HashAlgorithm> algorithm = std::nullopt;  // none when no digest was computed
    std::vector<ChecksumEntry> checksumEntries = {};
    std::optional<std::string> checksumFile = std::nullopt;
    std::optional<std::string> mhlFile = std::nullopt;
    std::optional<std::string> ascmhlFile = std::nullopt;
    bool manifestRequested = true;
    std::vector<std::string> ignoredBundles = {};
    std::vector<DeliveredName> deliveredNames = {};  // in scan order, without failed or unproven files
    std::int64_t excludedFiles = 0;
    std::int64_t excludedBytes = 0;
    std::vector<ExcludedEntry> excludedEntries = {};  // the first 500, in scan order
    std::vector<CopyError> scanFailures = {};         // also in errorList
    std::vector<std::string> onlyMissing = {};        // named paths a restricted run did not find
    std::vector<std::string> escapedManifestPaths = {};
    bool moved = false;  // exactly when consumedSource is not empty
    std::vector<std::string> consumedSource = {};
    bool sourceConsumptionHalted = false;
    bool movedAcrossVolumes = false;
    std::optional<HashAlgorithm> legacyAlgorithm = std::nullopt;  // none for a C4 legacy list
    std::optional<ChecksumKind> legacyKind = std::nullopt;
    std::int64_t fingerprintsWritten = 0;
    std::int64_t fingerprintFailures = 0;
    std::int64_t fingerprintsSkipped = 0;  // not attempted once the volume had refused them
    std::optional<EngineText> fingerprintVolumeNoteText = std::nullopt;
    std::optional<ChecksumKind> fingerprintKind = std::nullopt;  // only when one was written
    std::vector<ChecksumEntry> legacyChecksumEntries = {};
    std::optional<std::string> legacyChecksumFile = std::nullopt;
    double copyMs = 0;      // start of the run to the end of the copy phase
    double verifyMs = 0;    // end of the copy phase to the end of the verification
    double durationMs = 0;  // the whole run

    // English renderings of the warnings; setting stores each text verbatim.
    std::vector<std::string> warnings() const { return english(warningTexts); }
    void setWarnings(const std::vector<std::string>& warnings);
    // English rendering of the volume note; setting a text stores it verbatim, none clears it.
    std::optional<std::string> fingerprintVolumeNote() const;
    void setFingerprintVolumeNote(const std::optional<std::string>& note);
    std::vector<std::string> excludedRels() const;
    // Part of the source could not be read, so the counts cover only what the scan saw.
    bool scanIncomplete() const { return !scanFailures.empty(); }
};

}  // namespace marlox
