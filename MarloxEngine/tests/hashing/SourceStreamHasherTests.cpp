#include "hashing/SourceStreamHasher.h"

#include <gtest/gtest.h>

namespace {

using marlox::HashAlgorithm;
using marlox::HasherPtr;
using marlox::SourceStreamHasher;

// Counts how often its digest is asked for.
class CountingHasher final : public marlox::StreamingHasher {
public:
    using StreamingHasher::update;
    void update(std::span<const std::byte> bytes) override { inner_.update(bytes); }
    std::string finalizeHex() override {
        ++finalized;
        return inner_.finalizeHex();
    }
    int finalized = 0;

private:
    marlox::XXH3_128 inner_;
};

std::string xxh128Of(std::string_view bytes) { return marlox::XXH3_128::hashHex(bytes); }

std::string md5Of(std::string_view bytes) {
    marlox::MD5Hasher hasher;
    hasher.update(bytes);
    return hasher.finalizeHex();
}

TEST(SourceStreamHasher, FeedsThePrimaryAndTheCompanionTheSameBytes) {
    for (bool withCompanion : {false, true}) {
        SCOPED_TRACE(withCompanion);
        auto primary = std::make_shared<CountingHasher>();
        auto companion = withCompanion ? std::make_shared<marlox::MD5Hasher>() : nullptr;
        SourceStreamHasher hasher(HashAlgorithm::xxh128, primary, companion);
        EXPECT_EQ(hasher.algo(), HashAlgorithm::xxh128);
        hasher.update(std::string_view("A001"));
        hasher.update(nullptr, 0);
        hasher.update(std::string_view("C001.mov"));

        EXPECT_EQ(hasher.primaryDigest(), xxh128Of("A001C001.mov"));
        EXPECT_EQ(hasher.finalizeHex(), xxh128Of("A001C001.mov"));
        EXPECT_EQ(primary->finalized, 1);
        if (companion) {
            EXPECT_EQ(companion->finalizeHex(), md5Of("A001C001.mov"));
        }
    }
}

TEST(SourceStreamHasher, TheFirstDigestStaysAfterLaterBytes) {
    auto primary = std::make_shared<CountingHasher>();
    auto companion = std::make_shared<marlox::MD5Hasher>();
    SourceStreamHasher hasher(HashAlgorithm::xxh128, primary, companion);
    hasher.update(std::string_view("first"));
    const std::string digest = hasher.finalizeHex();
    hasher.update(std::string_view(" and more"));
    EXPECT_EQ(hasher.finalizeHex(), digest);
    EXPECT_EQ(primary->finalized, 1);
    // Both hashers still saw the later bytes.
    EXPECT_EQ(primary->finalizeHex(), xxh128Of("first and more"));
    EXPECT_EQ(companion->finalizeHex(), md5Of("first and more"));
}

TEST(SourceStreamHasher, EmptyStreamIsThePrimaryDigestOfNothing) {
    SourceStreamHasher hasher(HashAlgorithm::md5, std::make_shared<marlox::MD5Hasher>());
    EXPECT_EQ(hasher.primaryDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
