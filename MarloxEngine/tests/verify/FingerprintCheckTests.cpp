#include "verify/FingerprintCheck.h"

#include <cctype>
#include <chrono>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "TempDir.h"
#include "io/Fingerprint.h"
#include "verify/VerifySentences.h"

using marlox::ChecksumKind;
using marlox::CopyMode;
using marlox::test::digestOf;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;

namespace {

// Gives a file its fingerprint; false where the volume keeps no extended attributes.
bool stamp(const fs::path& file, ChecksumKind kind, const std::string& digest) {
    return marlox::Fingerprint::write(file.string(), kind, digest, CopyMode::pro, std::chrono::system_clock::now())
        .isWritten();
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(FingerprintCheck, SurveyAndCheckOfAFolder) {
    TempDir dir;
    dir.write("F/a.mov", "alpha");
    dir.write("F/b.mov", "bravo");
    dir.write("F/c.mov", "charlie");
    dir.write("F/plain.txt", "no fingerprint");
    if (!stamp(dir / "F/a.mov", ChecksumKind::xxh128, digestOf(ChecksumKind::xxh128, "alpha")))
        GTEST_SKIP() << "this volume keeps no extended attributes";
    ASSERT_TRUE(stamp(dir / "F/a.mov", ChecksumKind::md5, digestOf(ChecksumKind::md5, "not alpha")));
    ASSERT_TRUE(stamp(dir / "F/b.mov", ChecksumKind::md5, upper(digestOf(ChecksumKind::md5, "bravo"))));
    ASSERT_TRUE(stamp(dir / "F/c.mov", ChecksumKind::xxh64, digestOf(ChecksumKind::xxh64, "charlie")));
    dir.write("F/c.mov", "CHARLIE");

    const DiscoveredFingerprints survey = discoverFingerprints(dir / "F");
    EXPECT_EQ(survey.filesWithFingerprint, 3);
    EXPECT_EQ(survey.filesWithout, 1);
    EXPECT_EQ(survey.bytesToRead, 5 + 5 + 7);
    EXPECT_EQ(survey.kinds, (std::vector<ChecksumKind>{ChecksumKind::xxh128, ChecksumKind::xxh64, ChecksumKind::md5}));

    const FingerprintResult r = verifyStoredFingerprints(dir / "F", survey, true, {}, {});
    ASSERT_EQ(r.verified.size(), 2u);
    EXPECT_EQ(r.verified[0].kind, ChecksumKind::xxh128);  // the most preferred kind only
    ASSERT_EQ(r.mismatched.size(), 1u);
    EXPECT_EQ(r.mismatched[0].rel, "c.mov");
    EXPECT_TRUE(r.mismatched[0].writtenAt);
    EXPECT_EQ(r.noFingerprint.size(), 1u);
    EXPECT_FALSE(r.passed());
    EXPECT_DOUBLE_EQ(r.coverage(), 0.75);
    EXPECT_EQ(headline(r), "NOT VERIFIED: 1 MISMATCHED. 1 file(s) here carry no fingerprint and were NOT checked (25% of "
                           "what was walked).");
}

TEST(FingerprintCheck, NothingFingerprintedAndSingleFiles) {
    TempDir dir;
    dir.write("F/a.mov", "alpha");
    EXPECT_THROW(discoverFingerprints(dir / "F"), Failure);
    EXPECT_THROW(verifyStoredFingerprints(dir / "F", std::nullopt, true, {}, {}), Failure);
    EXPECT_THROW(discoverFingerprints(dir / "nothing"), Failure);
    if (!stamp(dir / "F/a.mov", ChecksumKind::sha1, digestOf(ChecksumKind::sha1, "alpha")))
        GTEST_SKIP() << "this volume keeps no extended attributes";
    const FingerprintResult single = verifyStoredFingerprints(dir / "F/a.mov", std::nullopt, true, {}, {});
    EXPECT_TRUE(single.isSingleFile);
    ASSERT_EQ(single.verified.size(), 1u);
    EXPECT_EQ(single.verified[0].rel, "a.mov");
    EXPECT_TRUE(single.passed());
    const FingerprintResult canceled = verifyStoredFingerprints(dir / "F", std::nullopt, true, [] { return true; }, {});
    EXPECT_TRUE(canceled.canceled);
    EXPECT_FALSE(canceled.passed());
    EXPECT_EQ(headline(canceled), "NOT VERIFIED: canceled part-way.");
}

TEST(FingerprintCheck, CoverageText) {
    EXPECT_EQ(coverageText(0), "0%");
    EXPECT_EQ(coverageText(1.0 / 400), "<1%");
    EXPECT_EQ(coverageText(399.0 / 400), "100%");
    EXPECT_EQ(coverageText(2.0 / 3), "67%");
}
