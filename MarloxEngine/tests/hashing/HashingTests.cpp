#include "hashing/Hashing.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <fmt/format.h>

#include "RunTool.h"
#include "TempDir.h"
#include "hashing/SourceStreamHasher.h"
#include "model/HashAlgorithm.h"

using namespace marlox;

namespace {

std::vector<std::pair<std::string, std::function<HasherPtr()>>> allHashers() {
    return {
        {"xxh128", [] { return std::make_shared<XXH3_128>(); }}, {"xxh64", [] { return std::make_shared<XXH64>(); }},
        {"md5", [] { return std::make_shared<MD5Hasher>(); }},   {"sha1", [] { return std::make_shared<SHA1Hasher>(); }},
        {"sha256", [] { return std::make_shared<SHA256Hasher>(); }}, {"c4", [] { return std::make_shared<C4Hasher>(); }},
    };
}

std::string hashOf(StreamingHasher& h, std::string_view bytes) {
    h.update(bytes);
    return h.finalizeHex();
}

}  // namespace

TEST(Hashing, KnownAnswers) {
    struct Case { std::function<HasherPtr()> make; std::string input; std::string digest; };
    const Case cases[] = {
        // RFC 1321 appendix A.5.
        {[] { return std::make_shared<MD5Hasher>(); }, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {[] { return std::make_shared<MD5Hasher>(); }, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {[] { return std::make_shared<MD5Hasher>(); }, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        // FIPS 180-4 examples.
        {[] { return std::make_shared<SHA1Hasher>(); }, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {[] { return std::make_shared<SHA1Hasher>(); }, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {[] { return std::make_shared<SHA256Hasher>(); }, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // xxHash of nothing with seed 0.
        {[] { return std::make_shared<XXH64>(); }, "", "ef46db3751d8e999"},
        {[] { return std::make_shared<XXH3_128>(); }, "", "99aa06d3014798d86001c324468d497f"},
    };
    for (const auto& c : cases) {
        auto h = c.make();
        EXPECT_EQ(hashOf(*h, c.input), c.digest) << c.input;
    }
}

TEST(Hashing, C4IdOfNothing) {
    C4Hasher h;
    const std::string id = h.finalizeHex();
    EXPECT_EQ(id, "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT");
    // Leading zero bytes show as leading "1" digits; the width stays 90.
    std::array<unsigned char, 64> zeros{};
    EXPECT_EQ(Hashing::c4ID(zeros), "c4" + std::string(88, '1'));
    std::array<unsigned char, 64> ones;
    ones.fill(0xFF);
    EXPECT_EQ(Hashing::c4ID(ones).size(), 90u);
}

TEST(Hashing, SplitFeedsAndMidStreamDigestsChangeNothing) {
    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (const auto& [name, make] : allHashers()) {
        auto whole = make();
        const std::string expected = hashOf(*whole, data);
        for (size_t piece : {1, 31, 32, 33, 63, 64, 65, 255, 256, 257}) {
            auto h = make();
            for (size_t at = 0; at < data.size(); at += piece) {
                h->update(std::string_view(data).substr(at, piece));
                if (at == piece * 3) (void)h->finalizeHex();  // a look in the middle changes nothing
                h->update(nullptr, 0);
            }
            EXPECT_EQ(h->finalizeHex(), expected) << name << " in pieces of " << piece;
            EXPECT_EQ(h->finalizeHex(), expected) << name << " asked twice";
        }
    }
}

TEST(Hashing, CompositeAndCombine) {
    EXPECT_EQ(Hashing::combine(nullptr, nullptr), nullptr);
    auto a = std::make_shared<MD5Hasher>();
    EXPECT_EQ(Hashing::combine(a, nullptr), a);
    EXPECT_EQ(Hashing::combine(nullptr, a), a);
    auto b = std::make_shared<SHA1Hasher>();
    auto both = Hashing::combine(a, b);
    both->update(std::string_view("abc"));
    EXPECT_EQ(both->finalizeHex(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(b->finalizeHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    CompositeHasher empty({});
    empty.update(std::string_view("x"));
    EXPECT_EQ(empty.finalizeHex(), "");
}

namespace {

// xxHash's sanity-check input: byteGen starts at 2654435761; each byte is its top 8 bits,
// then byteGen *= 11400714785074694797 (mod 2^64).
std::string sanityBuffer(std::size_t length) {
    std::string out(length, '\0');
    std::uint64_t byteGen = 2654435761u;
    for (auto& c : out) {
        c = static_cast<char>(byteGen >> 56);
        byteGen *= 11400714785074694797ull;
    }
    return out;
}

// xxHash's published sanity values with seed 0 over that buffer; they cover every digest
// formula: up to 16 bytes, 17-128, 129-240, and long inputs of one, two and three blocks.
struct SanityCase {
    std::size_t length;
    std::string digest;  // canonical text: XXH128 high half first
};
const SanityCase kXXH64Sanity[] = {
    {0, "ef46db3751d8e999"},  {1, "e934a84adb052768"},   {4, "9136a0dca57457ee"},
    {14, "8282dcc4994e35c8"}, {222, "b641ae8cb691c174"},
};
const SanityCase kXXH128Sanity[] = {
    {0, "99aa06d3014798d86001c324468d497f"},    {1, "a6cd5e9392000f6ac44bdff4074eecdb"},
    {6, "082afe0b8162d12a3e7039bdda43cfc6"},    {12, "6e3efd8fc7802b18061a192713f69ad9"},
    {24, "0ce966e4678d37611e7044d28b1b901d"},   {48, "a002ac4e5478227ef942219aed80f67b"},
    {81, "4952f58181ab00425e8bafb9f95fb803"},   {222, "337e09641b948717f1aebd597cec6b3a"},
    {403, "1b6de21e332dd73dcdeb804d65c6dea4"},  {512, "18d2d110dcc9bca1617e49599013cb6b"},
    {2048, "f736557fd47073a5dd59e2c3a5f038e0"}, {2240, "ccb134fbfa7ce49d6e73a90539cf2948"},
    {2367, "e89c0f6ff369b427cb37aeb9e5d361ed"},
};

// Feeds `bytes` in pieces of `piece` bytes (all at once when 0).
std::string streamed(StreamingHasher& h, std::string_view bytes, std::size_t piece) {
    if (piece == 0) piece = std::max<std::size_t>(bytes.size(), 1);
    for (std::size_t at = 0; at < bytes.size(); at += piece) h.update(bytes.substr(at, piece));
    return h.finalizeHex();
}

}  // namespace

// Only XXH3-128 outruns reads from the page cache by far; a hasher made of several does when
// every member does, since the slowest one sets its pace.
TEST(Hashing, WhichHashersOutrunCachedReads) {
    const std::pair<ChecksumKind, bool> kinds[] = {{ChecksumKind::xxh128, true}, {ChecksumKind::xxh64, false},
                                                   {ChecksumKind::md5, false},   {ChecksumKind::sha1, false},
                                                   {ChecksumKind::c4, false}};
    for (const auto& [kind, fast] : kinds)
        EXPECT_EQ(Hashing::makeHasher(kind)->outrunsCachedReads(), fast) << kind.rawValue();
    EXPECT_FALSE(SHA256Hasher().outrunsCachedReads());

    const auto xxh = [] { return Hashing::makeHasher(ChecksumKind::xxh128); };
    const auto md5 = [] { return Hashing::makeHasher(ChecksumKind::md5); };
    EXPECT_TRUE(Hashing::combine(xxh(), xxh())->outrunsCachedReads());
    EXPECT_FALSE(Hashing::combine(xxh(), Hashing::makeHasher(ChecksumKind::xxh64))->outrunsCachedReads());
    EXPECT_FALSE(Hashing::combine(xxh(), md5())->outrunsCachedReads());
    EXPECT_TRUE(SourceStreamHasher(HashAlgorithm::xxh128, xxh()).outrunsCachedReads());
    EXPECT_TRUE(SourceStreamHasher(HashAlgorithm::xxh128, xxh(), xxh()).outrunsCachedReads());
    EXPECT_FALSE(SourceStreamHasher(HashAlgorithm::xxh128, xxh(), md5()).outrunsCachedReads());
    EXPECT_FALSE(SourceStreamHasher(HashAlgorithm::md5, md5()).outrunsCachedReads());
}

TEST(Hashing, PublishedXxHashSanityValues) {
    for (const auto& c : kXXH64Sanity) {
        const std::string input = sanityBuffer(c.length);
        EXPECT_EQ(fmt::format("{:016x}", XXH64::hash(input)), c.digest) << "one-shot XXH64 of " << c.length;
        for (std::size_t piece : {0, 1, 7, 32, 33}) {
            XXH64 h;
            EXPECT_EQ(streamed(h, input, piece), c.digest) << "XXH64 of " << c.length << " in pieces of " << piece;
        }
    }
    for (const auto& c : kXXH128Sanity) {
        const std::string input = sanityBuffer(c.length);
        EXPECT_EQ(XXH3_128::hashHex(input), c.digest) << "one-shot XXH128 of " << c.length;
        for (std::size_t piece : {0, 1, 15, 64, 255, 256, 257}) {
            XXH3_128 h;
            EXPECT_EQ(streamed(h, input, piece), c.digest) << "XXH128 of " << c.length << " in pieces of " << piece;
        }
        XXH3_128 h;
        h.update(input);
        const auto d = h.digest128();
        EXPECT_EQ(fmt::format("{:016x}{:016x}", d.high, d.low), c.digest) << "halves of " << c.length;
    }
}

TEST(Hashing, OneShotDigestsOfByteSpans) {
    const std::string input = sanityBuffer(222);
    const auto bytes = std::as_bytes(std::span(input.data(), input.size()));
    EXPECT_EQ(XXH64::hash(bytes), 0xb641ae8cb691c174ull);
    EXPECT_NE(XXH64::hash(bytes, 2654435761u), XXH64::hash(bytes));
    EXPECT_EQ(XXH3_128::hashHex(bytes), "337e09641b948717f1aebd597cec6b3a");
    EXPECT_EQ(XXH3_128::hashHex(std::span<const std::byte>()), "99aa06d3014798d86001c324468d497f");
}

TEST(Hashing, MakeHasherGivesTheHasherOfEachName) {
    // The empty-input digest tells the algorithms apart.
    const std::pair<ChecksumKind, std::string> expected[] = {
        {ChecksumKind::xxh128, "99aa06d3014798d86001c324468d497f"},
        {ChecksumKind::xxh64, "ef46db3751d8e999"},
        {ChecksumKind::md5, "d41d8cd98f00b204e9800998ecf8427e"},
        {ChecksumKind::sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {ChecksumKind::c4, "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT"},
    };
    for (const auto& [kind, digest] : expected) {
        auto fromKind = Hashing::makeHasher(kind);
        ASSERT_NE(fromKind, nullptr);
        EXPECT_EQ(fromKind->finalizeHex(), digest) << kind.rawValue();
        if (const auto algorithm = kind.hashAlgorithm()) {
            auto fromAlgorithm = Hashing::makeHasher(*algorithm);
            EXPECT_EQ(fromAlgorithm->finalizeHex(), digest) << algorithm->rawValue();
            EXPECT_NE(fromAlgorithm, Hashing::makeHasher(*algorithm)) << "each call makes a fresh hasher";
        }
    }
    EXPECT_NE(dynamic_cast<XXH3_128*>(Hashing::makeHasher(HashAlgorithm::xxh128).get()), nullptr);
    EXPECT_NE(dynamic_cast<XXH64*>(Hashing::makeHasher(HashAlgorithm::xxh64).get()), nullptr);
    EXPECT_NE(dynamic_cast<C4Hasher*>(Hashing::makeHasher(ChecksumKind::c4).get()), nullptr);
}

// Every algorithm against its command-line tool over files at each XXH3 boundary and beyond.
struct ToolCase {
    const char* name;
    std::vector<std::string> argv;
    std::function<HasherPtr()> make;
};

void PrintTo(const ToolCase& tool, std::ostream* out) { *out << tool.name; }

class HashingAgainstTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(HashingAgainstTool, AgreesOverSanityFiles) {
    const ToolCase& tool = GetParam();
    if (!marlox::test::toolExists(tool.argv[0])) GTEST_SKIP() << tool.argv[0] << " is not installed";
    marlox::test::TempDir dir;
    for (std::size_t length : {0, 1, 16, 17, 128, 129, 240, 241, 403, 1024, 2367, 4096 + 64 + 1, 100'000}) {
        const std::string input = sanityBuffer(length);
        const auto file = dir.write(fmt::format("sanity-{}", length), input);
        auto argv = tool.argv;
        argv.push_back(file.string());
        const auto expected = marlox::test::toolDigest(argv);
        ASSERT_TRUE(expected) << tool.argv[0] << " failed on " << file;
        auto whole = tool.make();
        EXPECT_EQ(streamed(*whole, input, 0), *expected) << length << " bytes";
        auto pieces = tool.make();
        EXPECT_EQ(streamed(*pieces, input, 17), *expected) << length << " bytes in pieces";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, HashingAgainstTool,
    ::testing::Values(ToolCase{"xxh64", {"xxhsum", "-H1"}, [] { return std::make_shared<XXH64>(); }},
                      ToolCase{"xxh128", {"xxhsum", "-H2"}, [] { return std::make_shared<XXH3_128>(); }},
                      ToolCase{"md5", {"md5sum"}, [] { return std::make_shared<MD5Hasher>(); }},
                      ToolCase{"sha1", {"sha1sum"}, [] { return std::make_shared<SHA1Hasher>(); }},
                      ToolCase{"sha256", {"sha256sum"}, [] { return std::make_shared<SHA256Hasher>(); }}),
    [](const auto& info) { return std::string(info.param.name); });
