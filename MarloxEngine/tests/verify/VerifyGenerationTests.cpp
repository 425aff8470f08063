#include "verify/VerifyGeneration.h"

#include <chrono>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "Footage.h"
#include "ReferenceASCMHL.h"
#include "TempDir.h"
#include "hashlists/ASCMHLChain.h"
#include "verify/FolderSeal.h"
#include "verify/FolderVerify.h"
#include "verify/VerifySentences.h"

using marlox::ChecksumKind;
using marlox::HashAlgorithm;
using marlox::test::footage;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace VerifyGeneration = marlox::VerifyGeneration;
namespace fs = std::filesystem;

namespace {

fs::path sealedFolder(const TempDir& dir, SealFormat format = SealFormat::ascmhl) {
    dir.write("A001/a.mov", footage(3000, 1));
    dir.write("A001/sub/b.mov", footage(2000, 2));
    // Footage dated well before any check.
    for (const char* rel : {"A001/a.mov", "A001/sub/b.mov"}) {
        const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ::utimensat(AT_FDCWD, (dir / rel).c_str(), times, 0);
    }
    seal(dir / "A001", SealOptions{format, ChecksumKind::xxh64, ResealPolicy::refuse, false, std::nullopt, true}, {}, {});
    return dir / "A001";
}

Result verified(const fs::path& folder) { return verify(folder, std::nullopt, true, std::nullopt, {}, {}); }

std::string why(const VerifyGeneration::Eligibility& e) {
    const auto* no = std::get_if<VerifyGeneration::Ineligible>(&e);
    return no ? no->why : "";
}

}  // namespace

TEST(VerifyGeneration, APassingVerificationBecomesTheNextGeneration) {
    TempDir dir;
    const fs::path folder = sealedFolder(dir);
    dir.write("A001/notes.txt", "added later: extra, not recorded");
    const Result r = verified(folder);
    ASSERT_TRUE(r.passed());
    EXPECT_EQ(VerifyGeneration::eligibility(r),
              VerifyGeneration::Eligibility(VerifyGeneration::Eligible{HashAlgorithm::xxh64, 2}));
    const auto appended = VerifyGeneration::append(r, std::chrono::system_clock::now());
    EXPECT_EQ(appended.sequence, 2);
    EXPECT_EQ(appended.entries, 2);
    const auto chain = marlox::ASCMHL::loadChain(folder / "ascmhl/ascmhl_chain.xml");
    ASSERT_TRUE(chain.refs());
    EXPECT_EQ(chain.refs()->size(), 2u);
    const Result again = verified(folder);
    EXPECT_TRUE(again.passed());
    EXPECT_EQ(again.recordCount, 2);
}

TEST(VerifyGeneration, AFileDatedAfterTheVerificationBeganIsRefused) {
    TempDir dir;
    const fs::path folder = sealedFolder(dir);
    const Result r = verified(folder);
    // Dated after the engine began reading, though before the result reached its caller.
    const double started = marlox::epochSeconds(r.startedAt);
    const timespec later[2] = {{static_cast<time_t>(started) + 1, 0}, {static_cast<time_t>(started) + 1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "sub/b.mov").c_str(), later, 0), 0);
    fs::remove(folder / "a.mov");
    try {
        VerifyGeneration::append(r, std::chrono::system_clock::now() + std::chrono::seconds(5));
        FAIL() << "appended";
    } catch (const VerifyGeneration::Refusal& refusal) {
        const auto* changed = std::get_if<VerifyGeneration::Refusal::ChangedSinceVerified>(&refusal.refusal());
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->paths, (std::vector<std::string>{"a.mov", "sub/b.mov"}));
        EXPECT_EQ(VerifyGeneration::failureSentence(refusal).rfind("2 files carry a modification date later", 0), 0u);
    }
    const auto chain = marlox::ASCMHL::loadChain(folder / "ascmhl/ascmhl_chain.xml");
    EXPECT_EQ(chain.refs()->size(), 1u);
}

TEST(VerifyGeneration, WhatCannotBeRecordedSaysWhy) {
    TempDir dir;
    const fs::path listed = sealedFolder(dir, SealFormat::checksumList);
    EXPECT_EQ(why(VerifyGeneration::eligibility(verified(listed))),
              "This folder's record is a checksum list, not an ASC MHL chain, so there is no chain to add a generation to.");
    Result r = verified(listed);
    r.canceled = true;
    EXPECT_EQ(why(VerifyGeneration::eligibility(r)), "Only a verification that passed can be recorded in the chain.");
    r.canceled = false;
    r.manifestKind = ManifestKind::ascmhl;
    r.algorithms = {ChecksumKind::xxh64, ChecksumKind::md5};
    EXPECT_NE(why(VerifyGeneration::eligibility(r)).find("(xxHash64, MD5)"), std::string::npos);
    r.algorithms = {ChecksumKind::c4};
    r.algorithm = ChecksumKind::c4;
    EXPECT_EQ(why(VerifyGeneration::eligibility(r)),
              "This check was made in C4, which an ASC MHL generation from this app cannot carry.");
    EXPECT_THROW(VerifyGeneration::append(r, std::chrono::system_clock::now()), VerifyGeneration::Refusal);
}

// A history the reference tool began is continued by a recorded verification, and the tool reads
// the longer history as its own. A recorded verification carries no directory hashes, so the
// tool's directory check is not asked.
TEST(VerifyGeneration, AHistoryTheReferenceToolBeganIsContinued) {
    const auto reference = marlox::test::referenceASCMHL();
    if (!reference) GTEST_SKIP() << marlox::test::kReferenceMissing;
    TempDir dir;
    dir.write("A001/a.mov", footage(3000, 1));
    dir.write("A001/sub/b.mov", footage(2000, 2));
    for (const char* rel : {"A001/a.mov", "A001/sub/b.mov"}) {
        const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ::utimensat(AT_FDCWD, (dir / rel).c_str(), times, 0);
    }
    const auto created =
        marlox::test::runReference(*reference, "ascmhl", {"create", (dir / "A001").string(), "-h", "xxh64"});
    ASSERT_EQ(created.exitCode, 0) << created.output << created.errors;
    const Result r = verified(dir / "A001");
    ASSERT_TRUE(r.passed()) << verdictSentence(r);
    EXPECT_EQ(VerifyGeneration::append(r, std::chrono::system_clock::now()).sequence, 2);
    const Result again = verified(dir / "A001");
    EXPECT_TRUE(again.passed()) << verdictSentence(again);
    EXPECT_EQ(marlox::test::referenceComplaints(*reference, dir / "A001", false), std::vector<std::string>{});
}
