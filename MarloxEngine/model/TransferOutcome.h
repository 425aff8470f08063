#pragma once
// What one run of one transfer produced, in the queue's terms: how it ended, its counts, path
// lists, checksum, manifest and fingerprint facts, failed verifications and timings. Built from
// the copy engine's result or by the queue for runs refused before copying. Plain value; copied
// between threads freely.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/CopyProgress.h"
#include "model/CopyResult.h"
#include "model/QueueTypes.h"
#include "text/EngineText.h"

namespace marlox {

struct TransferOutcome {
    enum class Disposition { done, failed, canceled };

    // At most this many checksum entries and delivered names travel into records.
    static constexpr std::size_t maxListedEntries = 500;

    // The arguments of the field-by-field constructor, in its order. Where an engine text and a
    // plain string give the same field, the engine text wins and the string is kept verbatim
    // otherwise; `warningTexts` counts as given even when empty.
    struct Arguments {
        Disposition disposition;
        std::int64_t copiedFiles = 0;
        std::int64_t totalFiles = 0;
        std::int64_t copiedBytes = 0;
        std::int64_t totalBytes = 0;
        std::int64_t errors = 0;
        std::int64_t skipped = 0;
        std::int64_t renamed = 0;
        std::int64_t reused = 0;
        std::optional<std::string> errorMessage = std::nullopt;
        std::optional<EngineText> failure = std::nullopt;
        std::optional<std::string> destPathFinal = std::nullopt;
        std::vector<std::string> transferredRels = {};
        std::vector<std::string> skippedRels = {};
        std::vector<std::string> renamedRels = {};
        std::vector<std::string> failedRels = {};
        std::vector<std::string> unstableRels = {};
        std::vector<std::string> warnings = {};
        std::optional<std::vector<EngineText>> warningTexts = std::nullopt;
        std::optional<std::string> checksumAlgo = std::nullopt;
        std::vector<ChecksumEntry> checksumEntries = {};
        std::vector<DeliveredName> deliveredNames = {};
        std::optional<std::string> legacyChecksumFile = std::nullopt;
        std::optional<std::string> checksumFile = std::nullopt;
        bool manifestRequested = true;
        std::optional<std::string> legacyChecksumAlgo = std::nullopt;
        bool moved = false;
        bool movedAcrossVolumes = false;
        bool sourceConsumptionHalted = false;
        std::vector<std::string> ignoredBundles = {};
        std::int64_t excludedFiles = 0;
        std::int64_t excludedBytes = 0;
        std::vector<ExcludedEntry> excludedEntries = {};
        bool scanIncomplete = false;
        std::vector<VerificationFailure> verifyFailures = {};
        std::vector<VerificationFailure> unstableFailures = {};
        std::int64_t fingerprintsWritten = 0;
        std::int64_t fingerprintFailures = 0;
        std::int64_t fingerprintsSkipped = 0;
        std::optional<std::string> fingerprintVolumeNote = std::nullopt;
        std::optional<EngineText> fingerprintVolumeNoteText = std::nullopt;
        std::optional<std::string> fingerprintKind = std::nullopt;
        double copyMs = 0;
        double verifyMs = 0;
        double durationMs = 0;
    };

    Disposition disposition;
    std::int64_t copiedFiles = 0;
    std::int64_t totalFiles = 0;
    std::int64_t copiedBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t errors = 0;
    std::int64_t skipped = 0;  // already at the destination
    std::int64_t renamed = 0;
    std::int64_t reused = 0;
    std::optional<EngineText> failure;
    std::optional<std::string> destPathFinal;     // the folder the run delivered into
    std::vector<std::string> transferredRels;     // relative to the destination root
    std::vector<std::string> skippedRels;         // relative to the source
    std::vector<std::string> skippedDestinationRels;  // relative to the destination root, in skippedRels order
    std::vector<std::string> onlyMissing;
    std::vector<std::string> renamedRels;
    std::vector<std::string> failedRels;
    std::vector<std::string> unstableRels;
    std::vector<EngineText> warningTexts;
    std::optional<std::string> checksumAlgo;  // stored name of the run's algorithm
    std::vector<ChecksumEntry> checksumEntries;  // at most 500
    std::vector<DeliveredName> deliveredNames;   // at most 500
    std::vector<DeliveredName> nameMap;          // every delivered name, skipped files included
    std::optional<std::string> legacyChecksumFile;
    std::optional<std::string> checksumFile;
    bool manifestRequested = true;
    std::optional<std::string> legacyChecksumAlgo;  // stored name of the additional list's kind
    bool moved = false;
    bool movedAcrossVolumes = false;
    bool sourceConsumptionHalted = false;
    std::vector<std::string> ignoredBundles;
    std::int64_t excludedFiles = 0;
    std::int64_t excludedBytes = 0;
    std::vector<ExcludedEntry> excludedEntries;
    bool scanIncomplete = false;
    std::vector<VerificationFailure> verifyFailures;
    std::vector<VerificationFailure> unstableFailures;
    std::int64_t fingerprintsWritten = 0;
    std::int64_t fingerprintFailures = 0;
    std::int64_t fingerprintsSkipped = 0;
    std::optional<EngineText> fingerprintVolumeNoteText;
    std::optional<std::string> fingerprintKind;  // stored name of the fingerprints' kind
    double copyMs = 0;
    double verifyMs = 0;
    double durationMs = 0;

    // Every other field at its default (the outcome of a run that did not take place).
    explicit TransferOutcome(Disposition disposition) : disposition(disposition) {}
    explicit TransferOutcome(Arguments arguments);
    // Takes the result's per-file lists over rather than copying them when given an rvalue.
    explicit TransferOutcome(CopyResult result);

    // English rendering of the failure; setting a text stores it verbatim, none clears it.
    std::optional<std::string> errorMessage() const;
    void setErrorMessage(const std::optional<std::string>& message);
    std::vector<std::string> warnings() const { return english(warningTexts); }
    void setWarnings(const std::vector<std::string>& warnings);
    std::optional<std::string> fingerprintVolumeNote() const;
    void setFingerprintVolumeNote(const std::optional<std::string>& note);
    std::vector<std::string> excludedRels() const;
    bool fingerprintsAttempted() const;
};

}  // namespace marlox
