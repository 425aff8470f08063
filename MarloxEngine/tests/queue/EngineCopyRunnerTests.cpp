// The live runner end to end: the queue offloads a small card through the copy engine.
#include "queue/EngineCopyRunner.h"

#include <gtest/gtest.h>

#include "ManualExecutor.h"
#include "TempDir.h"
#include "queue/TransferManager.h"

using namespace marlox;
namespace fs = std::filesystem;

TEST(EngineCopyRunner, QueueOffloadsACardThroughTheCopyEngine) {
    test::TempDir dir;
    dir.write("A001/CLIPS/A001C001.MOV", std::string(300000, 'a'));
    dir.write("A001/CLIPS/A001C002.MOV", std::string(5000, 'b'));
    dir.write("A001/.DS_Store", "litter");
    fs::create_directories(dir / "T7");

    auto executor = std::make_shared<test::ManualExecutor>();
    TransferManager manager(executor, std::make_shared<EngineCopyRunner>());
    manager.settings.logsRoot = (dir / "logs").string();
    std::vector<std::string> events;
    manager.onEvent = [&](EventName name, const EventPayload&) { events.emplace_back(name.rawValue()); };

    TransferManager::Pair pair;
    pair.source = TransferSource("A001", (dir / "A001").string());
    pair.destRoot = (dir / "T7").string();
    pair.destVolumeName = "T7";
    TransferOptions options;
    options.mode = CopyMode::pro;
    options.algo = HashAlgorithm::xxh64;
    options.writeHashFile = true;
    options.folderFormat = "{Source Name}";
    manager.add({pair}, options);

    for (int guard = 0; guard < 1000 && (manager.isScheduling() || manager.isWritingRecords()); ++guard) {
        if (executor->runUntilIdle() == 0) {
            ASSERT_TRUE(executor->waitForPost()) << "no copy result came back";
        }
    }
    executor->runUntilIdle();

    ASSERT_EQ(manager.transfers().size(), 1u);
    const Transfer& t = manager.transfers()[0];
    EXPECT_EQ(t.state, TransferState::done) << t.error().value_or("");
    EXPECT_EQ(test::readFile(dir / "T7/A001/CLIPS/A001C002.MOV"), std::string(5000, 'b'));
    EXPECT_FALSE(fs::exists(dir / "T7/A001/.DS_Store"));
    EXPECT_TRUE(fs::exists(dir / "T7/A001/A001.xxh"));
    EXPECT_NE(std::find(events.begin(), events.end(), "transfer-added"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "transfer-done"), events.end());
}
