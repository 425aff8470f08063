#pragma once
// Which folder under a destination root each queued transfer writes into. A reservation picks
// the name (the base, an earlier folder this card proves its own, or the first free "<base> n")
// and claims it, so no other live transfer of the queue picks the same folder. Claims compare
// without regard to letter case or Unicode composition. Lives on the queue's thread.
#include "model/CardIdentity.h"
#include "model/QueueTypes.h"
#include "sources/Continuation.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace marlox {

// What a reservation knows of the card behind a source. The empty context (no card, not
// allowed) never continues into an existing folder.
struct ContinuationContext {
    std::optional<std::string> cardRoot;
    std::optional<SafeErase::CardIdentity> identity;
    bool allowed = false;
    friend bool operator==(const ContinuationContext&, const ContinuationContext&) = default;
};

struct FolderReservation {
    std::string name;  // under the destination root; may hold several components
    Continuation::Decision decision = Continuation::Decision::fresh();
    bool isContinuation() const { return decision.isContinuation(); }
    friend bool operator==(const FolderReservation&, const FolderReservation&) = default;
};

class FolderClaims {
public:
    // The state of a transfer of the queue by id; none when it is no longer in the list.
    using StateLookup = std::function<std::optional<TransferState>(const std::string& id)>;
    // The reservation of a folder in a bucket ("s3://…" roots), which lists the bucket.
    using BucketReservation = std::function<FolderReservation(const std::string& base, const std::string& destRoot)>;

    explicit FolderClaims(StateLookup stateOf, BucketReservation bucket = {})
        : stateOf_(std::move(stateOf)), bucket_(std::move(bucket)) {}

    FolderReservation reserveFolder(const std::string& base, const std::string& destRoot,
                                    const ContinuationContext& context);
    // For layouts with a folder per file: a name no checksum list or MHL in the root uses yet.
    std::string reserveManifestName(const std::string& base, const std::string& destRoot);
    std::string reserveFolderName(const std::string& base, const std::string& destRoot);

    // Binds a claim (the empty holder a reservation left) to its transfer.
    void bind(const std::string& name, const std::string& destRoot, const std::string& id);
    // Removes the claim only when this transfer holds it.
    void releaseClaim(const std::string& name, const std::string& destRoot, const std::string& id);
    std::optional<std::string> folderClaimHolder(const std::string& name, const std::string& destRoot) const;
    // Taken while a reservation is in progress, or while the holder is queued, running or verifying.
    bool isClaimedByOther(const std::string& name, const std::string& destRoot,
                          const std::optional<std::string>& except = std::nullopt) const;

    static std::string folderKey(const std::string& name, const std::string& root);
    // Bucket roots keep their form; local roots resolve links of the part that exists already.
    static std::string normalizedDestRoot(const std::string& root);

private:
    void claim(const std::string& name, const std::string& destRoot);
    bool isTaken(const std::string& name, const std::string& destRoot) const { return isClaimedByOther(name, destRoot); }
    std::optional<Continuation::Decision> judge(const std::string& candidate, const std::string& destRoot,
                                                const ContinuationContext& context,
                                                const std::optional<SentinelFile>& sentinel) const;

    StateLookup stateOf_;
    BucketReservation bucket_;
    std::map<std::string, std::string> claimed_;  // folder key → transfer id ("" while reserving)
};

}  // namespace marlox
