#pragma once
// The next free roll counter: the highest number that folder and file names on the destinations
// already begin with, so "{Counter}" continues after earlier days instead of starting at 001.
// Reads the file system only; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::Tokens {

struct CounterScan {
    std::int64_t next = 1;     // highest + 1
    std::int64_t highest = 0;  // 0 when nothing numbered was found
    bool sawNumbered = false;
    // Remote roots and folders whose listing failed, in the order met.
    std::vector<std::string> unreadableRoots;
    bool truncated = false;  // the listing budget ran out

    // When false, the number may be too low.
    bool isComplete() const { return unreadableRoots.empty() && !truncated; }
    friend bool operator==(const CounterScan&, const CounterScan&) = default;
};

// Lists the roots breadth first down to the level where the folder format puts "{Counter}"
// (else `maxDepth`), reading the number each entry name begins with. `budget` is the number of
// listings, failed ones included, allowed over all roots. Never fails.
CounterScan scanCounterDetailed(const std::vector<std::string>& destRoots, const std::optional<std::string>& folderFormat,
                                int maxDepth, int budget);
// The same scan with a budget of 20000 listings; its next value.
std::int64_t scanCounter(const std::vector<std::string>& destRoots, const std::optional<std::string>& folderFormat,
                         int maxDepth);

// The roll number a name begins with: its leading ASCII digits (1 to 18), above 0, and not an
// eight-digit year-month-day date.
std::optional<std::int64_t> leadingCounter(std::string_view name);

}  // namespace marlox::Tokens
