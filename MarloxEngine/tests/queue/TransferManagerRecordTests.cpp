#include "queue/TransferManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "QueueTestSupport.h"
#include "ScopedTimeZone.h"
#include "queue/EngineCopyRunner.h"
#include "records/Logs.h"

using namespace marlox;
using marlox::test::Disposition;
using marlox::test::outcomeOf;
using marlox::test::plainOptions;
using marlox::test::Queue;
using marlox::test::RecordGate;
using marlox::test::ScopedTimeZone;

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

nlohmann::json recordOf(Queue& env, std::size_t index) {
    const auto written = env.q().writtenLog(env.at(index).id);
    if (!written || !written->jsonPath) return nullptr;
    return nlohmann::json::parse(slurp(*written->jsonPath));
}

}  // namespace

TEST(TransferManagerRecord, GoldenRecordOfADoneTransfer) {
    ScopedTimeZone utc("UTC");
    Queue env;
    auto pair = env.pair("A", "one");
    pair.source.label = "Day 1";
    pair.source.volumeUUID = " 1111-AAAA ";
    pair.destVolume = DestinationVolume{"Shuttle ", VolumeKind::ssd};
    pair.destVolumeUUID = "2222-BBBB";
    TransferOptions options = plainOptions();
    options.presetName = "Documentary";
    options.production = {{"Director", "Ada"}, {"DP", "  "}};

    TransferOutcome outcome = outcomeOf(Disposition::done, 2, 200);
    outcome.checksumAlgo = "xxh64";
    outcome.transferredRels = {"A/C001.MOV", "A/C002.MOV"};
    outcome.warningTexts = {EngineText::verbatim("One clip was slow to read.")};
    outcome.copyMs = 1500;
    outcome.verifyMs = 1000;
    outcome.durationMs = 2500;
    env.runner->script(pair.destRoot, outcome);
    env.q().add({pair}, options);
    fs::create_directories(env.at(0).destPath);
    env.settle();

    const auto written = env.q().writtenLog(env.at(0).id);
    ASSERT_TRUE(written && written->jsonPath && written->textPath);
    std::string actual = slurp(*written->jsonPath);
    std::string escapedDir = env.dir.path().string();
    replaceAll(escapedDir, "/", "\\/");
    replaceAll(actual, escapedDir, "\\/TMP");

    const fs::path golden = fs::path(MARLOX_TEST_DATA) / "records" / "queue-golden-record.json";
    if (std::getenv("MARLOX_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << actual;
    EXPECT_EQ(actual, slurp(golden));

    // The events carry where the record went and the run's own duration.
    ASSERT_EQ(env.events[1].name, "transfer-done");
    EXPECT_EQ(env.events[1].payload.transferLogJSONPath, written->jsonPath);
    EXPECT_EQ(env.events[1].payload.transferLogTextPath, written->textPath);
    EXPECT_EQ(env.events[1].payload.durationSec, 2.5);
    EXPECT_EQ(env.events[1].payload.presetName, "Documentary");
    EXPECT_EQ(env.events[1].payload.verificationMode, "verified");
}

TEST(TransferManagerRecord, RecordsSwitchedOffWriteNothingAndPayloadsNameNoFiles) {
    Queue env;
    env.q().settings.writesLogs = false;
    env.q().add({env.pair("A", "one")}, plainOptions());
    env.settle();
    EXPECT_FALSE(env.q().writtenLog(env.at(0).id));
    EXPECT_FALSE(fs::exists(env.dir / "logs"));
    const EventPayload& done = env.events.at(1).payload;
    EXPECT_FALSE(done.transferLogJSONPath);
    EXPECT_FALSE(done.transferLogTextPath);
    EXPECT_FALSE(done.transferLogDestJSONPath);
}

TEST(TransferManagerRecord, WarningsAreRecordedOnceAndPlainTextsKeepNoTextList) {
    Queue env;
    auto pair = env.pair("A", "one");
    TransferOutcome outcome = outcomeOf(Disposition::done, 1, 1);
    outcome.warningTexts = {EngineText::verbatim("Slow"), EngineText::verbatim("Slow")};
    env.runner->script(pair.destRoot, outcome);
    env.q().add({pair}, plainOptions());
    env.settle();
    const auto record = recordOf(env, 0);
    ASSERT_FALSE(record.is_null());
    // The outcome's own list is taken as it is; only the queue's notes are deduplicated.
    EXPECT_EQ(record.at("warnings"), (nlohmann::json{"Slow", "Slow"}));
    EXPECT_FALSE(record.contains("warningTexts"));
    EXPECT_EQ(record.at("checksumFile"), "");
    EXPECT_EQ(record.at("mode"), "verified");
}

TEST(TransferManagerRecord, LogFilesFollowThePlacementAndTheDeliveredFolder) {
    struct Case {
        ReceiptPlacement placement;
        bool folderExists;
        bool jsonBeside;
        std::size_t names;
    };
    const Case cases[] = {
        {ReceiptPlacement::fixedFolder("/nowhere/receipts"), false, true, 1},
        {ReceiptPlacement::inSubfolder("Receipts"), false, true, 0},
        {ReceiptPlacement::besideFootage(), true, true, 2},
        {ReceiptPlacement::off(), true, true, 1},
        {ReceiptPlacement::off(), true, false, 0},
    };
    for (const Case& c : cases) {
        Queue env;
        env.q().settings.receiptPlacement = c.placement;
        env.q().settings.writesLogJSONToDestination = c.jsonBeside;
        env.q().add({env.pair("A", "one")}, plainOptions());
        if (c.folderExists) fs::create_directories(env.at(0).destPath);
        const TransferLog log = env.q().makeLog(env.at(0), outcomeOf(Disposition::done, 0, 0));
        ASSERT_TRUE(log.logFiles || c.names == 0);
        EXPECT_EQ(log.logFiles ? log.logFiles->size() : 0u, c.names) << static_cast<int>(c.placement.kind);
    }
}

TEST(TransferManagerRecord, DurationComesFromTheRunElseFromTheStart) {
    Queue env;
    env.q().add({env.pair("A", "one")}, plainOptions());
    const std::string id = env.at(0).id;
    TransferOutcome outcome(Disposition::done);
    outcome.durationMs = 2500;
    EXPECT_EQ(env.q().durationSeconds(id, outcome), 2.5);
    outcome.durationMs = 0;
    EXPECT_FALSE(env.q().durationSeconds(id, outcome));  // not started yet
    env.settle();
    EXPECT_EQ(env.q().durationSeconds(id, outcome), 0.0);  // the test clock stands still
}

TEST(TransferManagerRecord, OffloadGroupSettlesWhenItsLastMemberIsRecorded) {
    Queue env;
    env.q().settings.strategy = QueueStrategy::singleTransfer;
    auto one = env.pair("A", "one");
    auto two = env.pair("A", "two");
    auto three = env.pair("A", "three");
    env.runner->script(two.destRoot, TransferOutcome(Disposition::failed));
    env.q().add({one, two, three}, plainOptions());
    for (std::size_t i = 0; i < 3; ++i) fs::create_directories(env.at(i).destPath);

    std::vector<std::string> firstReceipt;
    env.q().onTransferFinished = [&](const Transfer& t) {
        if (t.id != env.at(0).id) return;
        const auto record = recordOf(env, 0);
        for (const auto& d : record.at("zidodev").at("destinations")) firstReceipt.push_back(d.value("state", "-"));
    };
    env.settle();
    // The first member's record carries only its own end state.
    EXPECT_EQ(firstReceipt, (std::vector<std::string>{"done", "-", "-"}));

    for (std::size_t i = 0; i < 3; ++i) {
        const std::string id = env.at(i).id;
        EXPECT_FALSE(env.q().zidodevReceiptLog(id)) << i;
        const auto written = env.q().writtenLog(id);
        ASSERT_TRUE(written && written->textPath);
        const std::string receipt = slurp(*written->textPath);
        EXPECT_NE(receipt.find("fail"), std::string::npos) << receipt;
        // Every JSON record now names all three end states.
        std::vector<std::string> states;
        const auto record = recordOf(env, i);
        for (const auto& d : record.at("zidodev").at("destinations")) states.push_back(d.at("state"));
        EXPECT_EQ(states, (std::vector<std::string>{"done", "failed", "done"})) << i;
        EXPECT_FALSE(env.q().recordWriter()->isHolding(id));
    }
}

TEST(TransferManagerRecord, ClearedMemberKeepsItsGroupFromSettling) {
    Queue env(/*gated=*/true);
    env.q().settings.strategy = QueueStrategy::singleTransfer;
    env.q().add({env.pair("A", "one"), env.pair("A", "two")}, plainOptions());
    for (std::size_t i = 0; i < 2; ++i) fs::create_directories(env.at(i).destPath);
    const std::string first = env.at(0).id;
    env.q().cancel(env.at(1).id);
    const std::string second = env.at(1).id;
    env.settleRecords();
    env.q().clearFinished();
    env.runner->release();
    env.settle();
    ASSERT_EQ(env.q().transfers().size(), 1u);
    EXPECT_TRUE(env.q().zidodevReceiptLog(first));
    EXPECT_FALSE(env.q().zidodevReceiptLog(second));
    EXPECT_TRUE(env.q().recordWriter()->isHolding(first));  // still waits for its group
}

// The end of a run is fixed on the queue's thread, but its record is made on the record thread:
// the system version is read from the disk there, and the run's per-file lists and clip count are
// taken there from the outcome, which the queue's thread shares rather than copies.
TEST(TransferManagerRecord, TheRecordOfARunIsMadeOnTheRecordThread) {
    Queue env(false, {}, std::make_shared<EngineCopyRunner>());
    auto pair = env.pair("A001", "T7");
    env.dir.write("cards/A001/CLIPS/A001C001.MOV", std::string(2'000, 'a'));
    env.dir.write("cards/A001/CLIPS/A001C002.MOV", std::string(3'000, 'b'));
    env.dir.write("cards/A001/CLIPS/notes.txt", "slate");
    // The probe is held until the test has read the record, so the record still awaits its clips.
    struct HeldProbe {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        ~HeldProbe() { release.set_value(); }
    } held;
    env.q().clipProber = [released = held.released](const std::string&, const std::vector<std::string>&,
                                                    const std::string&) {
        released.wait();
        return std::vector<ClipInfo>{};
    };
    TransferOptions options = plainOptions();
    options.probeClips = true;
    env.q().add({pair}, options);
    env.settle();

    ASSERT_EQ(env.at(0).state, TransferState::done) << env.at(0).error().value_or("");
    {
        const std::lock_guard guard(env.askedLock);
        ASSERT_FALSE(env.systemVersionAskedOn.empty());
        for (const std::thread::id& thread : env.systemVersionAskedOn)
            EXPECT_NE(thread, std::this_thread::get_id()) << "the queue's thread read the system version";
    }
    const auto record = recordOf(env, 0);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record.at("os"), "Debian GNU/Linux 12.0 (Build 6.1.0-test)");
    EXPECT_EQ(record.at("transferred").size(), 3u);
    EXPECT_EQ(record.at("clipsPending"), true);
    EXPECT_EQ(record.at("clipsExpected"), 2);
    EXPECT_TRUE(env.q().isClipProbeRunning(env.at(0).id));
}

// A real offload of a small card through the copy engine: whoever is told the transfer ended (its
// transition, the finished observer, the done event) finds its record on disk, written off the
// queue's thread; where no thread can be had, the queue writes it itself.
TEST(TransferManagerRecord, TheEndIsToldOnlyOnceTheRecordIsOnDisk) {
    for (const bool threadRefused : {false, true}) {
        SCOPED_TRACE(threadRefused ? "no record thread" : "record thread");
        Queue env(false, {}, std::make_shared<EngineCopyRunner>());
        if (threadRefused) env.refusedThreads.insert("marlox-records");
        auto pair = env.pair("A001", "T7");
        env.dir.write("cards/A001/CLIPS/A001C001.MOV", std::string(200'000, 'a'));
        env.dir.write("cards/A001/CLIPS/A001C002.MOV", std::string(3'000, 'b'));
        TransferOptions options = plainOptions();
        options.mode = CopyMode::pro;
        options.algo = HashAlgorithm::xxh64;

        // Each observer notes whether the record named by the queue was complete on disk.
        std::vector<std::string> seen;
        auto recordOnDisk = [&](const std::string& id) {
            const auto written = env.q().writtenLog(id);
            if (!written || !written->jsonPath || !written->textPath || !fs::exists(*written->textPath)) return false;
            const auto record = nlohmann::json::parse(slurp(*written->jsonPath), nullptr, false);
            return !record.is_discarded() && record.value("state", "") == "done" &&
                   record.value("transferred", nlohmann::json::array()).size() == 2;
        };
        env.q().onTransferTransition = [&](const std::string& id, TransferState, TransferState to, TransferPhase,
                                           TransferPhase) {
            if (to.isTerminal()) seen.push_back(std::string("transition ") + (recordOnDisk(id) ? "after" : "BEFORE"));
        };
        env.q().onTransferFinished = [&](const Transfer& t) {
            seen.push_back(std::string("finished ") + (recordOnDisk(t.id) ? "after" : "BEFORE"));
        };
        env.q().onEvent = [&](EventName name, const EventPayload& payload) {
            if (name != EventName::transferDone) return;
            const bool there = payload.transferLogJSONPath && fs::exists(*payload.transferLogJSONPath);
            seen.push_back(std::string("done event ") + (there ? "after" : "BEFORE"));
        };
        env.q().add({pair}, options);
        env.settle();

        ASSERT_EQ(env.at(0).state, TransferState::done) << env.at(0).error().value_or("");
        EXPECT_EQ(seen, (std::vector<std::string>{"transition after", "finished after", "done event after"}));
        const auto records = std::ranges::count(env.startedThreads, std::string("marlox-records"));
        EXPECT_EQ(records >= 1, !threadRefused);
        EXPECT_FALSE(env.q().isWritingRecords());
    }
}

// Ends without a run take the same road as a run's: a queued transfer cancelled and the dependent
// that dies with it are written on the record thread, and each is told ended only once its record
// is on disk. While the record thread is held, the queue goes on without them.
TEST(TransferManagerRecord, EndsWithoutARunAreToldOnlyOnceTheirRecordsAreOnDisk) {
    Queue env(/*gated=*/true);
    const auto pairs = env.addCascadeBehindRunning();  // a blocker keeps the two it adds queued
    ASSERT_TRUE(pairs);
    const std::string primaryId = env.at(1).id, dependentId = env.at(2).id;

    auto recordState = [&](const std::string& id) -> std::string {
        const auto written = env.q().writtenLog(id);
        if (!written || !written->jsonPath || !fs::exists(*written->jsonPath)) return "none";
        const auto record = nlohmann::json::parse(slurp(*written->jsonPath), nullptr, false);
        return record.is_discarded() ? "unreadable" : record.value("state", "");
    };
    std::vector<std::string> told;
    env.q().onTransferTransition = [&](const std::string& id, TransferState, TransferState to, TransferPhase,
                                       TransferPhase) {
        if (to.isTerminal()) told.push_back(std::string(to.rawValue()) + " record " + recordState(id));
    };
    env.q().onTransferFinished = [&](const Transfer& t) { told.push_back("finished record " + recordState(t.id)); };

    RecordGate gate(env.q());
    env.events.clear();
    env.q().cancel(primaryId);
    env.executor->runUntilIdle();
    // Held: nothing is told and nothing is written, yet the queue answers.
    EXPECT_EQ(env.at(1).state, TransferState::queued);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(fs::exists(env.dir / "logs"));
    env.q().add({env.pair("B", "three")}, plainOptions());
    env.executor->runUntilIdle();
    EXPECT_EQ(env.at(3).state, TransferState::queued);
    env.q().cancel(primaryId);  // a second cancel while the first is being recorded adds nothing

    gate.open();
    env.settleRecords();
    EXPECT_EQ(env.at(1).state, TransferState::canceled);
    EXPECT_EQ(env.at(2).state, TransferState::failed);
    EXPECT_EQ(env.at(2).failure->english(), "Primary transfer did not complete");
    EXPECT_TRUE(env.q().isDeadDependent(dependentId));
    EXPECT_EQ(told, (std::vector<std::string>{"canceled record canceled", "finished record canceled",
                                              "failed record failed", "finished record failed"}));
    EXPECT_EQ(env.eventNames(), (std::vector<std::string>{"transfer-added", "transfer-failed"}));
    ASSERT_TRUE(env.events.back().payload.transferLogJSONPath);
    EXPECT_TRUE(fs::exists(*env.events.back().payload.transferLogJSONPath));
    env.runner->release(2);
    env.settle();
}

// Record copies that cannot be written are still said on the transfer and in its finished value;
// the record in the logs root is written all the same. (A missing delivered folder for the copy
// beside the footage has its own test with the finish.)
TEST(TransferManagerRecord, UnwrittenRecordCopiesAreStillReported) {
    struct Case {
        const char* name;
        std::function<void(TransferManager::Settings&, const fs::path& blocked)> set;
        EngineText warning;
    };
    const Case cases[] = {
        {"second root", [](auto& s, const fs::path& blocked) { s.secondaryLogsRoot = (blocked / "logs").string(); },
         Logs::secondaryLogUnwritten()},
        {"receipt folder",
         [](auto& s, const fs::path& blocked) { s.receiptPlacement = ReceiptPlacement::fixedFolder((blocked / "r").string()); },
         Logs::destinationReceiptUnwritten()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue env(false, {}, std::make_shared<EngineCopyRunner>());
        // A plain file where a folder is wanted: no folder can be made below it, even as root.
        const fs::path blocked = env.dir / "blocked";
        env.dir.write("blocked", "a file");
        env.dir.write("cards/A001/C001.MOV", "frames");
        auto pair = env.pair("A001", "T7");
        c.set(env.q().settings, blocked);
        std::vector<std::string> finishedWarnings;
        env.q().onTransferFinished = [&](const Transfer& t) { finishedWarnings = t.warnings(); };
        env.q().add({pair}, plainOptions());
        env.settle();

        const Transfer& t = env.at(0);
        EXPECT_EQ(std::ranges::count(t.warningTexts, c.warning), 1) << t.error().value_or("");
        EXPECT_EQ(std::ranges::count(finishedWarnings, c.warning.english()), 1);
        const auto written = env.q().writtenLog(t.id);
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->jsonPath && fs::exists(*written->jsonPath));
    }
}
