#include "automation/APIStatus.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace marlox {
namespace {

Transfer transfer(std::string id, TransferState state, std::int64_t copied, std::int64_t total,
                  std::string destRoot = "/media/dit/RAID") {
    TransferStats stats;
    stats.copiedBytes = copied;
    stats.totalBytes = total;
    return Transfer(std::move(id), TransferSource("A001", "/media/dit/A001"), std::move(destRoot), "A001_2025-03-07",
                    "/media/dit/RAID/A001_2025-03-07", state, stats);
}

Volume volume(std::string name, std::string path, VolumeKind kind = VolumeKind::usb) {
    return Volume{.name = std::move(name), .path = std::move(path), .totalBytes = 2000, .freeBytes = 500,
                  .usedBytes = 1500, .kind = kind, .isRemovable = true, .isEjectable = true};
}

const std::vector<std::string> kRoots{"/media/dit", "/run/media/dit", "/mnt"};

TEST(APIStatusTests, Percentages) {
    struct Case {
        std::int64_t copied, total;
        double percent;
    };
    for (const auto& c : {Case{1, 2000, 0.1}, Case{3, 2000, 0.2}, Case{667, 2000, 33.4}, Case{5, 0, 0}})
        EXPECT_EQ(APIStatus::percent(transfer("T", TransferState::running, c.copied, c.total)), c.percent) << c.copied;
    auto done = transfer("T", TransferState::done, 3, 2000);
    EXPECT_EQ(APIStatus::percent(done), 100);
    EXPECT_EQ(APIStatus::verifiedPercent(done), 100);

    auto proven = transfer("T", TransferState::running, 50, 100);
    proven.stats.provenBytes = 30;
    proven.stats.verifiedBytes = 95;
    EXPECT_EQ(APIStatus::percent(proven), 80);
    EXPECT_EQ(APIStatus::verifiedPercent(proven), 80) << "never above the copied percent";
    EXPECT_EQ(APIStatus::aggregate({proven})["percent"], 50) << "proven bytes do not count in the aggregate";

    auto aheadOfCopy = transfer("T", TransferState::running, 0, 100);
    aheadOfCopy.stats.provenBytes = 50;
    aheadOfCopy.stats.verifiedBytes = 50;
    const auto agg = APIStatus::aggregate({aheadOfCopy});
    EXPECT_EQ(agg["percent"], 0);
    EXPECT_EQ(agg["verifiedPercent"], 50);
}

TEST(APIStatusTests, LeavesVolumesAndSafety) {
    EXPECT_EQ(APIStatus::destinationLeaf("s3://bucket/prefix"), "bucket/prefix");
    EXPECT_EQ(APIStatus::destinationLeaf("s3://"), "s3://");
    EXPECT_EQ(APIStatus::destinationLeaf("/media/dit/RAID/"), "RAID");
    EXPECT_EQ(APIStatus::destinationLeaf("/"), "/");

    const std::vector<Volume> volumes{volume("System", "/", VolumeKind::system), volume("RAID", "/media/dit/RAID")};
    EXPECT_EQ(APIStatus::destVolumeName("/media/dit/RAID/Day1", volumes, kRoots), "RAID");
    EXPECT_EQ(APIStatus::destVolumeName("/media/dit/GONE/Day1", volumes, kRoots), std::nullopt)
        << "a card's root is never the start-up volume";
    EXPECT_EQ(APIStatus::destVolumeName("/mnt/x", volumes, kRoots), std::nullopt);
    EXPECT_EQ(APIStatus::destVolumeName("/home/dit/Backup", volumes, kRoots), "System");
    EXPECT_EQ(APIStatus::destVolumeName("s3://b/p", volumes, kRoots), std::nullopt);

    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const nlohmann::json messy{{"a", {{"b", nlohmann::json::array({nan, 1.5, "x/y", {{"c", inf}}})}}}, {"n", 3}};
    EXPECT_EQ(APIStatus::answerBody(messy), R"({"a":{"b":[null,1.5,"x/y",{"c":null}]},"n":3})");
    EXPECT_EQ(APIStatus::answerBody(nlohmann::json::binary({1, 2})),
              R"({"ok":false,"error":"internal serialization failure"})");

    auto t = transfer("T", TransferState::running, 1, 2);
    t.stats.speed = nan;
    t.stats.eta = nan;
    auto body = nlohmann::json::parse(APIStatus::answerBody(APIStatus::aggregate({t})));
    EXPECT_TRUE(body["speed"].is_null());
    EXPECT_EQ(body["etaSeconds"], 0) << "a NaN ETA never wins the largest";
    t.stats.eta = inf;
    body = nlohmann::json::parse(APIStatus::answerBody(APIStatus::transferJSON(t, std::nullopt)));
    EXPECT_TRUE(body["etaSeconds"].is_null());
}

// The whole document, byte for byte.
TEST(APIStatusTests, StatusDocumentGolden) {
    APIStatus::StatusInputs in;
    in.now = momentFromEpoch(1741370645.25);
    in.epoch = 1741370645.25;
    in.mode = "verified";
    in.queueMode = "singleSource";
    in.shootDay = "2025-03-07";
    in.volumeCount = 3;
    in.sourceCount = 1;
    in.destinationCount = 1;
    auto card = volume("A001", "/media/dit/A001", VolumeKind::sdcard);
    card.camera = CameraInfo{"ARRI", "ALEXA 35"};
    in.volumes = {volume("System", "/", VolumeKind::system), card, volume("RAID", "/media/dit/RAID", VolumeKind::ssd)};
    in.sourcePaths = {"/media/dit/A001"};
    in.destinationPaths = {"/media/dit/RAID", "/media/dit/A001"};
    in.mountRoots = kRoots;
    auto running = transfer("T1", TransferState::running, 500, 2000);
    running.stats.speed = 125000000.5;
    running.stats.eta = 12;
    running.stats.copiedFiles = 3;
    running.stats.totalFiles = 9;
    auto failed = transfer("T2", TransferState::failed, 10, 2000, "s3://bucket/day1");
    failed.failure = EngineText::verbatim("The drive </script> vanished");
    failed.cascadeVia = "RAID";
    failed.warningTexts = {EngineText::verbatim("w")};
    in.transfers = {running, failed, transfer("T3", TransferState::done, 2000, 2000)};
    in.waiting = nlohmann::json::array({{{"kind", "eject_offer"}, {"card", "A001"}, {"count", 1}, {"since", "2025-03-07T18:00:00Z"}}});
    const std::string body = APIStatus::answerBody(APIStatus::document(in));
    const std::string golden = test::readFile(std::filesystem::path(MARLOX_TEST_DATA) / "status" / "status.json");
    EXPECT_EQ(body + "\n", golden);
}

}  // namespace
}  // namespace marlox
