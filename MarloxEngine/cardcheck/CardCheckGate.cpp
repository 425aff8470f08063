#include "cardcheck/CardCheckGate.h"

#include <algorithm>

#include "cardcheck/CardCheckLayout.h"
#include "cardcheck/CardCheckPattern.h"
#include "cardcheck/CardVerdict.h"
#include "queue/MoveEligibility.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::CardCheck::Gate {

namespace {

bool holdsFootage(const MediaCount& media) {
    if (const auto* counted = std::get_if<MediaCount::Counted>(&media.value)) return counted->n >= 1;
    return true;
}

std::optional<std::string> kindRefusal(const Volume& v, const std::string& name) {
    if (v.kind == VolumeKind::system || (v.isInternal && !v.isRemovable))
        return appText("%@ is an internal disk, not a removable card. Card Check writes several gigabytes of scratch "
                       "data and is only offered for removable media.",
                       {name});
    if (v.kind == VolumeKind::network || v.kind == VolumeKind::cloud)
        return appText("%@ is a network or cloud volume. What this test would measure there is the server and the "
                       "link, not any card, so the answer would be about the wrong thing.",
                       {name});
    if (!v.isRemovable)
        return appText("%@ does not report itself as removable media. Card Check is offered for removable cards and "
                       "drives only.",
                       {name});
    return std::nullopt;
}

std::string normalizedName(const std::string& text) {
    return UnicodeText::lowercased(UnicodeText::trimmingWhitespace(text));
}

}  // namespace

Decision evaluate(const Volume& volume, const std::vector<Transfer>& transfers, const MediaCount& media,
                  BackupEvidence backup, std::int64_t blockSize) {
    Decision d;
    const std::string name = Bidi::isolated(volume.name);
    if (holdsFootage(media) && backup == BackupEvidence::none) d.refusals.push_back(noBackupRefusal(volume.name));
    if (const auto needing = transferStillNeeding(volume.path, transfers)) {
        const TransferSource& source = needing->originSource();
        d.refusals.push_back(appText(
            "%@ is still needed by the %@ transfer of %@ to %@. Nothing may write to a volume another transfer still "
            "needs, and a transfer that failed or was canceled still needs it, because it can be resumed. Let it "
            "finish, or clear it from the queue, then come back.",
            {name, appText(std::string(needing->state.rawValue())),
             Bidi::isolated(SourceLabel::display(source.name, source.label)), Bidi::isolated(needing->destName)}));
    }
    if (volume.isReadOnly)
        d.refusals.push_back(appText(
            "%@ is mounted read-only, so nothing can be written to it. If this is an SD card, check the lock switch on "
            "its edge.",
            {name}));
    if (auto refusal = kindRefusal(volume, name)) d.refusals.push_back(std::move(*refusal));
    const std::int64_t block = std::max<std::int64_t>(blockSize, minimumBlockSize);
    if (volume.freeBytes - scratchReserveBytes < block)
        d.refusals.push_back(appText(
            "%@ has %@ free. Card Check leaves %@ free for the filesystem and needs one %@ test block beyond that, so "
            "there is not room to check anything. Vudoduz it and erase it first.",
            {name, ByteFormat::human(volume.freeBytes), ByteFormat::human(scratchReserveBytes), ByteFormat::human(block)}));

    d.requiresNaming = media.requiresNaming();
    d.mediaFileCount = media.count();
    d.mediaCountIncomplete = std::holds_alternative<MediaCount::Unreadable>(media.value);
    d.backup = backup;
    return d;
}

std::optional<Transfer> transferStillNeeding(const std::string& volumePath, const std::vector<Transfer>& transfers) {
    for (const Transfer& t : transfers) {
        if (t.state == TransferState::done) continue;
        if (const auto read = MoveEligibility::pendingRead(t); read && MoveEligibility::overlaps(volumePath, *read))
            return t;
        for (const std::string& dest : {t.destRoot, t.destPath})
            if (!dest.empty() && MoveEligibility::overlaps(volumePath, dest)) return t;
    }
    return std::nullopt;
}

bool verifiedZidodev(const Volume& volume, const std::vector<Transfer>& transfers, const MediaCount& media,
                     const std::function<std::optional<std::string>(const std::string& id)>& recordedUUID,
                     const std::function<bool(const std::string& id)>& verifies) {
    const auto mine = SafeErase::transfersOfCard(transfers, volume.path, volume.volumeUUID, recordedUUID);
    if (mine.empty()) return false;
    for (const Transfer& t : mine)
        if (t.state != TransferState::done || !verifies || !verifies(t.id)) return false;
    if (std::holds_alternative<MediaCount::Unreadable>(media.value)) return true;
    std::int64_t most = 0;
    for (const Transfer& t : mine) most = std::max(most, t.stats.totalFiles);
    return most >= media.count();
}

std::string noBackupRefusal(const std::string& volumeName) {
    return appText("\u201c%@\u201d holds footage, or could not be read in full, and no verified backup of it was found. "
                   "On a counterfeit card, which reports more space than it really has, a test that writes into free "
                   "space can overwrite footage. Vudoduz the card with verification first, or add a watched backup "
                   "folder in Safe Erase that holds all of it, then try again. Nothing was written.",
                   {Bidi::isolated(volumeName)});
}

std::string namingPrompt(const std::string& volumeName, std::int64_t) {
    return appText("%@ holds footage, and a verified backup of it was found. Card Check writes into free space, and on "
                   "a counterfeit card that can overwrite footage, so type the card's name to confirm this is the one "
                   "you mean.",
                   {Bidi::isolated(volumeName)});
}

std::string namingPromptUnreadable(const std::string& volumeName) {
    return appText("Part of %@ could not be read, so this app cannot tell whether it holds footage. A verified offload "
                   "of it was found. Card Check writes into free space, and on a counterfeit card that can overwrite "
                   "footage, so type the card's name to confirm this is the one you mean.",
                   {Bidi::isolated(volumeName)});
}

bool namingSatisfied(const std::string& typed, const std::string& expected) {
    const std::string want = normalizedName(expected);
    return !want.empty() && normalizedName(typed) == want;
}

SafeErase::CardIdentity identity(const Volume& volume) {
    SafeErase::CardIdentity id;
    id.volumeUUID = volume.volumeUUID;
    id.volumeName = volume.name;
    id.mediaName = volume.mediaName;
    id.diskSizeBytes = volume.totalBytes;
    return id;
}

SafeErase::IdentityVerdict identityStillMatches(const SafeErase::CardIdentity& approved,
                                                const SafeErase::CardIdentity& present) {
    if (approved.diskSizeBytes < 1)
        return SafeErase::IdentityVerdict::refused(
            appText("this card was approved without a stable identity, so the card in the reader cannot be proven to "
                    "be the one that was approved"));
    if (SafeErase::identitiesDescribeSameCard(approved, present)) return SafeErase::IdentityVerdict::confirmed();
    return SafeErase::IdentityVerdict::refused(
        appText("the card in the reader is %@, not %@. The confirmation was for a different card and does not carry "
                "over",
                {present.label(), approved.label()}));
}

}  // namespace marlox::CardCheck::Gate
