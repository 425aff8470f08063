#pragma once
// A card's offload verdict: the card's identity on the transfer list, the reduction of its
// copies to counts, and the verdict itself. Plain values; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/CopyMode.h"
#include "model/QueueTypes.h"
#include "model/Transfer.h"
#include "text/EngineText.h"

namespace marlox::CardVerdict {

// One card on the transfer list: its normalised source path and its trimmed, lower-cased
// volume UUID.
struct CardKey {
    std::string path;
    std::optional<std::string> volumeUUID;
    bool operator==(const CardKey&) const = default;
    // Normalised: the path as normalizedPath gives it (unchanged when relative), the UUID
    // trimmed and lower-cased, absent when blank.
    static CardKey make(const std::string& path, const std::optional<std::string>& volumeUUID);
};

// Where Safe Erase's check of the card against the watched backup folders stands.
struct BackupGate {
    enum class Kind { missing, ineligible, verified, checking, noBackupFolders, unusableBackupFolders };
    Kind kind = Kind::checking;
    std::int64_t missingFiles = 0;  // missing only
    std::string refusal;            // ineligible only: Safe Erase's sentence
    bool operator==(const BackupGate&) const = default;
};

// Why a card whose copies all finished is still not safe to erase.
struct Withheld {
    enum class Kind { cardUnstable, folderOnly, backup, scanIncomplete, notReadBack, notMounted, differentCard };
    Kind kind = Kind::notReadBack;
    std::int64_t unstableFiles = 0;  // cardUnstable only
    std::string folderLabel;         // folderOnly only
    BackupGate backup;               // backup only
    bool operator==(const Withheld&) const = default;
};

struct SafeToErase {
    std::int64_t proven = 0, of = 0;
    bool operator==(const SafeToErase&) const = default;
};
struct NotYet {
    std::int64_t proven = 0, of = 0;
    bool operator==(const NotYet&) const = default;
};
struct SizeOnly {
    CopyMode tier = CopyMode::source;
    bool operator==(const SizeOnly&) const = default;
};
struct Failed {
    std::int64_t failed = 0, of = 0;
    std::optional<EngineText> reason;
    bool operator==(const Failed&) const = default;
};
struct WithheldVerdict {
    Withheld reason;
    std::int64_t proven = 0, of = 0;
    bool operator==(const WithheldVerdict&) const = default;
};
using Verdict = std::variant<SafeToErase, NotYet, SizeOnly, Failed, WithheldVerdict>;

// The reduction of one card's copies: destination roots for requested, proven and failed;
// copies for active and waiting.
struct Summary {
    std::int64_t requested = 0;
    std::int64_t proven = 0;
    std::int64_t failed = 0;
    std::int64_t active = 0;
    std::int64_t waiting = 0;
    std::optional<CopyMode> weakestTier;
    std::int64_t warnings = 0;
    Verdict verdict = NotYet{};
    bool operator==(const Summary&) const = default;
};

// A volume UUID as card keys hold it: trimmed, lower-cased, absent when blank.
std::optional<std::string> normalizedUUID(const std::optional<std::string>& uuid);

// An absolute path with "." and ".." resolved, repeated slashes collapsed and trailing slashes
// removed ("/" stays "/"); none for a relative path. Composition is kept as given.
std::optional<std::string> normalizedPath(const std::string& path);

// One copy of a card (one transfer to one destination) as the verdict sees it.
struct Copy {
    std::string id;
    std::string destRoot;
    TransferState state = TransferState::queued;
    CopyMode mode = CopyMode::verified;
    bool scanIncomplete = false;
    std::int64_t warnings = 0;
    std::int64_t unstable = 0;
    std::optional<EngineText> failure;
    std::int64_t placedFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t verifyTotalBytes = 0;
    std::int64_t verifiedBytes = 0;
    bool operator==(const Copy&) const = default;

    // `mode` is the mode the transfer was queued with.
    static Copy of(const Transfer& transfer, CopyMode mode);
};

// What is known of the card itself.
struct Card {
    std::string sourcePath;                   // what the copies read: the card or a folder on it
    std::optional<std::string> volumePath;    // where the card is mounted now
    std::optional<std::string> recordedUUID;  // at the offload
    std::optional<std::string> liveUUID;      // of the volume at volumePath now
    BackupGate backup;
    bool operator==(const Card&) const = default;
};

// Read back and matched by content: a done pro copy of a fully read card whose verification
// covered everything due, and not one placed without anything being read back.
bool isContentProven(const Copy& copy);

// Counts by destination root (requested, proven, failed) and by copy (active, waiting), and the
// verdict. `copies` in transfer-list order.
Summary summarize(const std::vector<Copy>& copies, const Card& card);

// The transfers grouped by the card they came from (the cascade origin for a relayed copy),
// keyed by its path and the UUID `uuid` gives for the transfer; groups in order of first
// appearance, each group's transfers in list order.
using UUIDLookup = std::function<std::optional<std::string>(const std::string& transferId)>;
std::vector<std::pair<CardKey, std::vector<Transfer>>> group(const std::vector<Transfer>& transfers,
                                                             const UUIDLookup& uuid);

// The longest of `mountPaths` that is or encloses `path` (normalised), returned as listed; none
// for a relative path or when none encloses it.
std::optional<std::string> enclosingMount(const std::string& path, const std::vector<std::string>& mountPaths);

// As enclosingMount, except that a path under one of the removable-media mount roots is never
// given to the start-up volume "/": a card that is no longer mounted leaves only its empty mount
// folder behind on the system disk. `mountRoots` defaults to the system's (/media/<user>,
// /run/media/<user>, /mnt).
std::optional<std::string> cardMount(const std::string& path, const std::vector<std::string>& mountPaths);
std::optional<std::string> cardMount(const std::string& path, const std::vector<std::string>& mountPaths,
                                     const std::vector<std::string>& mountRoots);

// The label of what an offload read: the folder's path below the card when it lies inside the
// card's mount, else the last component of the source path (the card's own name for a whole
// card); a relative source path unchanged.
std::string offloadedFolderLabel(const std::string& sourcePath, const std::optional<std::string>& volumePath);

// The verdict in words.
EngineText headline(const Verdict& verdict);  // the chip's long form
EngineText compact(const Verdict& verdict);   // the chip's short form
EngineText sentence(const Verdict& verdict);  // tooltip, accessibility label, refusal body
EngineText shortReason(const Withheld& reason);
EngineText longReason(const Withheld& reason);

inline bool isSafeToErase(const Verdict& verdict) { return std::holds_alternative<SafeToErase>(verdict); }

}  // namespace marlox::CardVerdict
