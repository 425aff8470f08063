#include "records/ReceiptStatements.h"

#include <gtest/gtest.h>

#include "ReceiptTestSupport.h"
#include "ScopedStrings.h"

using namespace marlox;
using marlox::test::receiptRecord;

namespace {

ZidodevGroup group(const std::string& ownId, std::optional<std::string> ownState, std::optional<std::string> otherState) {
    return {"G-1",
            {ZidodevDestination::make(ownId, "/media/ana/T7", "/media/ana/T7/A001", "T7", "ssd", std::nullopt, ownState),
             ZidodevDestination::make("OTHER", "/media/ana/Backup", "/media/ana/Backup/A001", std::nullopt, std::nullopt,
                                      std::nullopt, otherState)}};
}

}  // namespace

TEST(ReceiptVerdict, ByState) {
    TransferLog r = receiptRecord();
    EXPECT_EQ(Logs::verdictLine(r), "DONE: 2 of 2 files (3.0 MB) delivered, proven by content (xxHash128).");
    r.state = "failed";
    r.copiedFiles = 1;
    EXPECT_EQ(Logs::verdictLine(r),
              "FAILED: this copy did not complete. 1 of 2 files (3.0 MB) were delivered before it stopped; see Failed "
              "files and Warnings below. This destination does not hold the delivery.");
    r.state = "canceled";
    EXPECT_TRUE(Logs::verdictLine(r).starts_with("CANCELED: this copy was stopped before it finished. 1 of 2 files"));
    r.state = "verifying";
    EXPECT_EQ(Logs::verdictLine(r),
              "VERIFYING. This build does not recognize that as a result and will not describe it. 1 of 2 files "
              "(3.0 MB) are recorded as delivered.");
}

TEST(ReceiptVerdict, ScanIncompleteIsJoinedWithoutSpaceInJapanese) {
    TransferLog r = receiptRecord();
    r.state = "failed";
    r.scanIncomplete = true;
    const std::string en = Logs::verdictLine(r);
    EXPECT_NE(en.find("This destination does not hold the delivery. SCAN INCOMPLETE: part of the source could not "
                      "be read, so \u201Cof 2\u201D counts"),
              std::string::npos);
    const std::string ja = Logs::verdictLine(r, ReportLanguage(Language::ja));
    EXPECT_NE(ja.find("delivery.SCAN INCOMPLETE"), std::string::npos);
}

TEST(ReceiptVerdict, OffloadGroups) {
    TransferLog r = receiptRecord();
    r.zidodev = group(r.id, "done", "running");
    EXPECT_EQ(Logs::doneVerdict(r),
              "DONE: 2 of 2 files (3.0 MB) delivered to this destination. The other 1 of 2 are in Destinations below, "
              "proven by content (xxHash128).");
    r.zidodev = group(r.id, "done", "done");
    EXPECT_EQ(Logs::doneVerdict(r), "DONE: 2 of 2 files (3.0 MB) delivered to all 2 destinations, proven by content (xxHash128).");
    r.mode = "turbo";  // unknown mode: no phrase
    EXPECT_EQ(Logs::doneVerdict(r), "DONE: 2 of 2 files (3.0 MB) delivered to all 2 destinations.");
}

TEST(ReceiptStatements, PhraseAndHashTypeByModeAndAlgorithm) {
    struct Case {
        std::string mode;
        std::optional<std::string> algo;
        std::optional<std::string> phrase;
        std::string hashType;
    };
    const Case cases[] = {
        {"pro", "xxh128", "proven by content (xxHash128)", "xxHash128"},
        {"pro", "xxh64", "proven by content (xxHash64)", "xxHash64 (xxhash64be)"},
        {"pro", "blake3", "proven by content (blake3)", "blake3"},
        {"pro", std::nullopt, "with no digest computed: see Verified below", "none: this transfer computed no digest"},
        {"pro", "", "with no digest computed: see Verified below", "none: this transfer computed no digest"},
        {"verified", std::nullopt, "size-checked on the destination, with no content digest",
         "none: this transfer computed no digest"},
        {"source", "md5", "fingerprinted off the card (MD5); the destination was size-checked, not read back", "MD5 (md5)"},
        {"secure", "xxh64", "proven by content (xxHash64)", "xxHash64 (xxhash64be)"},
        {"Secure", std::nullopt, "proven by content", "none: this transfer computed no digest"},
        {"fast", std::nullopt, "with nothing verified: a retired copy-only tier", "none: this transfer computed no digest"},
        {"turbo", "sha1", std::nullopt, "SHA-1"},
    };
    for (const auto& c : cases) {
        TransferLog r = receiptRecord();
        r.mode = c.mode;
        r.checksumAlgo = c.algo;
        EXPECT_EQ(Logs::verificationPhrase(r), c.phrase) << c.mode;
        EXPECT_EQ(Logs::hashTypeText(r), c.hashType) << c.mode;
    }
}

TEST(ReceiptStatements, VerificationSentence) {
    TransferLog r = receiptRecord();
    EXPECT_TRUE(Logs::verificationSentence(r).starts_with("Each file was fingerprinted as it was read off the card"));
    r.checksumAlgo.reset();
    EXPECT_EQ(Logs::verificationSentence(r),
              "Pro fingerprints every file, but this record names no algorithm, so no digest was recorded and no file "
              "below carries a hash.");
    r.moved = true;
    r.movedAcrossVolumes = false;
    EXPECT_TRUE(Logs::verificationSentence(r).starts_with("No digest was computed. Every file was relocated"));
    r.mode = "turbo";
    EXPECT_EQ(Logs::verificationSentence(r),
              "This build does not recognize the mode \u201Cturbo\u201D, so it will not describe what was checked. "
              "Read the record's own fields rather than this line.");
    r.mode = "fast";
    EXPECT_EQ(Logs::verificationSentence(r), RetiredCopyMode(RetiredCopyMode::fast).verificationSentence());
    r.mode = "verified";
    EXPECT_TRUE(Logs::verificationSentence(r).starts_with("Each written file's SIZE on the destination"));
    r.mode = "source";
    r.checksumAlgo = "xxh64";
    EXPECT_TRUE(Logs::verificationSentence(r).ends_with("Run Verify Folder against the checksum list beside the footage to do that."));
}

TEST(ReceiptStatements, Fingerprints) {
    TransferLog r = receiptRecord();
    EXPECT_FALSE(Logs::fingerprintSentence(r));
    r.fingerprintsWritten = 0;
    r.fingerprintFailures = 3;
    r.fingerprintsSkipped = 0;
    EXPECT_EQ(Logs::fingerprintSentence(r),
              "None were written. 3 file(s) could not be given one; the reasons are in the warnings above. The checksum "
              "list and the MHL records beside the footage are unaffected, and Verify Folder against those is the way "
              "to re-check this delivery.");
    r.fingerprintVolumeNote = "The volume keeps no extended attributes.";
    EXPECT_TRUE(Logs::fingerprintSentence(r)->starts_with("None were written. The volume keeps no extended attributes. The checksum"));

    r = receiptRecord();
    r.fingerprintsWritten = 5;
    r.fingerprintFailures = 1;
    r.fingerprintsSkipped = 2;
    r.fingerprintKind = "xxh128";
    r.fingerprintVolumeNote = "Skipped on exFAT.";
    const std::string s = *Logs::fingerprintSentence(r);
    EXPECT_TRUE(s.starts_with("5 delivered file(s) carry their proven digest in the extended attribute "
                              "\u2068user.com.marlox.zidodev.hash.<algorithm>\u2069 (xxHash128 here), so"));
    EXPECT_NE(s.find("OFF THIS DRIVE. 1 file(s) could not be given one; they are named in the warnings above. 2 file(s) "
                     "carry none: Skipped on exFAT. A stored fingerprint is WEAKER EVIDENCE"),
              std::string::npos);
    r.fingerprintKind = "crc32";  // unknown kind: the sentence without the kind
    EXPECT_NE(Logs::fingerprintSentence(r)->find("<algorithm>\u2069, so any one"), std::string::npos);
}
