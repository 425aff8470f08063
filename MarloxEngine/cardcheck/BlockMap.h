#pragma once
// The state of every test block of a Card Check as runs of equal states, and its stored text
// form "2*1500 3*20 2*480" (state code, "*", block count). Plain values; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
// Ranks states sharing one display cell; higher is worse.
int severity(BlockState state);
// Overwritten, blank, bitErrors, foreign: the block proves data was lost.
bool isLost(BlockState state);
// Unreadable, writeFailed: nothing was proved about the block.
bool isUnchecked(BlockState state);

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

    // The states of the blocks in order, as runs.
    template <class States> static BlockMap of(const States& states) {
        BlockMap map;
        for (const BlockState s : states) {
            if (!map.runs.empty() && map.runs.back().state == s) ++map.runs.back().count;
            else map.runs.push_back({s, 1});
        }
        return map;
    }
    // `runs` without empty runs, equal neighbours merged.
    static BlockMap joining(const std::vector<Run>& runs);

    std::int64_t blockCount() const;
    std::vector<BlockState> states() const;
    std::int64_t count(BlockState state) const;
    bool hasLostData() const;
    bool hasUnchecked() const;
    // `n` display cells, each the worst state of the blocks it covers (the earlier on a tie);
    // works on the runs, never expanding the map.
    std::vector<BlockState> cells(std::int64_t n) const;
    static std::vector<BlockState> cells(const std::vector<BlockState>& states, std::int64_t n);
    // "2*1500 3*20 2*480"; the empty map is the empty text.
    std::string encode() const;

    // The stored text: runs separated by any number of spaces; empty runs dropped and equal
    // neighbours merged. None for a malformed run, more than maxRuns runs, or a block count
    // beyond 64 bits.
    static std::optional<BlockMap> decode(std::string_view text);
};

}  // namespace marlox::CardCheck
