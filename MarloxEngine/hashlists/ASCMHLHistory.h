#pragma once
// What a new generation takes from the generations a chain already lists: whether each one is
// still the file the chain vouches for (a history that fails its own check is never extended),
// the paths they record (which no ignore pattern of ours may hide), the records themselves, and
// the ignore patterns of the newest, which the new one carries on. Reads the generation files;
// any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hashlists/ASCMHLChain.h"
#include "model/HashAlgorithm.h"

namespace marlox::ASCMHL {

struct HistoryReading {
    // The first reference, in chain order, whose file is missing, cannot be read or does not
    // have the C4 ID the chain records, or whose name points outside the history folder. A
    // reference that records no C4 ID claims nothing to check.
    std::optional<ChainRef> damaged;
    std::set<std::string> recordedRels;  // every path a readable generation records, failed ones too
    // The first digest a readable generation records for a path, failures aside: the digest's
    // element name, NUL and the path's composed form to the lower-case digest.
    std::map<std::string, std::string> digests;
    // Of the readable generation with the highest sequence number.
    std::vector<std::string> newestIgnorePatterns;

    // The digest of `algo` the history holds for `rel`; none when no generation records one.
    std::optional<std::string> recordedDigest(HashAlgorithm algo, std::string_view rel) const;
};

// The generations of `refs` inside `historyFolder`. A reference that is not a plain file name,
// and a generation that cannot be read, contribute nothing else (its patterns only need the text).
HistoryReading readHistory(const std::filesystem::path& historyFolder, const std::vector<ChainRef>& refs);

// The number a generation file's name gives it ("0003_A001_….mhl" is 3), as other tools read
// names: four or more digits, then "_" or nothing, then ".mhl"; none for any other name.
std::optional<std::int64_t> generationNumberOfName(std::string_view fileName);

// The number a new generation takes: one above the highest of the chain's references and of the
// generation files in `historyFolder` the chain does not list, so a generation a crash left
// named but unlisted is numbered past, never taken again. None when no number is left.
std::optional<std::int64_t> nextGenerationNumber(const std::filesystem::path& historyFolder,
                                                 const std::vector<ChainRef>& refs);

}  // namespace marlox::ASCMHL
