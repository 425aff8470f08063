#pragma once
// A card's offload verdict: the card's identity on the transfer list, the mount that holds it,
// the reduction of its copies to counts, the verdict itself and its words, and the totals
// across cards. Plain values and pure functions; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/CopyMode.h"
#include "model/Transfer.h"
#include "text/EngineText.h"

namespace marlox::CardVerdict {

// One card on the transfer list: its normalised source path and its trimmed, lower-cased
// volume UUID.
struct CardKey {
    std::string path;
    std::optional<std::string> volumeUUID;
    bool operator==(const CardKey&) const = default;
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

// One copy of a card (one transfer to one destination) as the counts see it.
struct Copy {
    std::string id;
    std::string destRoot;
    TransferState state = TransferState::queued;
    CopyMode mode = CopyMode::pro;  // the mode the transfer was queued with
    bool scanIncomplete = false;
    std::int64_t warnings = 0;
    std::int64_t unstable = 0;
    std::optional<EngineText> failure;
    std::int64_t placedFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t verifyTotalBytes = 0;
    std::int64_t verifiedBytes = 0;

    Copy() = default;
    Copy(const Transfer& transfer, CopyMode mode);
    bool operator==(const Copy&) const = default;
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

// Totals across cards for the window's overall progress.
struct Overall {
    std::int64_t cardsRunning = 0;
    std::int64_t provenCopies = 0;
    std::int64_t requestedCopies = 0;
    double speed = 0;                   // bytes per second of the running transfers
    std::optional<double> etaSeconds;   // none while a running card still has a queued copy
    TransferProgressBar bar = TransferProgressBar::empty();
    bool isRunning() const { return cardsRunning > 0; }
};

// An absolute path with "." and ".." resolved and trailing slashes dropped ("/" stays); none for
// a relative path.
std::optional<std::string> normalizedPath(std::string_view path);
// A volume UUID as card keys hold it: trimmed, lower-cased, absent when blank.
std::optional<std::string> normalizedUUID(const std::optional<std::string>& uuid);
// The key of a card: the normalised path (or the path as given when relative) in NFC, so the
// same name composed or decomposed is one card, and the normalised UUID.
CardKey makeKey(std::string_view path, const std::optional<std::string>& volumeUUID);

// Done, read back in pro mode, fully verified and not a placement without a read-back.
bool isContentProven(const Copy& copy);

// The counts of one card's summary: destination roots requested, proven and failed, copies
// active and waiting, the weakest mode and the warnings. The verdict stays notYet: it needs the
// card's mount and backup facts, which the callers of these counts do not have.
Summary countCopies(const std::vector<Copy>& copies);
// The counts and the verdict of one card, from its copies in transfer-list order and its facts.
Summary summarize(const std::vector<Copy>& copies, const Card& card);

// The transfers grouped by card (the cascade origin's source for a relayed copy), in order of
// first appearance, each card's transfers in list order.
using Group = std::pair<CardKey, std::vector<Transfer>>;
std::vector<Group> group(const std::vector<Transfer>& transfers,
                         const std::function<std::optional<std::string>(const std::string& id)>& uuid);

// The longest mount path of `mountPaths` that is or encloses `path` (normalised), returned as
// listed; none for a relative path or when none encloses it.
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

std::optional<double> etaOf(const std::vector<Transfer>& running);
Overall overall(const std::vector<std::pair<Summary, std::vector<Transfer>>>& cards);

}  // namespace marlox::CardVerdict

namespace marlox::SafeErase {

// The transfers, in list order, that read the card mounted at `volumePath`: their source (a
// relayed copy's origin) has the card's key, path and volume UUID alike (`CardVerdict::makeKey`).
std::vector<Transfer> transfersOfCard(const std::vector<Transfer>& transfers, const std::string& volumePath,
                                      const std::optional<std::string>& volumeUUID,
                                      const std::function<std::optional<std::string>(const std::string& id)>& recordedUUID);

}  // namespace marlox::SafeErase

