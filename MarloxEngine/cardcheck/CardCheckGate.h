#pragma once
// The decisions taken before a Card Check writes anything: whether a mounted volume may be
// tested and every reason why not, whether the person must type the card's name, whether a
// verified offload of the card exists, whether a typed name matches, and whether the card now in
// the reader is the one that was approved. Pure functions of their arguments and the interface
// language; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cardcheck/CardCheckScratch.h"
#include "model/CardIdentity.h"
#include "model/Transfer.h"
#include "model/Volume.h"

namespace marlox::CardCheck::Gate {

enum class BackupEvidence {
    none,             // no backup was found
    verifiedZidodev,  // a finished, verified offload of the whole card exists
    backupFolders,    // every file of the card is in Safe Erase's watched backup folders
};
inline bool shown(BackupEvidence evidence) { return evidence != BackupEvidence::none; }

struct Decision {
    std::vector<std::string> refusals;  // every reason against a test, in the gate's order
    bool requiresNaming = false;        // the card's name must be typed before anything is written
    std::int64_t mediaFileCount = 0;    // 0 when the card could not be listed
    bool mediaCountIncomplete = false;  // the listing failed part-way
    BackupEvidence backup = BackupEvidence::none;

    bool allowed() const { return refusals.empty(); }
    bool operator==(const Decision&) const = default;
};

// Footage without a backup, a transfer still needing the volume, read-only, not a removable
// card, no room for one block: each adds its sentence; the refusals never stop at the first.
Decision evaluate(const Volume& volume, const std::vector<Transfer>& transfers, const MediaCount& media,
                  BackupEvidence backup, std::int64_t blockSize);

// The first transfer not done (a failed or canceled one can still be resumed) whose source,
// destination root or destination path overlaps the volume; a cascade copy that waits for its
// primary is judged by its destinations alone.
std::optional<Transfer> transferStillNeeding(const std::string& volumePath, const std::vector<Transfer>& transfers);

// The card's transfers exist, are all done and verified, and (unless the card could not be
// listed) one of them copied at least as many files as the card holds media files.
bool verifiedZidodev(const Volume& volume, const std::vector<Transfer>& transfers, const MediaCount& media,
                     const std::function<std::optional<std::string>(const std::string& id)>& recordedUUID,
                     const std::function<bool(const std::string& id)>& verifies);

std::string noBackupRefusal(const std::string& volumeName);
std::string namingPrompt(const std::string& volumeName, std::int64_t mediaFileCount);
std::string namingPromptUnreadable(const std::string& volumeName);
// Trimmed and lower-cased, equal as Unicode text; never for an empty expected name.
bool namingSatisfied(const std::string& typed, const std::string& expected);

// The volume's UUID, name, media name and size; no serial, no device node.
SafeErase::CardIdentity identity(const Volume& volume);
// Refused for an approval without a size, or another card in the reader (texts without a final
// full stop: the screens embed them).
SafeErase::IdentityVerdict identityStillMatches(const SafeErase::CardIdentity& approved,
                                                const SafeErase::CardIdentity& present);

}  // namespace marlox::CardCheck::Gate
