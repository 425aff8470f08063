// Keeping a record of a check: the forms written beside the target, a generation appended to an
// ASC MHL chain once, refusals, failures that leave the other forms alone, and the record cache.
#include <gtest/gtest.h>

#include "RecordingToolHost.h"
#include "VerifyFolders.h"
#include "model/VerifyRecordModel.h"
#include "model/VerifyStores.h"
#include "verify/FolderVerify.h"

using namespace marlox;
using namespace marlox::zidodev;
using marlox::test::spinUntil;
namespace VF = marlox::VerifyFolder;

namespace {

class VerifyRecordModelTest : public testing::Test {
protected:
    void SetUp() override { VerifyStores::shared().clear(); }
    VF::Result verified(const std::filesystem::path& folder) {
        return VF::verify(folder, std::nullopt, false, std::nullopt, [] { return false; }, [](const auto&) {});
    }
    std::vector<std::string> lineTexts(const VerifyRecordModel& model) {
        std::vector<std::string> out;
        for (const auto& line : model.lines()) out.push_back(line.text);
        return out;
    }
    test::RecordingToolHost host;
    test::TempDir dir;
    // A printer that stands in for the browser: fixed bytes, or none.
    static VerifyRecordModel::PdfPrinter printer(bool works) {
        return [works](const std::string&, ReportPageSize) -> std::optional<std::string> {
            if (!works) return std::nullopt;
            return std::string("%PDF-1.4 test\n");
        };
    }
};

TEST_F(VerifyRecordModelTest, SavesTheTickedFormsBesideTheFolderOffTheMainThread) {
    const auto folder = test::sealedFolder(dir, "A001");
    const auto result = verified(folder);
    VerifyRecordModel model(host, printer(true));
    const auto record = model.manifestRecord(result);
    model.setSubject(recordKey("m", result.folder, result.durationMs));
    model.save(record, result);
    EXPECT_TRUE(model.saving());
    EXPECT_EQ(host.runningCount(RunningTool::verifyRecord), 1);
    ASSERT_TRUE(spinUntil([&] { return !model.saving(); }));
    ASSERT_EQ(model.savedFiles().size(), 2u);
    EXPECT_EQ(std::filesystem::path(model.savedFiles()[0]).extension(), ".pdf");
    EXPECT_EQ(std::filesystem::path(model.savedFiles()[1]).extension(), ".txt");
    EXPECT_EQ(std::filesystem::path(model.savedFiles()[0]).parent_path(), dir.path());
    for (const auto& line : lineTexts(model)) EXPECT_EQ(line.rfind("Saved ", 0), 0u) << line;
    EXPECT_EQ(host.runningCount(RunningTool::verifyRecord), 0);
}

TEST_F(VerifyRecordModelTest, RefusesWithNothingTickedAndInDemo) {
    VerifyRecordModel model(host, printer(true));
    VerifyRecord record;
    record.target = (dir / "X").string();
    model.setForms(false, false, false);
    model.save(record, std::nullopt);
    EXPECT_FALSE(model.saving());
    EXPECT_EQ(lineTexts(model), std::vector<std::string>{"Nothing was saved: tick PDF, Text or JSON first."});
    host.demo = true;
    model.setForms(true, true, false);
    model.save(record, std::nullopt);
    ASSERT_EQ(model.lines().size(), 1u);
    EXPECT_EQ(model.lines()[0].text.rfind("The demo does not keep records", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(VerifyRecordModelTest, AFailedPdfIsItsOwnLineAndTheOtherFormsAreWritten) {
    VerifyRecordModel model(host, printer(false));
    VerifyRecord record = VerifyRecord::couldNotVerify((dir / "GONE").string(), VerifyRecord::Check::manifest,
                                                       std::runtime_error("unplugged"), Moment{},
                                                       VerifyRecord::Mac::current(), "1");
    model.setForms(true, true, true);
    model.save(record, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !model.saving(); }));
    const auto lines = lineTexts(model);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The PDF could not be rendered, so it was not saved. The other forms are unaffected.");
    EXPECT_FALSE(model.lines()[0].ok);
    EXPECT_EQ(model.savedFiles().size(), 2u);
}

TEST_F(VerifyRecordModelTest, AppendsAGenerationOnceAndNamesItInEveryLaterRecord) {
    const auto folder = test::sealedFolder(dir, "CHAIN", VF::SealFormat::ascmhl);
    const auto result = verified(folder);
    ASSERT_TRUE(result.passed());
    VerifyRecordModel model(host, printer(true));
    model.setSubject(recordKey("m", result.folder, result.durationMs));
    ASSERT_FALSE(model.eligibility(result)) << "the chain is read in the background";
    ASSERT_TRUE(spinUntil([&] { return model.eligibility(result).has_value(); }));
    ASSERT_TRUE(std::holds_alternative<VerifyGeneration::Eligible>(*model.eligibility(result)));
    model.setForms(false, true, false);
    model.setAddGeneration(true);
    const auto record = model.manifestRecord(result);
    model.save(record, result);
    ASSERT_TRUE(spinUntil([&] { return !model.saving(); }));
    ASSERT_TRUE(model.appended());
    EXPECT_EQ(model.appended()->sequence, 2);
    EXPECT_FALSE(model.addGeneration);
    EXPECT_EQ(lineTexts(model)[0].rfind("Generation 0002 was added to the chain", 0), 0u) << lineTexts(model)[0];
    const auto text = test::readFile(model.savedFiles().back());

    model.save(record, result);  // no second append
    ASSERT_TRUE(spinUntil([&] { return !model.saving(); }));
    EXPECT_EQ(model.lines().size(), 1u);
    EXPECT_EQ(model.appended()->sequence, 2);
    int generations = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "ascmhl"))
        generations += entry.path().extension() == ".mhl";
    EXPECT_EQ(generations, 2);

    model.setSubject("m|other|1.0");
    EXPECT_FALSE(model.appended());
    EXPECT_TRUE(model.lines().empty());
    EXPECT_TRUE(model.location.beside);
    EXPECT_TRUE(model.text) << "form ticks survive a new subject";
}

TEST_F(VerifyRecordModelTest, RecordsAreBuiltOncePerKeyWithTheStoredFinishTime) {
    VerifyRecordModel model(host, printer(true));
    VF::FingerprintResult result;
    result.target = "/x/T";
    result.durationMs = 5;
    const Moment stored = momentFromEpoch(1'700'000'000);
    VerifyStores::shared().setFinishTime("f|/x/T|5.0", stored);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(model.fingerprintRecord(result).finishedAt, stored);
    EXPECT_EQ(model.recordsBuilt(), 1);
    for (int i = 1; i <= 8; ++i) {
        result.durationMs = 5 + i;
        model.fingerprintRecord(result);
    }
    EXPECT_EQ(model.cachedRecords(), 9u);
    result.durationMs = 100;
    model.fingerprintRecord(result);
    EXPECT_EQ(model.cachedRecords(), 1u) << "a full cache is emptied before the tenth record";
    result.durationMs = 5;
    EXPECT_EQ(model.fingerprintRecord(result).finishedAt, stored);
}

TEST_F(VerifyRecordModelTest, AChosenLocationKeepsTheNameWithoutItsExtension) {
    VerifyRecordModel model(host, printer(true));
    VerifyRecord record;
    record.target = (dir / "A001").string();
    host.savePick = dir / "Out" / "My record.pdf";
    model.chooseLocation(record);
    EXPECT_FALSE(model.location.beside);
    EXPECT_EQ(model.location.stem, "My record");
    model.setForms(false, true, false);
    EXPECT_EQ(model.previewName(record), "My record.txt");
    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].startFolder, dir.path());
}

}  // namespace
