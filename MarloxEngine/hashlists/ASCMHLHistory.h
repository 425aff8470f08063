#pragma once
// What a new generation takes from the generations a chain already lists: the paths they
// record (which no ignore pattern of ours may hide), the records themselves, and the ignore
// patterns of the newest, which the new one carries on. Reads the generation files; any thread.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hashlists/ASCMHLChain.h"

namespace marlox::ASCMHL {

struct HistoryReading {
    std::set<std::string> recordedRels;  // every path a readable generation records, failed ones too
    std::set<std::string> records;       // rel, NUL, lower-case digest of every file record
    // Of the readable generation with the highest sequence number.
    std::vector<std::string> newestIgnorePatterns;
};

// The generations of `refs` inside `historyFolder`. A reference that is not a plain file name,
// and a generation that cannot be read, contribute nothing (its patterns only need the text).
HistoryReading readHistory(const std::filesystem::path& historyFolder, const std::vector<ChainRef>& refs);

}  // namespace marlox::ASCMHL
