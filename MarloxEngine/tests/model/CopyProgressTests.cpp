#include "model/CopyProgress.h"

#include <gtest/gtest.h>

using marlox::ChecksumEntry;
using marlox::CopyProgress;
using marlox::DeliveredName;
using marlox::ExcludedEntry;
using marlox::TransferPhase;
using marlox::UnstableSource;
using nlohmann::json;

namespace {

CopyProgress report(TransferPhase phase, std::int64_t copied, std::int64_t total) {
    return CopyProgress("A001", "CLIP/A001C001.mov", phase, 1, 3, copied, total, 0, 0, 1e8, 12.5, 0);
}

}  // namespace

TEST(CopyProgress, StartsWithNoCurrentFileSizeOrProvenBytes) {
    const CopyProgress p = report(TransferPhase::copy, 10, 20);
    EXPECT_EQ(p.currentFileBytes, 0);
    EXPECT_EQ(p.provenBytes, 0);
    EXPECT_EQ(p.sourceName, "A001");
    EXPECT_EQ(p.currentFile, "CLIP/A001C001.mov");
    EXPECT_EQ(p.totalFiles, 3);
    EXPECT_EQ(p.speed, 1e8);
    EXPECT_EQ(p.eta, 12.5);
}

TEST(CopyProgress, Fraction) {
    struct Case {
        TransferPhase phase;
        std::int64_t copied, total;
        double fraction;
    };
    const Case cases[] = {
        {TransferPhase::copy, 0, 0, 0},      {TransferPhase::verify, 0, 0, 1},
        {TransferPhase::copy, 5, -1, 0},     {TransferPhase::verify, 5, -1, 1},
        {TransferPhase::copy, 150, 100, 1.5},  // not clamped here
        {TransferPhase::copy, 25, 100, 0.25},  {TransferPhase::verify, 25, 100, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(report(c.phase, c.copied, c.total).fraction(), c.fraction) << c.copied << "/" << c.total;
}

TEST(ChecksumEntry, JsonFormIsStrict) {
    const ChecksumEntry e{"A001/CLIP/A001C001.mov", "0123456789abcdef", 1'234'567'890'123, -86'400'000};
    const auto written = e.toJson();
    EXPECT_EQ(written.dump(),
              R"({"rel":"A001/CLIP/A001C001.mov","hash":"0123456789abcdef","size":1234567890123,"mtimeMs":-86400000})");
    EXPECT_EQ(ChecksumEntry::fromJson(json::parse(written.dump())), e);

    json extra = json::parse(written.dump());
    extra["note"] = "ignored";
    EXPECT_EQ(ChecksumEntry::fromJson(extra), e);
    json whole = json::parse(written.dump());
    whole["size"] = 1234567890123.0;
    EXPECT_EQ(ChecksumEntry::fromJson(whole), e);

    for (const char* key : {"rel", "hash", "size", "mtimeMs"}) {
        json missing = json::parse(written.dump());
        missing.erase(key);
        EXPECT_FALSE(ChecksumEntry::fromJson(missing)) << key;
    }
    json wrong = json::parse(written.dump());
    wrong["mtimeMs"] = "yesterday";
    EXPECT_FALSE(ChecksumEntry::fromJson(wrong));
    wrong["mtimeMs"] = 1.5;
    EXPECT_FALSE(ChecksumEntry::fromJson(wrong));
    EXPECT_FALSE(ChecksumEntry::fromJson(json::array()));
}

TEST(DeliveredAndExcludedEntries, JsonForms) {
    const DeliveredName d{"Day1/A001C001 2.mov", "CLIP/A001C001.mov"};
    EXPECT_EQ(d.toJson().dump(), R"({"rel":"Day1/A001C001 2.mov","sourceRel":"CLIP/A001C001.mov"})");
    EXPECT_EQ(DeliveredName::fromJson(json::parse(d.toJson().dump())), d);
    EXPECT_FALSE(DeliveredName::fromJson(json{{"rel", "x"}}));
    EXPECT_FALSE(DeliveredName::fromJson(json{{"rel", "x"}, {"sourceRel", 3}}));

    const ExcludedEntry x{".thumbs/001.jpg", 2048};
    EXPECT_EQ(x.toJson().dump(), R"({"rel":".thumbs/001.jpg","size":2048})");
    EXPECT_EQ(ExcludedEntry::fromJson(json::parse(x.toJson().dump())), x);
    EXPECT_FALSE(ExcludedEntry::fromJson(json{{"rel", "x"}}));
    EXPECT_FALSE(ExcludedEntry::fromJson(json{{"rel", "x"}, {"size", "2"}}));
}

TEST(PerFileEntries, EqualityIsTextEquality) {
    // Precomposed and decomposed accents are the same text.
    const std::string composed = "Caf\u00e9/clip.mov", decomposed = "Cafe\u0301/clip.mov";
    EXPECT_EQ((ChecksumEntry{composed, "ab", 1, 2}), (ChecksumEntry{decomposed, "ab", 1, 2}));
    EXPECT_NE((ChecksumEntry{composed, "ab", 1, 2}), (ChecksumEntry{composed, "ab", 1, 3}));
    EXPECT_NE((ChecksumEntry{composed, "ab", 1, 2}), (ChecksumEntry{composed, "AB", 1, 2}));
    EXPECT_EQ((DeliveredName{composed, "a"}), (DeliveredName{decomposed, "a"}));
    EXPECT_NE((DeliveredName{"a", "b"}), (DeliveredName{"a", "c"}));
    EXPECT_EQ((ExcludedEntry{composed, 4}), (ExcludedEntry{decomposed, 4}));
    EXPECT_NE((ExcludedEntry{composed, 4}), (ExcludedEntry{composed, 5}));
    EXPECT_EQ((UnstableSource{decomposed, "the card returned DIFFERENT bytes on a second read"}),
              (UnstableSource{composed, "the card returned DIFFERENT bytes on a second read"}));
    EXPECT_NE((UnstableSource{"a", "x"}), (UnstableSource{"a", "y"}));
}
