#pragma once
// The JSON record of one transfer to one destination: what was copied from where to where,
// how it was proven, and the facts that arrive later (clip details, the offload group). A plain
// value, copied between threads, never shared.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/ClipMeta.h"
#include "model/ContinuationProof.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/Volume.h"
#include "model/ZidodevGroup.h"
#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox {

// Fields are the record's JSON keys. Enumerated keys (state, mode, kinds, algorithms) are kept
// as the stored text, so a value this version does not know still reads.
struct TransferLog {
    std::string version;
    std::optional<std::string> os;
    std::string id;
    std::string state;  // a TransferState name
    std::string mode;   // a CopyMode name, or a retired one in older records
    std::optional<std::string> checksumAlgo;
    std::string effectiveDate;  // Logs::iso form
    std::string sourceName;
    std::optional<std::string> sourceLabel;
    std::string sourcePath;
    std::optional<std::string> sourceVolumeUUID;
    std::string destRoot;
    std::string destFolder;
    std::string destPath;
    std::optional<std::string> destVolumeName;
    std::optional<std::string> destVolumeKind;
    std::optional<std::string> destVolumeUUID;
    std::string label;
    std::string folderFormat;
    std::string renameFormat;
    std::map<std::string, std::string> elements;
    std::optional<std::map<std::string, std::string>> production;
    std::string startedAt;
    std::string finishedAt;
    double copyMs = 0;  // milliseconds, may carry a fraction
    double verifyMs = 0;
    double durationMs = 0;
    std::int64_t totalFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t copiedFiles = 0;
    std::int64_t copiedBytes = 0;
    std::vector<std::string> transferred;
    std::vector<std::string> skipped;
    std::vector<std::string> renamed;
    std::vector<std::string> failed;
    std::vector<std::string> warnings;  // English
    std::optional<std::vector<EngineText>> warningTexts;  // entry i belongs to warnings[i]
    std::optional<std::string> reportLanguage;
    std::optional<std::int64_t> reused;
    std::optional<std::vector<std::string>> unstable;
    std::optional<std::vector<ClipInfo>> clips;
    std::optional<bool> clipsPending;
    std::optional<std::int64_t> clipsExpected;
    std::optional<std::vector<ChecksumEntry>> checksums;
    std::optional<std::vector<DeliveredName>> deliveredNames;
    std::optional<std::vector<std::string>> skippedDestinations;  // entry i belongs to skipped[i]
    std::optional<std::vector<std::string>> logFiles;
    std::optional<std::string> cascadeVia;
    std::optional<std::string> legacyChecksumAlgo;
    std::optional<std::string> legacyChecksumFile;
    std::optional<std::string> checksumFile;
    std::optional<std::int64_t> fingerprintsWritten;
    std::optional<std::int64_t> fingerprintFailures;
    std::optional<std::int64_t> fingerprintsSkipped;
    std::optional<std::string> fingerprintVolumeNote;  // English
    std::optional<EngineText> fingerprintVolumeNoteText;
    std::optional<std::string> fingerprintKind;
    std::optional<bool> manifestRequested;
    std::optional<bool> moved;
    std::optional<bool> movedAcrossVolumes;
    std::optional<bool> sourceConsumptionHalted;
    std::optional<bool> scanIncomplete;
    std::optional<std::string> presetName;
    std::optional<Continuation::Proof> continuation;
    std::optional<std::int64_t> excludedFiles;
    std::optional<std::int64_t> excludedBytes;
    std::optional<std::vector<std::string>> excluded;
    std::optional<std::vector<ExcludedEntry>> excludedEntries;
    std::optional<ZidodevGroup> zidodev;

    // The one way the queue builds a record: every field as handed over (the offload group in
    // `zidodev`), then the rules that keep blank, inconsistent or redundant values out of the
    // file. Never fails. Assigning a field afterwards applies no rule.
    static TransferLog make(TransferLog given);

    // A copy carrying the group when it names this record among two or more destinations,
    // else carrying none; no group removes it.
    TransferLog withZidodevGroup(const std::optional<ZidodevGroup>& group) const;

    // The destination's name and kind, when the name is not empty and the kind is known.
    std::optional<DestinationVolume> destinationVolume() const;
    bool clipsAreFinal() const { return clipsPending != true; }
    RecordedMode recordedMode() const { return RecordedMode::read(mode); }

    // Language of the record's documents: reportLanguage read as a strings-folder code.
    ReportLanguage documentLanguage() const;
    // The warnings as engine texts, falling back to the English strings as fixed wording.
    std::vector<EngineText> warningItems() const;
    std::optional<EngineText> fingerprintVolumeNoteItem() const;

    friend bool operator==(const TransferLog&, const TransferLog&) = default;

    // Keys in field order, absent fields left out; the writer sorts them.
    nlohmann::ordered_json toJson() const;
    // The file's bytes: pretty, keys sorted at every level, slashes escaped. None when a
    // duration is not a finite number.
    std::optional<std::string> encoded() const;

    // Strict: none when the value is not an object, a required key is missing or null, or a
    // present key has the wrong type. Unknown keys are ignored; no rule of `make` is applied.
    static std::optional<TransferLog> fromJson(const nlohmann::json& json);
    // The same from a file's bytes, refusing oversized or too deeply nested text first.
    static std::optional<TransferLog> decode(std::string_view text);

    // Bounds for reading files that claim to be records.
    static constexpr std::size_t maxRecordBytes = 256u * 1024 * 1024;
    static constexpr int maxNesting = 64;
};

}  // namespace marlox
