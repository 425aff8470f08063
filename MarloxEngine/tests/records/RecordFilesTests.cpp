#include "records/RecordFiles.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <set>
#include <thread>

#include "records/Logs.h"
#include "records/Receipt.h"

#include "SampleRecord.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"

using namespace marlox;
using marlox::test::readFile;
using marlox::test::ScopedTimeZone;
using marlox::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::optional<TransferLog> readRecord(const fs::path& path) { return TransferLog::decode(readFile(path)); }

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class RecordFilesTest : public ::testing::Test {
protected:
    ScopedTimeZone tz{"UTC"};
    TempDir dir;
    fs::path logs = dir / "logs";
    fs::path dest = dir / "T7/A001";
    void SetUp() override { fs::create_directories(dest); }
};

TEST_F(RecordFilesTest, OnlyTheLogsRootWhenNothingElseIsAsked) {
    const auto written = Logs::write(test::sampleRecord(), dest, logs, std::nullopt, false, ReceiptPlacement::off());
    EXPECT_EQ(written.jsonPath, (logs / "2025-03-01/REC-1.json").string());
    EXPECT_FALSE(written.requestedText || written.requestedSecondary || written.requestedDestJSON);
    EXPECT_FALSE(written.textPath || written.secondaryJSONPath || written.destJSONPath);
    const auto back = readRecord(logs / "2025-03-01/REC-1.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->logFiles, std::vector<std::string>{});  // present, empty
    EXPECT_TRUE(entries(dest).empty());
}

TEST_F(RecordFilesTest, EveryFileNamesTheReceiptAndCopyItGot) {
    const auto written = Logs::write(test::sampleRecord(), dest, logs, dir / "second", true, ReceiptPlacement::inSubfolder("Logs"));
    ASSERT_TRUE(written.jsonPath && written.secondaryJSONPath && written.textPath && written.destJSONPath);
    EXPECT_EQ(*written.textPath, (dest / "Logs/Transfer Log A001_2025-03-01.txt").string());
    EXPECT_EQ(*written.destJSONPath, (dest / "Transfer Log A001_2025-03-01.json").string());
    const std::vector<std::string> names{"Transfer Log A001_2025-03-01.txt", "Transfer Log A001_2025-03-01.json"};
    for (const auto* path : {&written.jsonPath, &written.secondaryJSONPath, &written.destJSONPath}) {
        const auto back = readRecord(**path);
        ASSERT_TRUE(back) << **path;
        EXPECT_EQ(back->logFiles, names);
    }
    EXPECT_TRUE(readFile(*written.textPath).ends_with("\n" + Logs::receiptRecordLine("REC-1") + "\n"));
}

TEST_F(RecordFilesTest, MissingDeliveredFolder) {
    const fs::path gone = dir / "T7/missing";
    auto written = Logs::write(test::sampleRecord(), gone, logs, std::nullopt, true, ReceiptPlacement::inSubfolder("Logs"));
    EXPECT_TRUE(written.requestedDestJSON);
    EXPECT_FALSE(written.destJSONPath);  // the queue warns with destinationLogUnwritten
    EXPECT_FALSE(written.requestedText);  // no receipt folder, no warning
    EXPECT_FALSE(written.textPath);
    EXPECT_TRUE(written.jsonPath);
    EXPECT_FALSE(fs::exists(gone));

    written = Logs::write(test::sampleRecord(), std::nullopt, logs, std::nullopt, true, ReceiptPlacement::besideFootage());
    EXPECT_TRUE(written.requestedDestJSON);
    EXPECT_FALSE(written.requestedText || written.destJSONPath);
}

TEST_F(RecordFilesTest, FixedFolderIsMadeWithItsParents) {
    const fs::path fixed = dir / "receipts/2025/march";
    const auto written = Logs::write(test::sampleRecord(), dest, logs, std::nullopt, false,
                                     ReceiptPlacement::fixedFolder(fixed.string()));
    EXPECT_TRUE(written.requestedText);
    EXPECT_EQ(written.textPath, (fixed / "Transfer Log A001_2025-03-01.txt").string());
}

TEST_F(RecordFilesTest, UnwritableReceiptFolderFailsAloneAndClaimsNothing) {
    dir.write("blocker", "a file where a folder should be");
    const auto written = Logs::write(test::sampleRecord(), dest, logs, std::nullopt, true,
                                     ReceiptPlacement::fixedFolder((dir / "blocker/sub").string()));
    EXPECT_TRUE(written.requestedText);
    EXPECT_FALSE(written.textPath);
    EXPECT_TRUE(written.jsonPath && written.destJSONPath);
    EXPECT_EQ(readRecord(*written.jsonPath)->logFiles, std::vector<std::string>{"Transfer Log A001_2025-03-01.json"});
}

TEST_F(RecordFilesTest, SecondWriteReplacesTheSameFiles) {
    TransferLog r = test::sampleRecord();
    const auto first = Logs::write(r, dest, logs, std::nullopt, true, ReceiptPlacement::besideFootage());
    r.state = "failed";
    const auto second = Logs::write(r, dest, logs, std::nullopt, true, ReceiptPlacement::besideFootage());
    EXPECT_EQ(first, second);
    EXPECT_EQ(entries(dest), (std::vector<std::string>{"Transfer Log A001_2025-03-01.json",
                                                       "Transfer Log A001_2025-03-01.txt"}));
    EXPECT_EQ(readRecord(*second.destJSONPath)->state, "failed");
    EXPECT_EQ(readRecord(*second.jsonPath)->state, "failed");
}

TEST_F(RecordFilesTest, AnotherRecordOfTheSameCardAndDayTakesNumberTwo) {
    Logs::write(test::sampleRecord("REC-1"), dest, logs, std::nullopt, true, ReceiptPlacement::besideFootage());
    const auto written = Logs::write(test::sampleRecord("REC-2"), dest, logs, std::nullopt, true, ReceiptPlacement::besideFootage());
    EXPECT_EQ(written.textPath, (dest / "Transfer Log A001_2025-03-01 2.txt").string());
    EXPECT_EQ(written.destJSONPath, (dest / "Transfer Log A001_2025-03-01 2.json").string());
    EXPECT_EQ(readRecord(*written.jsonPath)->logFiles,
              (std::vector<std::string>{"Transfer Log A001_2025-03-01 2.txt", "Transfer Log A001_2025-03-01 2.json"}));
}

TEST_F(RecordFilesTest, AllNumberedNamesTaken) {
    const std::string base = "Transfer Log A001_2025-03-01";
    for (int n = 1; n <= Logs::maxNumberedNames; ++n) dir.write("full/" + Logs::numberedName(base, "txt", n), "");
    const auto written = Logs::write(test::sampleRecord(), dest, logs, std::nullopt, false,
                                     ReceiptPlacement::fixedFolder((dir / "full").string()));
    EXPECT_TRUE(written.requestedText);
    EXPECT_FALSE(written.textPath);
    EXPECT_EQ(readRecord(*written.jsonPath)->logFiles, std::vector<std::string>{});
}

TEST_F(RecordFilesTest, NonFiniteDurationWritesNoJsonButTheReceipt) {
    TransferLog r = test::sampleRecord();
    r.durationMs = std::nan("");
    const auto written = Logs::write(r, dest, logs, dir / "second", true, ReceiptPlacement::besideFootage());
    EXPECT_FALSE(written.jsonPath || written.secondaryJSONPath || written.destJSONPath);
    EXPECT_TRUE(written.textPath);
    EXPECT_EQ(entries(dest), std::vector<std::string>{"Transfer Log A001_2025-03-01.txt"});
}

TEST_F(RecordFilesTest, RewriteTextOnlyWhereAReceiptIs) {
    EXPECT_FALSE(Logs::rewriteText(test::sampleRecord(), dest / "none.txt"));
    EXPECT_FALSE(fs::exists(dest / "none.txt"));
    const auto path = dir.write("r.txt", "old");
    EXPECT_TRUE(Logs::rewriteText(test::sampleRecord(), path));
    EXPECT_EQ(readFile(path), Logs::renderText(test::sampleRecord()));
}

TEST(RecordFilesWarnings, EnglishCompanions) {
    EXPECT_TRUE(Logs::destinationLogUnwrittenWarning().starts_with("The transfer log could not be written on the destination"));
    EXPECT_EQ(Logs::recordRewriteUnwritten().english(), Logs::recordRewriteUnwrittenWarning());
    EXPECT_FALSE(Logs::secondaryLogUnwritten().isVerbatim());
    EXPECT_TRUE(Logs::destinationReceiptUnwrittenWarning().ends_with("The log under the app's logs folder is unaffected."));
}

// Two records of the same card and day written at once into one shared receipt folder: each
// record must name the receipt it actually got, whichever writer won the first name.
TEST(RecordFilesConcurrency, EachRecordListsTheReceiptItGot) {
    ScopedTimeZone tz("UTC");
    for (int round = 0; round < 25; ++round) {
        TempDir dir;
        const auto shared = ReceiptPlacement::fixedFolder((dir / "receipts").string());
        std::barrier start(2);
        Logs::WrittenLog results[2];
        std::thread writers[2];
        for (int i = 0; i < 2; ++i)
            writers[i] = std::thread([&, i] {
                start.arrive_and_wait();
                results[i] = Logs::write(test::sampleRecord("REC-" + std::to_string(i)), std::nullopt, dir / "logs", std::nullopt,
                                         false, shared);
            });
        for (auto& t : writers) t.join();
        std::set<std::string> receipts;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(results[i].textPath && results[i].jsonPath);
            const auto back = readRecord(*results[i].jsonPath);
            ASSERT_TRUE(back);
            ASSERT_EQ(back->logFiles->size(), 1u);
            EXPECT_EQ(back->logFiles->front(), fs::path(*results[i].textPath).filename().string());
            EXPECT_NE(readFile(*results[i].textPath).find(Logs::receiptRecordLine(back->id)), std::string::npos);
            receipts.insert(*results[i].textPath);
        }
        EXPECT_EQ(receipts.size(), 2u);
    }
}
