#pragma once
// Whether a later offload of a card may continue into the folder an earlier offload of the
// same card delivered: the folder's record `.marlox-card.json`, the same-card proof, the
// decision with its proof, and the marks a finished offload leaves in the folder and on the
// card. Stateless: every function takes what it judges. Refusals are values. File access is
// synchronous on the calling thread; the transfer queue calls in from its main thread, one
// transfer at a time.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/CardIdentity.h"
#include "model/ContinuationProof.h"
#include "model/Volume.h"
#include "sources/Sentinel.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/ReadFailure.h"

namespace marlox::Continuation {

// Marks a serial number as the medium's own rather than the card reader's.
inline constexpr std::string_view mediaOwnSerialPrefix = "media:";

// The record is not proven to belong to the given card; the reason is the proof's sentence.
struct ProvenanceRefusal {
    std::string reason;
    const std::string& description() const { return reason; }
    friend bool operator==(const ProvenanceRefusal&, const ProvenanceRefusal&) = default;
};

// Card path → path delivered under, relative to the folder.
using Names = std::map<std::string, std::string>;

struct DestinationRecord {
    struct Ingest {
        std::string date;  // as given, never parsed
        std::string source_path;
        std::int64_t files_copied = 0;
        std::int64_t files_skipped = 0;
        std::int64_t files_total = 0;
        std::string mode;
        friend bool operator==(const Ingest&, const Ingest&) = default;
        nlohmann::ordered_json toJson() const;
        static std::optional<Ingest> fromJson(const nlohmann::json& json);
    };

    static constexpr std::string_view fileName = ".marlox-card.json";

    std::string marlox_zidodev_version;
    SafeErase::CardIdentity card;  // set when the record is made, never replaced
    std::string card_name;         // likewise
    std::optional<std::string> camera_brand;
    std::optional<std::string> camera_model;
    std::vector<Ingest> ingests;  // oldest first
    std::optional<Names> names;

    friend bool operator==(const DestinationRecord&, const DestinationRecord&) = default;
    nlohmann::ordered_json toJson() const;
    // None when a required key is missing or any member has the wrong type.
    static std::optional<DestinationRecord> fromJson(const nlohmann::json& json);
    static std::variant<DestinationRecord, ReadFailure> decode(std::string_view bytes);
    // Pretty-printed, keys in field order (not sorted), slashes escaped.
    std::string encode() const;

    // The folder's record; none when missing, unreadable or undecodable.
    static std::optional<DestinationRecord> read(const std::filesystem::path& folder);

    using AppendResult = std::variant<DestinationRecord, ReadFailure, ProvenanceRefusal, std::error_code>;
    // Adds one offload and writes the record atomically; the record as written, or why not.
    static AppendResult appendIngest(const std::filesystem::path& folder, const SafeErase::CardIdentity& card,
                                     const std::string& cardName, const std::optional<std::string>& cameraBrand,
                                     const std::optional<std::string>& cameraModel, const Ingest& ingest,
                                     const Names& names);

    struct MergeResult {
        bool rewritten = false;
        std::error_code error;  // set only when the write failed
    };
    // Merges delivered names into this card's record; nothing is written when nothing changes.
    static MergeResult mergeNames(const std::filesystem::path& folder, const SafeErase::CardIdentity& card,
                                  const Names& names);
};

// The identity of a mounted card as the records keep it; the medium's own serial is stored
// behind "media:" when it holds more than blanks.
SafeErase::CardIdentity identity(const Volume& volume, const std::optional<std::string>& mediaOwnSerial);

// None when the recorded card is proven to be the live one, else why not, in the interface
// language.
std::optional<std::string> provesSameCard(const SafeErase::CardIdentity& recorded,
                                          const SafeErase::CardIdentity& live);

class Decision {
public:
    enum class Kind { continueInto, separateFolder, fresh };

    static Decision continueInto(Proof proof) { return Decision(Kind::continueInto, std::move(proof), {}); }
    static Decision separateFolder(std::string reason) { return Decision(Kind::separateFolder, {}, std::move(reason)); }
    static Decision fresh() { return Decision(Kind::fresh, {}, {}); }

    Kind kind() const { return kind_; }
    bool isContinuation() const { return kind_ == Kind::continueInto; }
    const std::optional<Proof>& proof() const { return proof_; }
    const std::optional<std::string>& refusal() const { return refusal_; }

    friend bool operator==(const Decision&, const Decision&) = default;

private:
    Decision(Kind kind, std::optional<Proof> proof, std::optional<std::string> refusal)
        : kind_(kind), proof_(std::move(proof)), refusal_(std::move(refusal)) {}
    Kind kind_;
    std::optional<Proof> proof_;
    std::optional<std::string> refusal_;
};

// Path as compared between records: tilde expanded, ".", resolvable ".." and doubled slashes
// removed, one trailing slash dropped.
std::string normalizedPath(std::string_view path);

// Pure: reads no file.
Decision decide(const std::string& folderName, const std::string& folderPath, bool folderExists, bool allowed,
                const std::optional<SafeErase::CardIdentity>& live, const std::optional<DestinationRecord>& record,
                const std::optional<SentinelFile>& sentinel);

// Looks at the destination and reads both records; damaged records read as none.
Decision decideOnDisk(const std::string& destRoot, const std::string& folderName, bool allowed,
                      const std::optional<SafeErase::CardIdentity>& live,
                      const std::optional<std::filesystem::path>& cardRoot);

bool sentinelNamesFolder(const std::optional<SentinelFile>& sentinel, std::string_view folderPath,
                         const SafeErase::CardIdentity& live);

// Folders under `root` the card says it was offloaded into, relative to the root, newest first.
std::vector<std::string> recordedFolders(const SentinelFile& sentinel, std::string_view root);

// CFexpress Type B · “A001” (64.0 GB)
std::string cardLabel(const DestinationRecord& record, const SafeErase::CardIdentity& live);

// Marks a finished offload in the delivered folder's record (when `marksFolder`) and in the
// card's root record (when a card root is given). Never fails: each mark that could not be made
// is one warning, folder first; empty when both were made.
std::vector<EngineText> recordIngestText(const std::optional<std::filesystem::path>& cardRoot,
                                         const SafeErase::CardIdentity& card, const std::string& cardName,
                                         const std::optional<std::string>& cameraBrand,
                                         const std::optional<std::string>& cameraModel,
                                         const std::filesystem::path& destFolder, bool marksFolder,
                                         const DestinationRecord::Ingest& ingest, const Names& names, Moment date);
// The same warnings in English.
std::vector<std::string> recordIngest(const std::optional<std::filesystem::path>& cardRoot,
                                      const SafeErase::CardIdentity& card, const std::string& cardName,
                                      const std::optional<std::string>& cameraBrand,
                                      const std::optional<std::string>& cameraModel,
                                      const std::filesystem::path& destFolder, bool marksFolder,
                                      const DestinationRecord::Ingest& ingest, const Names& names, Moment date);

// "<base>.<ext>" for each extension, in order, when anything exists at that name in the folder.
std::vector<std::string> filesThatWouldBeReplaced(const std::filesystem::path& directory, std::string_view base,
                                                  const std::vector<std::string>& extensions);
// The clause put after a report's name when it replaces earlier files; none for no files.
std::optional<std::string> replacementNotice(const std::vector<std::string>& names);

}  // namespace marlox::Continuation
