#pragma once
// The pure core of Card Check: its constants and fixed texts, the block pattern derived from a
// block's position and the run's nonce, comparisons against it, and the classification of one
// block read back. No input or output of its own, apart from the nonce drawn from the kernel's
// random source. Pure functions; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cardcheck/BlockMap.h"

namespace marlox::CardCheck {

// Fixed constants of the system; writing and checking within a run use the same values.
inline constexpr std::uint8_t tagByteA = 0xC4;
inline constexpr std::uint8_t tagByteB = 0x3B;
// Seed 0, so a block seed can be checked against any XXH64 tool.
inline constexpr std::uint64_t blockSeedHashSeed = 0;
inline constexpr std::uint64_t zeroSeedReplacement = 0x9E3779B97F4A7C15ull;

inline constexpr int ioAlignment = 16'384;
inline constexpr int defaultBlockSize = 8'011'776;  // 489 × 16,384; not a power of two
inline constexpr int minimumBlockSize = 32;
inline constexpr int defaultBlocksPerFile = 125;
inline constexpr std::int64_t fat32MaxFileBytes = 4'294'967'295;
inline constexpr std::int64_t checkBackMinimumBytes = 4'000'000'000;
inline constexpr int checkBackProbeBytes = 1'048'576;
inline constexpr int mapColumns = 32;
inline constexpr int mapRows = 18;
inline constexpr int mapCells = mapColumns * mapRows;
inline constexpr int sectorBytes = 512;

// The only test mode.
enum class Mode { full };
std::string_view rawValue(Mode mode);
std::optional<Mode> modeFromRawValue(std::string_view raw);
std::string title(Mode mode);
std::string writeCycleNote(Mode mode);

// Fixed explanatory texts in the application's language.
std::string noQuickModeLine();
std::string rawDeviceNonGoalLine();
std::string rawDeviceNonGoal();
std::string howItWorks();

// The classification of one block read back.
struct Reading {
    BlockState state = BlockState::ok;
    std::optional<std::int64_t> foundOffset;  // overwritten: whose data the block now starts with
    std::optional<int> firstDifferingByte;
    int differingBits = 0;  // bitErrors, and foreign decided by the bit count
    std::optional<std::uint8_t> blankByte;
    bool operator==(const Reading&) const = default;
};

// XXH64 of the offset and nonce (16 bytes, little-endian); never 0.
std::uint64_t blockSeed(std::int64_t offset, std::uint64_t nonce);
// The published SplitMix64 output after `seed` stepped `k` times (k ≥ 1).
std::uint64_t splitMix64(std::uint64_t seed, std::uint64_t k);
void fillPattern(std::span<std::uint8_t> into, std::int64_t offset, std::uint64_t nonce);
std::vector<std::uint8_t> pattern(std::int64_t offset, std::uint64_t nonce, std::size_t byteCount);
std::uint64_t firstDerivedWord(std::int64_t offset, std::uint64_t nonce);
std::optional<std::size_t> firstMismatch(std::span<const std::uint8_t> bytes, std::int64_t offset, std::uint64_t nonce);
bool matches(std::span<const std::uint8_t> bytes, std::int64_t offset, std::uint64_t nonce);
std::int64_t differingBits(std::span<const std::uint8_t> bytes, std::int64_t offset, std::uint64_t nonce);
std::optional<std::uint8_t> blankByte(std::span<const std::uint8_t> bytes);
// The first candidate (other than `excluding`) whose first 18 pattern bytes equal the head of
// `bytes`; none for fewer than 18 bytes or an untagged head.
std::optional<std::int64_t> attributeOffset(std::span<const std::uint8_t> bytes, std::uint64_t nonce,
                                            const std::vector<std::int64_t>& candidates,
                                            std::optional<std::int64_t> excluding = std::nullopt);
// A nonce from getrandom, uniform over 1 … 2^64 − 1.
std::uint64_t freshNonce();

// Which block of the run was written with a given first derived word.
using Attribute = std::function<std::optional<std::int64_t>(std::uint64_t word)>;
Reading classify(std::span<const std::uint8_t> block, std::int64_t offset, std::uint64_t nonce,
                 const Attribute& attribute);

}  // namespace marlox::CardCheck
