#pragma once
// Per delivery: how well the copy was proven, whether its drive is at hand now, and the file to
// reveal with the sentence that says why nothing is revealed when that cannot be proven. Pure
// functions over values; any thread.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalog/CatalogRecords.h"
#include "model/Volume.h"

namespace marlox {

// How one delivery was proven, from its record.
struct CatalogProof {
    struct Pro {                // a Pro copy with a recorded digest
        std::string algorithm;  // as recorded
        friend bool operator==(const Pro&, const Pro&) = default;
    };
    struct NotHashed {     // Source or Pro without a usable digest
        std::string tier;  // "Source" or "Pro"
        friend bool operator==(const NotHashed&, const NotHashed&) = default;
    };
    struct Retired {  // a mode of older versions
        std::string label;
        friend bool operator==(const Retired&, const Retired&) = default;
    };
    struct Source {  // the card was hashed
        friend bool operator==(const Source&, const Source&) = default;
    };
    struct SizeOnly {  // Fast
        friend bool operator==(const SizeOnly&, const SizeOnly&) = default;
    };
    struct NotRecorded {
        friend bool operator==(const NotRecorded&, const NotRecorded&) = default;
    };
    std::variant<Pro, NotHashed, Retired, Source, SizeOnly, NotRecorded> level;

    // The short label on the entry, in the interface language.
    std::string chip() const;
    bool provesContent() const { return std::holds_alternative<Pro>(level); }
    friend bool operator==(const CatalogProof&, const CatalogProof&) = default;
};

// Whether the drive a delivery went to is mounted now.
struct CatalogDriveState {
    struct Connected {
        std::string mountPath;
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct NameOnly {  // no UUID recorded: a volume of that name proves nothing
        bool twinMounted = false;
        friend bool operator==(const NameOnly&, const NameOnly&) = default;
    };
    struct NotConnected {
        friend bool operator==(const NotConnected&, const NotConnected&) = default;
    };
    std::variant<Connected, NameOnly, NotConnected> state;

    bool isConnected() const { return std::holds_alternative<Connected>(state); }
    friend bool operator==(const CatalogDriveState&, const CatalogDriveState&) = default;
};

struct CatalogRevealTarget {
    struct File {
        std::string path;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Refused {
        std::string sentence;  // in the interface language
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    std::variant<File, Refused> target;
    friend bool operator==(const CatalogRevealTarget&, const CatalogRevealTarget&) = default;
};

namespace Catalog {

CatalogProof proof(const CatalogEntry& entry);
// With a UUID (even an empty one), the first mounted volume with that UUID in any letter case.
CatalogDriveState driveState(const std::optional<std::string>& uuid, std::string_view name,
                             const std::vector<Volume>& mounted);
// The file on the drive as it is mounted now, or why it cannot be shown. `exists` is asked at
// most once, on the caller's thread. A record whose path leaves the delivery (an absolute part
// or "..") is refused, never followed. `mountRoots` defaults to the running user's.
CatalogRevealTarget revealTarget(const CatalogEntry& entry, const std::vector<Volume>& mounted,
                                 const std::function<bool(const std::string&)>& exists);
CatalogRevealTarget revealTarget(const CatalogEntry& entry, const std::vector<Volume>& mounted,
                                 const std::function<bool(const std::string&)>& exists,
                                 const std::vector<std::string>& mountRoots);

}  // namespace Catalog
}  // namespace marlox
