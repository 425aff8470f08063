#include "model/CopyMode.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"
#include "text/LocalizationTable.h"

using marlox::CopyMode;
using marlox::HashAlgorithm;
using marlox::Language;
using marlox::ReadFailure;
using marlox::RecordedMode;
using marlox::ReportLanguage;
using marlox::RetiredCopyMode;
using nlohmann::json;

namespace {

const CopyMode verified = CopyMode::verified, source = CopyMode::source, pro = CopyMode::pro;
const RetiredCopyMode fast = RetiredCopyMode::fast, secure = RetiredCopyMode::secure;

// English interface tables only, whatever the machine's language.
class CopyModeTest : public ::testing::Test {
protected:
    marlox::test::ScopedStrings strings{marlox::test::ScopedStrings::Tables{{"en", {}}}};
};

}  // namespace

TEST_F(CopyModeTest, TierFacts) {
    struct Row {
        CopyMode mode;
        const char *raw, *display, *evidence;
        int rank;
        bool hashes, manifests, proves, reuse;
    };
    const Row rows[] = {
        {verified, "verified", "Fast", "Size check", 0, false, false, false, false},
        {source, "source", "Source", "Card hashed", 1, true, true, false, false},
        {pro, "pro", "Pro", "Copy proven", 2, true, true, true, true},
    };
    ASSERT_EQ(CopyMode::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(CopyMode::allCases()[i], r.mode);
        EXPECT_EQ(r.mode.rawValue(), r.raw);
        EXPECT_EQ(r.mode.displayName(), r.display);
        EXPECT_EQ(r.mode.displayName(ReportLanguage::english()), r.display);
        EXPECT_EQ(r.mode.shortEvidence(), r.evidence);
        EXPECT_EQ(r.mode.evidenceRank(), r.rank);
        EXPECT_TRUE(r.mode.checksDestination());
        EXPECT_EQ(r.mode.hashes(), r.hashes);
        EXPECT_EQ(r.mode.writesManifests(), r.manifests);
        EXPECT_EQ(r.mode.provesDestinationContent(), r.proves);
        EXPECT_EQ(r.mode.mayReuseSourceManifest(), r.reuse);
        EXPECT_EQ(CopyMode::fromRawValue(r.raw), r.mode);
        EXPECT_EQ(r.mode.toJson(), json(r.raw));
    }
    // The stored name of the tier shown as "Fast" is "verified"; "fast" is no current tier.
    EXPECT_FALSE(CopyMode::fromRawValue("fast"));
    EXPECT_FALSE(CopyMode::fromRawValue("PRO"));
    EXPECT_NE(verified.tooltip().find("The base tier."), std::string::npos);
    EXPECT_NE(source.tooltip().find("a cross-volume Move refuses this mode."), std::string::npos);
    EXPECT_NE(pro.tooltip().find("(~5\u201315%)"), std::string::npos);
    EXPECT_TRUE(CopyMode::verificationOverview().starts_with("Three tiers, and each one answers a different question."));
    EXPECT_EQ(&CopyMode::verificationOverview(), &CopyMode::verificationOverview());
}

TEST_F(CopyModeTest, Weakest) {
    EXPECT_FALSE(CopyMode::weakest({}));
    EXPECT_EQ(CopyMode::weakest({pro, source, pro}), source);
    EXPECT_EQ(CopyMode::weakest({pro}), pro);
    EXPECT_EQ(CopyMode::weakest({source, pro, verified}), verified);
}

TEST_F(CopyModeTest, ReadStoredNames) {
    const auto plain = CopyMode::readStored("  PRO\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (CopyMode::StoredModeReading{pro, std::nullopt, std::nullopt}));
    EXPECT_FALSE(plain->notice());
    EXPECT_FALSE(CopyMode::fromRawValue("PRO"));

    const auto secureReading = CopyMode::readStored("Secure");
    ASSERT_TRUE(secureReading);
    EXPECT_EQ(*secureReading, (CopyMode::StoredModeReading{pro, secure, HashAlgorithm::xxh64}));
    ASSERT_TRUE(secureReading->notice());
    EXPECT_EQ(*secureReading->notice(),
              "It asked for the Secure tier (\u201csecure\u201d), which Marlox Vudoduz folded into Pro in 5.7.0. Secure "
              "was Pro with the algorithm fixed to xxHash64, which is now Pro's default. It will run as Pro with "
              "xxHash64: the same card fingerprint, the same destination read-back, the same digest. Nothing about the "
              "verification changes. Re-save it to stop this notice.");

    const auto fastReading = CopyMode::readStored("fast");
    ASSERT_TRUE(fastReading);
    EXPECT_EQ(*fastReading, (CopyMode::StoredModeReading{verified, fast, std::nullopt}));
    ASSERT_TRUE(fastReading->notice());
    // It names the tier it runs as now by its display name.
    EXPECT_EQ(*fastReading->notice(),
              "It asked for the copy-only tier (\u201cfast\u201d), which verified nothing and was retired in Marlox "
              "Vudoduz 5.7.0. It will run as Fast instead: the weakest tier still offered, which adds a destination "
              "size check and no measurable time. Re-save it to stop this notice.");

    for (const char* none : {"turbo", "", "   ", "pro tier", "verifie"}) EXPECT_FALSE(CopyMode::readStored(none)) << none;
    // Unicode white space and line breaks around the name are trimmed as well.
    EXPECT_EQ(CopyMode::readStored("\u00a0\tsource\u2028")->mode, source);
}

TEST_F(CopyModeTest, JsonReadsLenientlyAndNamesTheUnknownTier) {
    EXPECT_EQ(CopyMode::fromJson(json("secure")), pro);
    EXPECT_EQ(CopyMode::fromJson(json("fast")), verified);
    EXPECT_EQ(CopyMode::fromJson(json(" Pro ")), pro);
    EXPECT_EQ(CopyMode::fromJson(json("verified")), verified);

    const auto unknown = CopyMode::decodeJson(json("Turbo "));
    ASSERT_TRUE(std::holds_alternative<ReadFailure>(unknown));
    EXPECT_EQ(std::get<ReadFailure>(unknown).reason.english(),
              "Marlox Vudoduz does not know the verification tier \u201cTurbo \u201d.");
    EXPECT_FALSE(CopyMode::fromJson(json("Turbo")));
    EXPECT_FALSE(CopyMode::fromJson(json(1)));
    EXPECT_TRUE(std::holds_alternative<ReadFailure>(CopyMode::decodeJson(json::object())));
}

TEST_F(CopyModeTest, RetiredTiers) {
    EXPECT_EQ(RetiredCopyMode::fromRawValue("fast"), fast);
    EXPECT_EQ(RetiredCopyMode::fromRawValue("secure"), secure);
    EXPECT_FALSE(RetiredCopyMode::fromRawValue("Fast"));
    EXPECT_EQ(fast.replacement(), verified);
    EXPECT_EQ(secure.replacement(), pro);
    EXPECT_FALSE(fast.replacementAlgorithm());
    EXPECT_EQ(secure.replacementAlgorithm(), HashAlgorithm::xxh64);

    EXPECT_EQ(fast.tableLabel(), "UNVERIFIED");
    EXPECT_EQ(secure.tableLabel(), "SECURE");
    EXPECT_EQ(fast.documentLabel(), "UNVERIFIED (retired tier, recorded as \u201cfast\u201d)");
    EXPECT_EQ(secure.documentLabel(), "SECURE (retired tier, recorded as \u201csecure\u201d)");
    EXPECT_EQ(fast.fileStatus(), "copied; nothing was verified (retired copy-only tier)");
    EXPECT_EQ(secure.fileStatus(), "copied and verified by content");

    EXPECT_EQ(fast.verificationSentence(),
              "Nothing was verified. This transfer ran in the copy-only tier (recorded as \u201cfast\u201d), which "
              "Marlox Vudoduz retired in 5.7.0 and no longer offers: the bytes were copied and neither the card nor the "
              "written copy was read back, so no file below carries a hash. This is NOT the tier this build calls Fast: "
              "that one checks every written file's size on the destination, and this run checked nothing.");
    EXPECT_EQ(secure.verificationSentence(),
              "Each file was fingerprinted as it was read off the card, the written copy was then read back and "
              "fingerprinted again, and the two matched. The delivery is proven BY CONTENT, and the digests below are "
              "those matched pairs. It ran in the Secure tier (recorded as \u201csecure\u201d), which was xxHash64 and "
              "nothing else; Marlox Vudoduz folded it into Pro in 5.7.0, where xxHash64 is the default algorithm. The "
              "tier was retired, not the proof. This run verified exactly what a Pro run does.");
}

TEST_F(CopyModeTest, RecordedModes) {
    const RecordedMode trailing = RecordedMode::read("Turbo ");
    EXPECT_EQ(trailing, RecordedMode(RecordedMode::Unknown{"Turbo "}));
    EXPECT_FALSE(trailing.current());
    EXPECT_EQ(trailing.tableLabel(), "TURBO ");
    EXPECT_EQ(trailing.documentLabel(), "TURBO ");

    const RecordedMode retiredFast = RecordedMode::read(" Fast ");
    EXPECT_EQ(retiredFast, RecordedMode(fast));
    EXPECT_EQ(retiredFast.tableLabel(), "UNVERIFIED");
    EXPECT_EQ(retiredFast.documentLabel(), "UNVERIFIED (retired tier, recorded as \u201cfast\u201d)");

    const RecordedMode current = RecordedMode::read("verified");
    EXPECT_EQ(current, RecordedMode(verified));
    EXPECT_EQ(current.current(), verified);
    EXPECT_EQ(current.tableLabel(), "FAST");
    EXPECT_EQ(current.documentLabel(), "FAST");
    EXPECT_EQ(RecordedMode::read("PRO\n").tableLabel(), "PRO");
    EXPECT_EQ(RecordedMode::read("SECURE"), RecordedMode(secure));

    EXPECT_NE(RecordedMode(verified), RecordedMode(fast));
    EXPECT_NE(RecordedMode(RecordedMode::Unknown{"x"}), RecordedMode(RecordedMode::Unknown{"X"}));
    // Unknown text is upper-cased without a locale: a dotted i stays plain I.
    EXPECT_EQ(RecordedMode::read("fix").tableLabel(ReportLanguage(Language::tr)), "FIX");
}

TEST(CopyModeLanguages, DocumentsRenderInTheReportLanguage) {
    marlox::test::ScopedStrings strings(marlox::test::ScopedStrings::Tables{{"en", {}},
                                         {"fr", {{"Fast", "Rapide"}, {"UNVERIFIED", "NON VÉRIFIÉ"}}},
                                         {"tr", {{"Pro", "Profesyonel i"}}}});
    const ReportLanguage french(Language::fr), turkish(Language::tr);
    EXPECT_EQ(verified.displayName(french), "Rapide");
    EXPECT_EQ(pro.displayName(french), "Pro");  // no French entry: the key
    EXPECT_EQ(fast.tableLabel(french), "NON VÉRIFIÉ");
    EXPECT_EQ(fast.tableLabel(), "UNVERIFIED");

    // A current tier's labels are upper-cased with the report language's own rules.
    const RecordedMode recorded(verified);
    EXPECT_EQ(recorded.tableLabel(french), "RAPIDE");
    EXPECT_EQ(recorded.documentLabel(french), "RAPIDE");
    EXPECT_EQ(RecordedMode(pro).tableLabel(turkish), "PROFESYONEL \u0130");
    EXPECT_EQ(RecordedMode(fast).tableLabel(french), "NON VÉRIFIÉ");
}
