#include "verify/BatchRun.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using marlox::ChecksumKind;
using marlox::test::TempDir;
using namespace marlox::VerifyFolder;
namespace fs = std::filesystem;

namespace {

const SealOptions kList{SealFormat::checksumList, ChecksumKind::md5, ResealPolicy::refuse, false, std::nullopt, true};

}  // namespace

TEST(BatchRun, SealsThenVerifiesEachFolderAndAFailureDoesNotStopTheBatch) {
    TempDir dir;
    dir.write("A/a.mov", "a");
    dir.write("B/b.mov", "b");
    dir.write("B/B.md5", "00000000000000000000000000000000 *b.mov\n");
    dir.write("C/c.mov", "c");
    std::vector<std::string> started;
    int finished = 0;
    const BatchReport sealed = runBatch({dir / "A", dir / "B", dir / "C"}, BatchOperation::seal(kList), {},
                                        [&](std::int64_t, std::int64_t, const std::string& f) { started.push_back(f); },
                                        {}, [&](const BatchItem&) { ++finished; });
    EXPECT_EQ(started.size(), 3u);
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(sealed.items[0].detail(), "Sealed 1 files as a checksum list (MD5).");
    EXPECT_EQ(sealed.items[1].outcome, BatchItem::Outcome::failed);
    EXPECT_EQ(sealed.items[1].detail().rfind("This folder already carries a checksum list", 0), 0u);
    EXPECT_EQ(sealed.succeeded(), 2);
    EXPECT_FALSE(sealed.allSucceeded());
    EXPECT_EQ(sealed.operation(), "Seal (checksum list, MD5)");

    fs::create_directories(dir / "D");
    const BatchReport verified = runBatch({dir / "A", dir / "B", dir / "D"}, BatchOperation::verify(true), {}, {}, {}, {});
    EXPECT_EQ(verified.items[0].outcome, BatchItem::Outcome::verified);
    EXPECT_EQ(verified.items[1].detail(), "NOT VERIFIED: 1 corrupted.");
    EXPECT_EQ(verified.items[2].detail().rfind("No check was made. No manifest in", 0), 0u);
    EXPECT_EQ(verified.failed(), 2);
}

TEST(BatchRun, CancellationLeavesTheRestNotAttempted) {
    TempDir dir;
    dir.write("A/a.mov", "a");
    int asked = 0;
    const BatchReport empty = runBatch({}, BatchOperation::verify(true), [&] { ++asked; return false; }, {}, {}, {});
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(empty.allSucceeded());
    int starts = 0;
    const BatchReport canceled = runBatch({dir / "A", dir / "A"}, BatchOperation::seal(kList), [] { return true; },
                                          [&](std::int64_t, std::int64_t, const std::string&) { ++starts; }, {}, {});
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(canceled.canceled);
    EXPECT_EQ(canceled.notAttempted(), 2);
    EXPECT_EQ(canceled.items[0].detail(), "Not attempted: the batch was canceled before this folder.");
}
