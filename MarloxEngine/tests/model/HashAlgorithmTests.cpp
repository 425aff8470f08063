#include "model/HashAlgorithm.h"

#include <string>

#include <gtest/gtest.h>

using marlox::ChecksumKind;
using marlox::HashAlgorithm;
using nlohmann::json;

namespace {

const std::string kBase58 = std::string(ChecksumKind::c4Alphabet);

// "c4" and 88 characters taken round the alphabet.
std::string c4Digest() {
    std::string d = "c4";
    for (std::size_t i = 0; i < 88; ++i) d.push_back(kBase58[(i * 7) % kBase58.size()]);
    return d;
}

}  // namespace

TEST(HashAlgorithm, FactsPerAlgorithm) {
    struct Row {
        HashAlgorithm algorithm;
        const char *raw, *display, *document, *extension;
        std::optional<std::string_view> tag, offshoot;
    };
    const Row rows[] = {
        {HashAlgorithm::xxh128, "xxh128", "xxHash128", "xxHash128", "xxh3", std::nullopt, std::nullopt},
        {HashAlgorithm::xxh64, "xxh64", "xxHash64", "xxHash64 (xxhash64be)", "xxh", "xxhash64be", "XXH64BE"},
        {HashAlgorithm::md5, "md5", "MD5", "MD5 (md5)", "md5", "md5", std::nullopt},
        {HashAlgorithm::sha1, "sha1", "SHA-1", "SHA-1", "sha1", std::nullopt, std::nullopt},
    };
    ASSERT_EQ(HashAlgorithm::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(HashAlgorithm::allCases()[i], r.algorithm);
        EXPECT_EQ(r.algorithm.rawValue(), r.raw);
        EXPECT_EQ(r.algorithm.displayName(), r.display);
        EXPECT_EQ(r.algorithm.documentName(), r.document);
        EXPECT_EQ(r.algorithm.checksumExtension(), r.extension);
        EXPECT_EQ(r.algorithm.mhlTag(), r.tag);
        EXPECT_EQ(r.algorithm.offshootName(), r.offshoot);
        // Only an algorithm classic MHL can name gets a classic MHL file.
        EXPECT_EQ(r.algorithm.supportsClassicMHL(), r.tag.has_value()) << r.raw;
        EXPECT_EQ(HashAlgorithm::fromRawValue(r.raw), r.algorithm);
        EXPECT_EQ(HashAlgorithm::fromJson(r.algorithm.toJson()), r.algorithm);
    }
}

TEST(ChecksumKind, FactsPerKind) {
    struct Row {
        ChecksumKind kind;
        const char *raw, *display, *extension;
        int length;
        std::optional<HashAlgorithm> algorithm;
    };
    const Row rows[] = {
        {ChecksumKind::xxh128, "xxh128", "xxHash128", "xxh3", 32, HashAlgorithm::xxh128},
        {ChecksumKind::xxh64, "xxh64", "xxHash64", "xxh", 16, HashAlgorithm::xxh64},
        {ChecksumKind::md5, "md5", "MD5", "md5", 32, HashAlgorithm::md5},
        {ChecksumKind::sha1, "sha1", "SHA-1", "sha1", 40, HashAlgorithm::sha1},
        {ChecksumKind::c4, "c4", "C4", "c4", 90, std::nullopt},
    };
    ASSERT_EQ(ChecksumKind::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(ChecksumKind::allCases()[i], r.kind);
        EXPECT_EQ(r.kind.rawValue(), r.raw);
        EXPECT_EQ(r.kind.displayName(), r.display);
        EXPECT_EQ(r.kind.checksumExtension(), r.extension);
        EXPECT_EQ(r.kind.digestLength(), r.length);
        EXPECT_EQ(r.kind.hashAlgorithm(), r.algorithm);
        EXPECT_EQ(ChecksumKind::fromJson(r.kind.toJson()), r.kind);
        if (r.algorithm) {
            EXPECT_EQ(ChecksumKind(*r.algorithm), r.kind);
        }
    }
    EXPECT_EQ(ChecksumKind::legacyCompanionChoices(),
              (std::array<ChecksumKind, 3>{ChecksumKind::md5, ChecksumKind::sha1, ChecksumKind::c4}));
    EXPECT_EQ(ChecksumKind::c4Alphabet.size(), 58u);
}

TEST(HashAlgorithm, StoredNamesAreExact) {
    for (const char* bad : {"XXH64", "xxh64 ", "Md5", "sha-1", "", "c4"}) EXPECT_FALSE(HashAlgorithm::fromRawValue(bad)) << bad;
    for (const char* bad : {"C4", "xxh3", " md5"}) EXPECT_FALSE(ChecksumKind::fromRawValue(bad)) << bad;
    EXPECT_EQ(ChecksumKind::fromRawValue("c4"), ChecksumKind::c4);
    // The JSON form is the bare stored name; anything else fails.
    EXPECT_EQ(HashAlgorithm(HashAlgorithm::xxh64).toJson(), json("xxh64"));
    for (const json& bad : {json("MD5"), json(2), json::object(), json(nullptr)}) {
        EXPECT_FALSE(HashAlgorithm::fromJson(bad)) << bad;
        EXPECT_FALSE(ChecksumKind::fromJson(bad)) << bad;
    }
}

TEST(ChecksumKind, HexDigestsByLengthInEitherCase) {
    const std::string hex32 = "0123456789abcdef0123456789ABCDEF";
    const ChecksumKind xxh128 = ChecksumKind::xxh128, xxh64 = ChecksumKind::xxh64, md5 = ChecksumKind::md5,
                       sha1 = ChecksumKind::sha1;
    EXPECT_TRUE(xxh128.isWellFormedDigest(hex32));
    EXPECT_TRUE(md5.isWellFormedDigest(hex32));
    EXPECT_FALSE(xxh64.isWellFormedDigest(hex32));
    EXPECT_FALSE(sha1.isWellFormedDigest(hex32));
    std::string upper = hex32;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(md5.isWellFormedDigest(upper));

    EXPECT_TRUE(xxh64.isWellFormedDigest("ffffffffffffffff"));
    EXPECT_FALSE(xxh64.isWellFormedDigest("fffffffffffffff"));
    std::string sha = std::string(40, 'a');
    EXPECT_TRUE(sha1.isWellFormedDigest(sha));
    sha[17] = 'g';
    EXPECT_FALSE(sha1.isWellFormedDigest(sha));
    for (ChecksumKind k : ChecksumKind::allCases()) EXPECT_FALSE(k.isWellFormedDigest("")) << k.rawValue();

    // Sixteen characters of which one is two bytes long: not hexadecimal, whatever the count.
    EXPECT_FALSE(xxh64.isWellFormedDigest("ffffffffffffff\u00e9"));
    EXPECT_FALSE(xxh64.isWellFormedDigest("fffffffffffffff\u00e9"));
}

TEST(ChecksumKind, C4Digests) {
    const ChecksumKind c4 = ChecksumKind::c4;
    const std::string good = c4Digest();
    ASSERT_EQ(good.size(), 90u);
    EXPECT_TRUE(c4.isWellFormedDigest(good));
    EXPECT_FALSE(ChecksumKind(ChecksumKind::sha1).isWellFormedDigest(good));

    std::string capital = good;
    capital[0] = 'C';
    EXPECT_FALSE(c4.isWellFormedDigest(capital));
    for (char excluded : {'0', 'O', 'I', 'l'}) {
        std::string bad = good;
        bad[50] = excluded;
        EXPECT_FALSE(c4.isWellFormedDigest(bad)) << excluded;
    }
    EXPECT_FALSE(c4.isWellFormedDigest(good.substr(0, 89)));
    EXPECT_FALSE(c4.isWellFormedDigest(good + "1"));
    // Hexadecimal of the right length is no C4 identifier.
    EXPECT_FALSE(c4.isWellFormedDigest(std::string(90, 'a')));
}
