#pragma once
// What a new generation takes from the generations a chain already lists: whether each one is
// still the file the chain vouches for (a history that fails its own check is never extended),
// the paths they record (which no ignore pattern of ours may hide), the records themselves, and
// the ignore patterns of the newest, which the new one carries on. Reads the generation files;
// any thread.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hashlists/ASCMHLChain.h"

namespace marlox::ASCMHL {

struct HistoryReading {
    // The first reference, in chain order, whose file is missing, cannot be read or does not
    // have the C4 ID the chain records, or whose name points outside the history folder. A
    // reference that records no C4 ID claims nothing to check.
    std::optional<ChainRef> damaged;
    std::set<std::string> recordedRels;  // every path a readable generation records, failed ones too
    std::set<std::string> records;       // rel, NUL, lower-case digest of every file record
    // Of the readable generation with the highest sequence number.
    std::vector<std::string> newestIgnorePatterns;
};

// The generations of `refs` inside `historyFolder`. A reference that is not a plain file name,
// and a generation that cannot be read, contribute nothing else (its patterns only need the text).
HistoryReading readHistory(const std::filesystem::path& historyFolder, const std::vector<ChainRef>& refs);

}  // namespace marlox::ASCMHL
