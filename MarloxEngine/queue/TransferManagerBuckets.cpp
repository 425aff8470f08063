// Bucket destinations in the queue: the free folder found by listing the bucket, the check
// before a run of a folder the reservation could not confirm empty, and the bucket file system
// a run writes through. Listings block the queue's thread within their own time-out.
#include <exception>

#include "destinations/s3/S3FS.h"
#include "queue/TransferManager.h"
#include "queue/TransferManagerDetail.h"
#include "text/Bidi.h"

namespace marlox {

using namespace queue_detail;

namespace {

// The last name tried is the base followed by a space and this number.
constexpr int lastSuffix = 999;

std::string unverifiedKey(const std::string& destRoot, const std::string& name) {
    std::string key = destRoot;
    key.push_back('\0');
    key += name;
    return key;
}

// The error travels as a nested text so it renders again in the reader's language.
EngineText listingFailedText(const std::string& name, const std::exception& error) {
    return EngineText(
        "The bucket could not be checked for an existing “%@” folder (%@), so this transfer was not started: a later "
        "card of the same name could otherwise land in an earlier card's folder and replace what is there. Check the "
        "bucket's connection and credentials (they need permission to list the bucket), then retry.",
        {Bidi::isolated(name), EngineText::fromError(error)});
}

}  // namespace

std::shared_ptr<DestinationFS> TransferManager::bucketFileSystem(const std::string& destRoot) const {
    if (!startsWith(destRoot, "s3://")) return nullptr;
    auto endpoint = settings.s3Endpoints.find(destRoot);
    if (endpoint == settings.s3Endpoints.end()) return nullptr;
    return std::make_shared<S3FS>(
        endpoint->second.config, endpoint->second.secret, s3Session ? s3Session : S3Session::shared(),
        S3FS::standardMultipartThreshold, S3FS::standardPartSize,
        [] { return Moment(std::chrono::system_clock::now()); }, false);
}

bool TransferManager::bucketFolderHasObjects(const std::string& destRoot, const std::string& name) const {
    auto fs = bucketFileSystem(destRoot);
    if (!fs) throw S3Error("no credentials are registered for this bucket", {});
    return static_cast<const S3FS&>(*fs).prefixHasObjects(name);
}

FolderReservation TransferManager::reserveBucketFolder(const std::string& base, const std::string& destRoot) {
    std::string name = base;
    bool hadObjects = false;
    std::optional<EngineText> note;
    for (int next = 2;; ++next) {
        bool taken = claims_.isClaimedByOther(name, destRoot);
        if (!taken) {
            try {
                if (!bucketFolderHasObjects(destRoot, name)) break;
                hadObjects = true;
                taken = true;
            } catch (const std::exception& error) {
                note = listingFailedText(name, error);
                break;
            }
        }
        if (next > lastSuffix) {
            note = EngineText(
                "No free folder name was found in the bucket for “%@” (every name up to “%@” is taken), so this "
                "transfer was not started.",
                {Bidi::isolated(base), Bidi::isolated(name)});
            break;
        }
        name = base + " " + std::to_string(next);
    }

    claims_.bind(name, destRoot, std::string());  // an empty holder: held until bound to a transfer
    const std::string key = unverifiedKey(destRoot, name);
    if (note) {
        unverifiedBucketFolders_.insert_or_assign(key, *note);
    } else {
        unverifiedBucketFolders_.erase(key);
    }

    if (name == base) return FolderReservation{name, Continuation::Decision::fresh()};
    const EngineText reason =
        hadObjects
            ? EngineText("“%@” already holds objects in this bucket from an earlier offload, so this one goes to “%@”",
                         {Bidi::isolated(base), Bidi::isolated(name)})
            : EngineText("“%@” is already being written by another transfer in this session, so this one goes to “%@”",
                         {Bidi::isolated(base), Bidi::isolated(name)});
    return FolderReservation{name, Continuation::Decision::separateFolder(reason.app())};
}

std::optional<EngineText> TransferManager::bucketRefusal(const Transfer& transfer) {
    const std::string key = unverifiedKey(transfer.destRoot, transfer.destName);
    auto entry = unverifiedBucketFolders_.find(key);
    if (entry == unverifiedBucketFolders_.end()) return std::nullopt;
    // The entry stays while the folder is unconfirmed or occupied, so a resumed transfer is
    // examined again.
    try {
        if (!bucketFolderHasObjects(transfer.destRoot, transfer.destName)) {
            unverifiedBucketFolders_.erase(key);
            return std::nullopt;
        }
    } catch (const std::exception& error) { return listingFailedText(transfer.destName, error); }
    return EngineText(
        "“%@” in the bucket already holds objects from another offload, so this transfer was not started rather than "
        "write into it. Remove it and add the card again to give it a folder of its own.",
        {Bidi::isolated(transfer.destName)});
}

std::optional<EngineText> TransferManager::unverifiedBucketFolder(const std::string& destRoot,
                                                                  const std::string& name) const {
    return lookup(unverifiedBucketFolders_, unverifiedKey(destRoot, name));
}

}  // namespace marlox
