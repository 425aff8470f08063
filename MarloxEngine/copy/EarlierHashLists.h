#pragma once
// Hash lists an earlier run of the same offload left in the transfer folder: which of their
// entries a new list, written over the old one, carries forward; and whether they record a
// given digest for a path. Read through the destination's readable roots (one per drive of a
// fan-out), keeping only what every root agrees on. A list that cannot be used contributes
// nothing; nothing here reports a text or fails.
// Functions are pure apart from file reads; an EarlierDigests object belongs to one run's thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "destinations/DestinationFS.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"

namespace marlox::CopyEngine {

// What an earlier list says about one path. A classic MHL records size and time (milliseconds
// since 1970); a checksum list does not.
struct Earlier {
    std::string hash;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> mtimeMs;
    friend bool operator==(const Earlier&, const Earlier&) = default;
};

// Entries carried into the new checksum (or legacy) list, and into the new classic MHL; each
// sorted by path.
struct CarriedEntries {
    std::vector<ChecksumEntry> list;
    std::vector<ChecksumEntry> mhl;
    friend bool operator==(const CarriedEntries&, const CarriedEntries&) = default;
};

// The earlier entries still valid. `listRel` and `mhlRel` are the lists to look for, relative
// to each root; `base` is the transfer folder below the root (the lists' paths start there).
// An entry is carried when every root lists it with the same digest (and size, where both
// record one), the run wrote no entry of its own under its name key, it is among `limitKeys`
// when given, and it is a regular file of the recorded size on every root. An earlier list that
// cannot be read, or is of another kind or algorithm, makes the whole call carry nothing.
CarriedEntries carriedManifestEntries(const std::vector<std::filesystem::path>& roots, std::string_view base,
                                      const std::optional<std::string>& listRel,
                                      const std::optional<std::string>& mhlRel, ChecksumKind kind,
                                      std::optional<HashAlgorithm> algo, const std::set<std::string>& ownKeys,
                                      const std::optional<std::set<std::string>>& limitKeys);

// Name key of a list path → the digests (ASCII lower case) the earlier lists record for it.
using EarlierDigestTable = std::map<std::string, std::set<std::string>>;

// Digests of `algo` from the checksum list, the classic MHL and every readable ASC MHL generation
// of the transfer folder `base`, named after `manifestBase`; kept only where every root agrees.
EarlierDigestTable loadEarlierDigests(const std::vector<std::filesystem::path>& roots, std::string_view base,
                                      std::string_view manifestBase, HashAlgorithm algo);

// Whether an earlier run vouches for a digest at a destination path. The lists are read at the
// first question and kept for the rest of the run, even if the run replaces them meanwhile.
class EarlierDigests {
public:
    // `roots`: the destination's readable sidecar roots; none for a destination that cannot be
    // read directly (an object store), which never vouches. `perFile`: the layout places files
    // one by one (then paths carry no common base to strip).
    EarlierDigests(std::optional<std::vector<std::filesystem::path>> roots, std::string base, bool perFile,
                   std::string manifestBase, HashAlgorithm algo);
    EarlierDigests(const DestinationFS& destination, std::string base, bool perFile, std::string manifestBase,
                   HashAlgorithm algo)
        : EarlierDigests(destination.readableSidecarRoots(), std::move(base), perFile, std::move(manifestBase), algo) {}

    // `path` is relative to the destination root; digests compare in ASCII lower case.
    bool vouch(std::string_view path, std::string_view digest);

private:
    std::optional<std::vector<std::filesystem::path>> roots_;
    std::string base_;
    bool perFile_;
    std::string manifestBase_;
    HashAlgorithm algo_;
    std::optional<EarlierDigestTable> table_;
};

}  // namespace marlox::CopyEngine
