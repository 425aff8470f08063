#pragma once
// The state of every test block of a Card Check as runs of equal states, and its stored text
// form "2*1500 3*20 2*480" (state code, "*", block count). Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace marlox::CardCheck {

// The raw value is the code the stored map carries.
enum class BlockState : std::uint8_t {
    notReached = 0,
    awaitingRead = 1,
    ok = 2,
    overwritten = 3,
    blank = 4,
    bitErrors = 5,
    foreign = 6,
    unreadable = 7,
    writeFailed = 8,
};

// None for a code above 8.
std::optional<BlockState> blockState(std::uint64_t code);

struct BlockMap {
    struct Run {
        BlockState state = BlockState::notReached;
        std::int64_t count = 0;  // blocks, always at least 1 in a map
        bool operator==(const Run&) const = default;
    };

    // No empty run and no two neighbours of one state.
    std::vector<Run> runs;

    // More runs than a stored map of any card can hold (one per block of 8 MB on 8 TB); a longer
    // text is refused before it is expanded.
    static constexpr std::size_t maxRuns = 1'000'000;

    bool operator==(const BlockMap&) const = default;

    // The stored text: runs separated by any number of spaces; empty runs dropped and equal
    // neighbours merged. None for a malformed run, more than maxRuns runs, or a block count
    // beyond 64 bits.
    static std::optional<BlockMap> decode(std::string_view text);
};

}  // namespace marlox::CardCheck
