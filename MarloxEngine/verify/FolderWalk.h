#pragma once
// The reading layer the folder tools share: a walk of a folder tree, paths relative to a root,
// the storage medium a folder lives on (and so how many files to hash side by side), and the
// hashing of a batch of files side by side through the engine's uncached read path.
//
// The walk never follows a link into a folder and opens nothing but folders; links and other
// entries that are not regular files are listed with their kind and never hashed. It leaves out
// exactly the names the copy's source scan leaves out (system litter, card records, other tools'
// markers, this system's working and scratch files), so what an offload copied and listed is
// what a later walk of the delivered folder finds, a "._" companion included. The files this
// system writes beside footage (the side files an ASC MHL history declares as ignored) are kept
// apart from the footage. Names are bytes here: a name that is not UTF-8, and two names that are one text in different
// Unicode forms, are walk failures, never guessed at or merged. Synchronous; any thread. Only
// the batch hasher uses other threads, and it returns when every file is done.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "model/HashAlgorithm.h"
#include "volumes/MountFacts.h"

namespace marlox {
class DeviceRegistry;
namespace CopyEngine {
class ScanFileManager;
}
}  // namespace marlox

namespace marlox::VerifyFolder {

enum class EntryKind { regularFile, symbolicLink, other };

struct WalkedFile {
    std::string rel;  // as on disk, "/" between components (valid UTF-8)
    std::int64_t size = 0;
    EntryKind kind = EntryKind::regularFile;
    friend bool operator==(const WalkedFile&, const WalkedFile&) = default;
};

// Files by the NFC form of their relative path, so iteration is ascending path order and a name
// written in another Unicode form than a record's still finds its file.
using WalkedFiles = std::map<std::string, WalkedFile>;

struct FolderWalk {
    WalkedFiles files;
    // Receipts, records and working files of this system, by path: never footage, unless a
    // record of the folder lists one (a card that carried such a file as footage).
    WalkedFiles sideFiles;
    // Every folder entered below the root, empty ones included ("/" between components, walk order).
    std::vector<std::string> folders;
    std::vector<std::string> failures;  // sentences in the application language, walk order
};

// The key of a relative path in WalkedFiles.
std::string pathKey(std::string_view rel);

FolderWalk walkFolder(const std::filesystem::path& root);
FolderWalk walkFolder(const std::filesystem::path& root, const CopyEngine::ScanFileManager& fileManager);

// "" for the root itself; the last path component for a path outside the root.
std::string relativePath(const std::filesystem::path& path, const std::filesystem::path& root);

// Why a walked entry that is not a regular file was not read, in the application language.
std::string notReadSentence(EntryKind kind);

// The names of one folder's entries ("." and ".." left out), or the errno of the listing.
struct NameListing {
    std::vector<std::string> names;
    int error = 0;
};
NameListing listNames(const std::filesystem::path& folder, bool includeHidden);
// The system's description of an errno value, in English.
std::string systemText(int error);

enum class StorageMedium { solidState, rotational, network, unknown };

// The medium from a volume's facts: network by the mount's file-system type; otherwise the
// "queue/rotational" flag of the whole disk behind the mount's block device (the source's
// device node, else the device number), as `registry` reads the device tree. Unknown when there
// is no block device or the flag cannot be read.
StorageMedium storageMedium(const std::optional<MountFacts>& mount, std::optional<std::pair<unsigned, unsigned>> device,
                            const DeviceRegistry& registry);
StorageMedium storageMedium(const std::filesystem::path& path);
// Files hashed side by side on a medium: 3 on solid state, 1 on anything else.
int hashWidth(StorageMedium medium);
// The most files a caller may ask to hash side by side.
inline constexpr int maxHashWidth = 8;

struct HashOutcome {
    std::optional<std::string> digest;
    std::string error;  // why the file could not be read, when there is no digest
    bool ok() const { return digest.has_value(); }
};
// One outcome per file, in input order; only regular files are ever opened.
std::vector<HashOutcome> hashBatch(const std::vector<std::pair<std::filesystem::path, ChecksumKind>>& files,
                                   bool noCache);
HashOutcome hashOne(const std::filesystem::path& file, ChecksumKind kind, bool noCache);

}  // namespace marlox::VerifyFolder
