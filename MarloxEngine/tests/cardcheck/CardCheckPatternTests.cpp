#include "cardcheck/CardCheckPattern.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "RunTool.h"
#include "TempDir.h"

namespace marlox::CardCheck {
namespace {

constexpr std::uint64_t nonce = 0x0123456789ABCDEFull;

std::uint64_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

TEST(CardCheckPatternTests, SplitMix64MatchesThePublishedOutputs) {
    // The reference generator seeded with 0: its first three outputs.
    EXPECT_EQ(splitMix64(0, 1), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(splitMix64(0, 2), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(splitMix64(0, 3), 0x06C45D188009454Full);
}

TEST(CardCheckPatternTests, BlockSeedIsXxh64OfOffsetAndNonceAsXxhsumComputesIt) {
    const auto xxhsum = test::findTool("xxhsum");
    if (!xxhsum) GTEST_SKIP() << "xxhsum (package xxhash) is not installed";
    test::TempDir dir;
    for (const auto& [offset, n] : std::vector<std::pair<std::int64_t, std::uint64_t>>{
             {0, 1}, {8'011'776, nonce}, {-1, ~0ull}, {1'001'472'000'000, 42}}) {
        std::string input(16, '\0');
        for (int i = 0; i < 8; ++i) {
            input[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint64_t>(offset) >> (8 * i));
            input[static_cast<std::size_t>(8 + i)] = static_cast<char>(n >> (8 * i));
        }
        const auto file = dir.write("input.bin", input);
        const auto run = test::runTool({xxhsum->string(), "-H1", file.string()}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output.substr(0, 16), fmt::format("{:016x}", blockSeed(offset, n))) << offset;
    }
}

TEST(CardCheckPatternTests, PatternLayoutAtEveryLength) {
    const std::uint64_t seed = blockSeed(4096, nonce);
    EXPECT_TRUE(pattern(4096, nonce, 0).empty());
    EXPECT_EQ(pattern(4096, nonce, 1), std::vector<std::uint8_t>{tagByteA});
    EXPECT_EQ(pattern(4096, nonce, 2), (std::vector<std::uint8_t>{tagByteA, tagByteB}));
    const auto ten = pattern(4096, nonce, 10);
    EXPECT_EQ(word(ten, 2), splitMix64(seed, 1));
    EXPECT_EQ(word(ten, 2), firstDerivedWord(4096, nonce));
    const auto thirteen = pattern(4096, nonce, 13);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(thirteen[10 + i], static_cast<std::uint8_t>(splitMix64(seed, 2) >> (8 * i)));
    // A shorter pattern is a prefix of a longer one, so a probe compares a block's start only.
    const auto full = pattern(4096, nonce, 3 << 20);
    const auto head = pattern(4096, nonce, 1 << 20);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), full.begin()));
    EXPECT_NE(pattern(0, nonce, 64), pattern(0, nonce + 1, 64));
    EXPECT_NE(pattern(0, nonce, 64), pattern(32, nonce, 64));
}

TEST(CardCheckPatternTests, FirstMismatchAndBitCounts) {
    auto block = pattern(512, nonce, 1000);
    EXPECT_EQ(firstMismatch(block, 512, nonce), std::nullopt);
    EXPECT_EQ(firstMismatch(std::span<const std::uint8_t>(), 512, nonce), std::nullopt);
    const struct {
        std::vector<std::size_t> changed;
        std::size_t first;
    } cases[] = {{{5}, 5}, {{0, 700}, 0}, {{1}, 1}, {{9, 10}, 9}, {{17}, 17}, {{999}, 999}, {{996, 998}, 996}};
    for (const auto& c : cases) {
        auto copy = block;
        for (const std::size_t i : c.changed) copy[i] ^= 0x10;
        EXPECT_EQ(firstMismatch(copy, 512, nonce), c.first);
        EXPECT_EQ(differingBits(copy, 512, nonce), static_cast<std::int64_t>(c.changed.size()));
        EXPECT_FALSE(matches(std::vector<std::uint8_t>(copy), 512, nonce));
    }
}

TEST(CardCheckPatternTests, BlankBytes) {
    EXPECT_EQ(blankByte(std::vector<std::uint8_t>(64, 0x00)), 0x00);
    EXPECT_EQ(blankByte(std::vector<std::uint8_t>(64, 0xFF)), 0xFF);
    auto mixed = std::vector<std::uint8_t>(64, 0x00);
    mixed[40] = 0xFF;
    EXPECT_EQ(blankByte(mixed), std::nullopt);
    EXPECT_EQ(blankByte(std::vector<std::uint8_t>(64, 0x55)), std::nullopt);
    EXPECT_EQ(blankByte(std::vector<std::uint8_t>()), std::nullopt);
}

TEST(CardCheckPatternTests, ClassifiesReadBackBlocks) {
    constexpr std::int64_t size = 2048, own = 10 * size, other = 3 * size;
    const Attribute attribute = [](std::uint64_t w) -> std::optional<std::int64_t> {
        for (const std::int64_t o : {own, other, own + 512})
            if (firstDerivedWord(o, nonce) == w) return o;
        return std::nullopt;
    };
    const auto ownBlock = pattern(own, nonce, size);

    auto flipped = ownBlock;
    flipped[100] ^= 0x01;
    auto noisy = ownBlock;
    for (std::size_t i = 10; i < noisy.size(); ++i) noisy[i] = static_cast<std::uint8_t>(~noisy[i]);
    // Another block's data shifted by one sector: found at that block's offset less the sector.
    std::vector<std::uint8_t> shifted(size, 0x11);
    const auto otherBlock = pattern(other, nonce, size);
    std::copy(otherBlock.begin(), otherBlock.begin() + (size - 512), shifted.begin() + 512);
    // At sector 1, the start of the data written one sector further on: it points back at this
    // very block, so it proves no other position.
    std::vector<std::uint8_t> ownInSector(size, 0x11);
    const auto next = pattern(own + 512, nonce, size);
    std::copy(next.begin(), next.begin() + (size - 512), ownInSector.begin() + 512);
    std::vector<std::uint8_t> random(size);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i * 131 + 7);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Reading expected;
    } cases[] = {
        {"exact", ownBlock, {}},
        {"zeros", std::vector<std::uint8_t>(size, 0x00), {BlockState::blank, std::nullopt, 0, 0, 0x00}},
        {"ones", std::vector<std::uint8_t>(size, 0xFF), {BlockState::blank, std::nullopt, 0, 0, 0xFF}},
        {"one flipped bit", flipped, {BlockState::bitErrors, std::nullopt, 100, 1, std::nullopt}},
        {"intact head, noise", noisy,
         {BlockState::foreign, std::nullopt, 10, static_cast<int>(differingBits(noisy, own, nonce)), std::nullopt}},
        {"other block", otherBlock,
         {BlockState::overwritten, other, static_cast<int>(*firstMismatch(otherBlock, own, nonce)), 0, std::nullopt}},
        {"other block one sector in", shifted, {BlockState::overwritten, other - 512, 0, 0, std::nullopt}},
        {"pointing back at itself", ownInSector, {BlockState::foreign, std::nullopt, 0, 0, std::nullopt}},
        {"random", random, {BlockState::foreign, std::nullopt, 0, 0, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify(c.bytes, own, nonce, attribute), c.expected) << c.name;
    }
    // Too short to carry a head: foreign.
    EXPECT_EQ(classify(std::vector<std::uint8_t>{0x01, 0x02, 0x03}, own, nonce, attribute).state, BlockState::foreign);
}

TEST(CardCheckPatternTests, AttributesAHeadToTheFirstMatchingCandidate) {
    const auto block = pattern(64, nonce, 40);
    EXPECT_EQ(attributeOffset(block, nonce, {0, 32, 64, 96}), 64);
    EXPECT_EQ(attributeOffset(block, nonce, {0, 64}, 64), std::nullopt);
    EXPECT_EQ(attributeOffset(std::span(block).first(17), nonce, {64}), std::nullopt);
    auto untagged = block;
    untagged[0] ^= 1;
    EXPECT_EQ(attributeOffset(untagged, nonce, {64}), std::nullopt);
}

TEST(CardCheckPatternTests, FreshNoncesAreNeverZeroAndDiffer) {
    const std::uint64_t a = freshNonce(), b = freshNonce();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace marlox::CardCheck
