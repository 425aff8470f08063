#include "cardcheck/CardCheckPattern.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include <xxhash.h>

#include "text/EngineText.h"

namespace marlox::CardCheck {
namespace {

constexpr std::uint64_t splitMixIncrement = 0x9E3779B97F4A7C15ull;

constexpr std::uint64_t splitMixFinal(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Words are stored little-endian whatever the host.
std::uint64_t loadLE(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

void storeLE(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Walks the pattern of `bytes.size()` bytes word by word: `word(position, expected)` for every
// whole word from byte 2, `tail(position, expected)` for the final partial one.
template <class Word, class Tail>
void walkWords(std::size_t size, std::int64_t offset, std::uint64_t nonce, Word word, Tail tail) {
    if (size <= 2) return;
    std::uint64_t state = blockSeed(offset, nonce);
    std::size_t at = 2;
    for (; at + 8 <= size; at += 8) {
        state += splitMixIncrement;
        if (!word(at, splitMixFinal(state))) return;
    }
    if (at < size) tail(at, splitMixFinal(state + splitMixIncrement));
}

std::uint8_t byteOf(std::uint64_t word, std::size_t i) { return static_cast<std::uint8_t>(word >> (8 * i)); }

}  // namespace

std::string_view rawValue(Mode) { return "full"; }
std::optional<Mode> modeFromRawValue(std::string_view raw) {
    return raw == "full" ? std::optional<Mode>(Mode::full) : std::nullopt;
}
std::string title(Mode) { return appText("Full"); }
std::string writeCycleNote(Mode) {
    return appText("A full write uses up some of the card's flash write cycles. Sensible once on a new card, not as a "
                   "routine.");
}

std::string noQuickModeLine() {
    return appText("There is no quick mode: through the filesystem, a sample cannot reach the top of the card, which "
                   "is where a fake lies.");
}
std::string rawDeviceNonGoalLine() {
    return appText("Tests free space only. There is no raw-device mode, because that would destroy the footage "
                   "already on the card.");
}
std::string rawDeviceNonGoal() {
    return appText(
        "Card Check is filesystem level only. It writes scratch files into free space, so it tests free space and "
        "nothing else. On a counterfeit card even that can overwrite footage, so a card that holds footage is checked "
        "only after a verified backup of it. A raw device mode would test the whole card including the region already "
        "holding footage, and would destroy that footage on any card. The two are different products. This release "
        "ships the filesystem one, says so, and does not offer the other one behind a checkbox.");
}
std::string howItWorks() {
    return appText(
        "A counterfeit card reports a size it does not have, and anything written past the real end wraps over "
        "earlier data or vanishes. Card Check writes a different pattern to every position of the free space and "
        "reads all of it back, so a card that stores two positions in the same place gives itself away. Every few "
        "gigabytes it re-reads the start of everything written so far, so a lying card stops the test as soon as it "
        "overwrites something. It can prove a card is lying. It cannot prove one honest, so every verdict here reads "
        "most likely.");
}

std::uint64_t blockSeed(std::int64_t offset, std::uint64_t nonce) {
    std::uint8_t input[16];
    storeLE(input, static_cast<std::uint64_t>(offset));
    storeLE(input + 8, nonce);
    const std::uint64_t digest = XXH64(input, sizeof input, blockSeedHashSeed);
    return digest == 0 ? zeroSeedReplacement : digest;
}

std::uint64_t splitMix64(std::uint64_t seed, std::uint64_t k) { return splitMixFinal(seed + k * splitMixIncrement); }

void fillPattern(std::span<std::uint8_t> into, std::int64_t offset, std::uint64_t nonce) {
    if (!into.empty()) into[0] = tagByteA;
    if (into.size() > 1) into[1] = tagByteB;
    std::uint8_t* p = into.data();
    walkWords(
        into.size(), offset, nonce,
        [p](std::size_t at, std::uint64_t w) {
            storeLE(p + at, w);
            return true;
        },
        [&](std::size_t at, std::uint64_t w) {
            for (std::size_t i = 0; at + i < into.size(); ++i) p[at + i] = byteOf(w, i);
        });
}

std::vector<std::uint8_t> pattern(std::int64_t offset, std::uint64_t nonce, std::size_t byteCount) {
    std::vector<std::uint8_t> bytes(byteCount);
    fillPattern(bytes, offset, nonce);
    return bytes;
}

std::uint64_t firstDerivedWord(std::int64_t offset, std::uint64_t nonce) {
    return splitMix64(blockSeed(offset, nonce), 1);
}

std::optional<std::size_t> firstMismatch(std::span<const std::uint8_t> bytes, std::int64_t offset,
                                         std::uint64_t nonce) {
    if (bytes.empty()) return std::nullopt;
    if (bytes[0] != tagByteA) return 0;
    if (bytes.size() > 1 && bytes[1] != tagByteB) return 1;
    std::optional<std::size_t> found;
    const std::uint8_t* p = bytes.data();
    walkWords(
        bytes.size(), offset, nonce,
        [&](std::size_t at, std::uint64_t w) {
            const std::uint64_t diff = loadLE(p + at) ^ w;
            if (diff == 0) return true;
            found = at + static_cast<std::size_t>(std::countr_zero(diff) / 8);
            return false;
        },
        [&](std::size_t at, std::uint64_t w) {
            for (std::size_t i = 0; at + i < bytes.size(); ++i)
                if (p[at + i] != byteOf(w, i)) {
                    found = at + i;
                    return;
                }
        });
    return found;
}

bool matches(std::span<const std::uint8_t> bytes, std::int64_t offset, std::uint64_t nonce) {
    return !firstMismatch(bytes, offset, nonce);
}

std::int64_t differingBits(std::span<const std::uint8_t> bytes, std::int64_t offset, std::uint64_t nonce) {
    std::int64_t bits = 0;
    if (!bytes.empty()) bits += std::popcount(static_cast<unsigned>(bytes[0] ^ tagByteA));
    if (bytes.size() > 1) bits += std::popcount(static_cast<unsigned>(bytes[1] ^ tagByteB));
    const std::uint8_t* p = bytes.data();
    walkWords(
        bytes.size(), offset, nonce,
        [&](std::size_t at, std::uint64_t w) {
            bits += std::popcount(loadLE(p + at) ^ w);
            return true;
        },
        [&](std::size_t at, std::uint64_t w) {
            for (std::size_t i = 0; at + i < bytes.size(); ++i)
                bits += std::popcount(static_cast<unsigned>(p[at + i] ^ byteOf(w, i)));
        });
    return bits;
}

std::optional<std::uint8_t> blankByte(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || (bytes[0] != 0x00 && bytes[0] != 0xFF)) return std::nullopt;
    const std::uint8_t b = bytes[0];
    for (const std::uint8_t x : bytes)
        if (x != b) return std::nullopt;
    return b;
}

std::optional<std::int64_t> attributeOffset(std::span<const std::uint8_t> bytes, std::uint64_t nonce,
                                            const std::vector<std::int64_t>& candidates,
                                            std::optional<std::int64_t> excluding) {
    if (bytes.size() < 18 || bytes[0] != tagByteA || bytes[1] != tagByteB) return std::nullopt;
    const auto head = bytes.first(18);
    for (const std::int64_t c : candidates) {
        if (excluding && c == *excluding) continue;
        if (!firstMismatch(head, c, nonce)) return c;
    }
    return std::nullopt;
}

std::uint64_t freshNonce() {
    for (;;) {
        std::uint64_t value = 0;
        const ssize_t got = ::getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value) && value != 0) return value;
        // EINTR before the pool is ready, or a draw of 0: draw again.
    }
}

Reading classify(std::span<const std::uint8_t> block, std::int64_t offset, std::uint64_t nonce,
                 const Attribute& attribute) {
    const auto m = firstMismatch(block, offset, nonce);
    if (!m) return Reading{};
    const int first = static_cast<int>(*m);
    if (const auto b = blankByte(block)) return Reading{BlockState::blank, std::nullopt, first, 0, *b};
    const std::size_t length = block.size();
    if (*m >= 10) {
        const std::int64_t d = differingBits(block, offset, nonce);
        return Reading{d > static_cast<std::int64_t>(length) ? BlockState::foreign : BlockState::bitErrors,
                       std::nullopt, first, static_cast<int>(d), std::nullopt};
    }
    if (length < 10) return Reading{BlockState::foreign, std::nullopt, first, 0, std::nullopt};
    for (std::size_t k = 0; k * sectorBytes + 10 <= length; ++k) {
        const std::uint8_t* sector = block.data() + k * sectorBytes;
        if (sector[0] != tagByteA || sector[1] != tagByteB) continue;
        const auto f = attribute ? attribute(loadLE(sector + 2)) : std::nullopt;
        if (!f) continue;
        const std::int64_t c = *f - static_cast<std::int64_t>(k * sectorBytes);
        if (c != offset) return Reading{BlockState::overwritten, c, first, 0, std::nullopt};
    }
    return Reading{BlockState::foreign, std::nullopt, first, 0, std::nullopt};
}

}  // namespace marlox::CardCheck
