#include "records/RecordWriter.h"

#include <gtest/gtest.h>

#include "records/Logs.h"
#include "records/RecordFiles.h"

#include "SampleRecord.h"
#include "ScopedTimeZone.h"
#include "TempDir.h"

using namespace marlox;
using marlox::test::readFile;
using marlox::test::ScopedTimeZone;
using marlox::test::TempDir;
namespace fs = std::filesystem;

namespace {

ClipInfo clip(std::string rel, std::optional<std::int64_t> size = std::nullopt) {
    ClipInfo c;
    c.rel = std::move(rel);
    c.sizeBytes = size;
    return c;
}

ZidodevGroup group(std::initializer_list<std::string> ids) {
    ZidodevGroup g{"G-1", {}};
    for (const auto& id : ids) g.destinations.push_back(ZidodevDestination::make(id, "/media/" + id, "/media/" + id + "/A001"));
    return g;
}

}  // namespace

class RecordWriterTest : public ::testing::Test {
protected:
    ScopedTimeZone tz{"UTC"};
    TempDir dir;
    fs::path logs = dir / "logs";
    fs::path dest = dir / "T7/A001";
    TransferRecordWriter writer;
    void SetUp() override { fs::create_directories(dest); }

    TransferRecordWriter::Location at() const { return {logs, std::nullopt, dest}; }
    // The first write as the queue makes it, then adoption.
    void start(const TransferLog& log) {
        Logs::write(log, dest, logs, std::nullopt, true, ReceiptPlacement::off());
        writer.adopt(log, at());
    }
    std::optional<TransferLog> onDisk(const std::string& id) const {
        return TransferLog::decode(readFile(logs / "2025-03-01" / (id + ".json")));
    }
};

TEST_F(RecordWriterTest, NothingToWaitForIsNotHeld) {
    start(test::sampleRecord("A"));
    EXPECT_FALSE(writer.isHolding("A"));
    EXPECT_FALSE(writer.applyClips({clip("A001/a.mov")}, "A"));
}

TEST_F(RecordWriterTest, ClipsThenGroup) {
    TransferLog r = test::sampleRecord("A");
    r.clipsPending = true;
    r.zidodev = group({"A", "B"});
    start(r);
    ASSERT_TRUE(writer.isHolding("A"));

    const auto outcome = writer.applyClips({clip("A001/a.mov", 10)}, "A");
    EXPECT_EQ(outcome, (TransferRecordWriter::WriteOutcome{true, false, false}));
    EXPECT_TRUE(writer.isHolding("A"));
    auto disk = onDisk("A");
    ASSERT_TRUE(disk);
    EXPECT_FALSE(disk->clipsPending);
    ASSERT_TRUE(disk->clips);
    EXPECT_EQ(disk->clips->front().rel, "A001/a.mov");

    ZidodevGroup full = group({"A", "B", "C"});
    full.destinations[1].state = "done";
    EXPECT_EQ(writer.applyZidodevGroup(full, {"A", "unknown"}), 1);
    EXPECT_FALSE(writer.isHolding("A"));
    EXPECT_EQ(onDisk("A")->zidodev, full);
    // The copy beside the footage was replaced, not duplicated.
    int copies = 0;
    for (const auto& e : fs::directory_iterator(dest)) copies += e.path().extension() == ".json";
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(TransferLog::decode(readFile(dest / "Transfer Log A001_2025-03-01.json"))->zidodev, full);
}

TEST_F(RecordWriterTest, GroupThenClips) {
    TransferLog r = test::sampleRecord("A");
    r.clipsPending = true;
    r.zidodev = group({"A", "B"});
    start(r);
    EXPECT_EQ(writer.applyZidodevGroup(group({"A", "B", "C"}), {"A"}), 1);
    ASSERT_TRUE(writer.isHolding("A"));
    EXPECT_EQ(writer.record("A")->clipsPending, true);
    EXPECT_TRUE(writer.applyClips({}, "A"));
    EXPECT_FALSE(writer.isHolding("A"));
    const auto disk = onDisk("A");
    EXPECT_FALSE(disk->clips);  // an empty list leaves clips absent
    EXPECT_FALSE(disk->clipsPending);
    EXPECT_EQ(disk->zidodev->destinations.size(), 3u);
}

TEST_F(RecordWriterTest, GroupThatDoesNotAdmitTheRecordChangesNothing) {
    TransferLog r = test::sampleRecord("A");
    r.zidodev = group({"A", "B"});
    start(r);
    const auto before = readFile(logs / "2025-03-01/A.json");
    EXPECT_EQ(writer.applyZidodevGroup(group({"A"}), {"A"}), 0);
    EXPECT_EQ(writer.applyZidodevGroup(group({"X", "Y"}), {"A"}), 0);
    EXPECT_TRUE(writer.isHolding("A"));
    EXPECT_EQ(writer.record("A")->zidodev, group({"A", "B"}));
    EXPECT_EQ(readFile(logs / "2025-03-01/A.json"), before);
}

TEST_F(RecordWriterTest, UnwrittenMarkFollowsTheLastRewrite) {
    TransferLog r = test::sampleRecord("A");
    r.clipsPending = true;
    r.zidodev = group({"A", "B"});
    // The logs root is a file, so no day folder can be made there.
    dir.write("blocked", "");
    writer.adopt(r, {dir / "blocked", std::nullopt, std::nullopt});
    const auto outcome = writer.applyClips({}, "A");
    EXPECT_EQ(outcome, (TransferRecordWriter::WriteOutcome{false, false, false}));
    EXPECT_TRUE(writer.primaryUnwritten("A"));
    EXPECT_TRUE(writer.isHolding("A"));  // still awaiting its group
    writer.forget("A");
    EXPECT_FALSE(writer.isHolding("A"));
    EXPECT_FALSE(writer.primaryUnwritten("A"));
}

TEST_F(RecordWriterTest, ForgetDuringTheClipProbeKeepsTheRecord) {
    TransferLog r = test::sampleRecord("A");
    r.clipsPending = true;
    start(r);
    writer.forget("A");
    EXPECT_TRUE(writer.isHolding("A"));
    EXPECT_TRUE(writer.applyClips({clip("A001/a.mov")}, "A"));
    EXPECT_FALSE(writer.isHolding("A"));
}

TEST_F(RecordWriterTest, FailuresOutsideTheLogsRoot) {
    TransferLog r = test::sampleRecord("A");
    r.clipsPending = true;
    start(r);
    fs::remove_all(dest);
    dir.write("second", "");  // a file where the second root should be
    writer.adopt(r, {logs, dir / "second", dest});
    EXPECT_EQ(writer.applyClips({}, "A"), (TransferRecordWriter::WriteOutcome{true, true, true}));
    EXPECT_FALSE(writer.primaryUnwritten("A"));
}

TEST(RecordWriteOutcomeBox, CarriesOneOutcome) {
    RecordWriteOutcomeBox box;
    {
        std::lock_guard guard(box.lock);
        box.stored = TransferRecordWriter::WriteOutcome{true, false, true};
    }
    std::lock_guard guard(box.lock);
    EXPECT_TRUE(box.stored->destinationFailed);
}
