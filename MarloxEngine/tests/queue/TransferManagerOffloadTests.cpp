// Offloads through the queue with the live copy engine: cards on temporary folders copied to
// two drives under every queue strategy, fan-out groups reading a card once for both drives,
// and the members a group leaves out.
#include "queue/TransferManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Footage.h"
#include "QueueTestSupport.h"
#include "ReferenceASCMHL.h"
#include "queue/EngineCopyRunner.h"
#include "verify/FolderVerify.h"
#include "verify/VerifySentences.h"

using namespace marlox;
using marlox::test::footage;
using marlox::test::Queue;

namespace fs = std::filesystem;

namespace {

// The fan-out copies a queue made: the destination roots of each, in order.
struct FanOutLog {
    std::mutex mutex;
    std::vector<std::vector<std::string>> calls;
    std::function<void()> beforeCopy;  // runs on the copy thread as the shared pass begins

    TransferManager::Hooks hooks() {
        TransferManager::Hooks hooks;
        hooks.fanOutCopy = [this](const CopyEngine::FanOutRequest& request) {
            std::vector<std::string> roots;
            for (const auto& d : request.destinations) roots.push_back(d.destRoot.filename().string());
            {
                std::lock_guard lock(mutex);
                calls.push_back(roots);
            }
            if (beforeCopy) beforeCopy();
            return CopyEngine::performFanOutCopy(request);
        };
        return hooks;
    }
};

// A queue over the live copy engine with two fixture cards and drives whose facts it reports.
struct Offload {
    FanOutLog fanOuts;
    Queue env;
    // Each entry "A001>One running" or "A001>One done", in the order the queue told them.
    std::vector<std::string> timeline;
    std::map<std::string, std::string> cards;  // name → source folder

    Offload() : env(false, fanOuts.hooks(), std::make_shared<EngineCopyRunner>()) {
        makeCard("A001", {{"CLIPS/A001C001.MOV", footage(1'500'000, 1)},
                          {"CLIPS/A001C002.MOV", footage(300'000, 2)},
                          {"CLIPS/A001C002.XML", "<clip/>"},
                          {".DS_Store", "litter"}});
        makeCard("B001", {{"DCIM/100CANON/IMG_0001.CR3", footage(400'000, 3)},
                          {"DCIM/100CANON/IMG_0002.CR3", footage(410'000, 4)},
                          {"PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", footage(700'000, 5)},
                          {"PRIVATE/AVCHD/BDMV/index.bdmv", "index"}});
        env.q().onTransferTransition = [this](const std::string& id, TransferState from, TransferState to,
                                              TransferPhase, TransferPhase) {
            if (from != to) timeline.push_back(env.name(id) + " " + std::string(to.rawValue()));
        };
    }

    void makeCard(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        cards[name] = env.path("cards/" + name);
        for (const auto& [rel, bytes] : files) env.dir.write("cards/" + name + "/" + rel, bytes);
        env.mounted.insert(cards[name]);
        env.sourceSizes[cards[name]] = 4'000'000;
    }

    TransferManager::Pair pair(const std::string& card, const std::string& drive) {
        auto p = env.pair(card, drive);
        p.cardRoot = cards.at(card);
        p.source.volumeUUID = "UUID-" + card;
        env.uuids[p.source.path] = p.source.volumeUUID.value();
        SafeErase::CardIdentity identity;
        identity.volumeUUID = *p.source.volumeUUID;
        identity.volumeName = card;
        identity.diskSizeBytes = 64'000'000'000;
        p.cardIdentity = identity;
        env.freeBytes[p.destRoot] = 1LL << 40;
        env.devices[p.destRoot] = "disk-" + drive;
        return p;
    }

    static TransferOptions proOptions() {
        TransferOptions options = test::plainOptions();
        options.mode = CopyMode::pro;
        options.algo = HashAlgorithm::xxh64;
        options.writeHashFile = true;
        options.writeASCMHL = true;
        options.continueExistingFolder = true;
        return options;
    }

    std::vector<std::vector<std::string>> fanOutCalls() {
        std::lock_guard lock(fanOuts.mutex);
        return fanOuts.calls;
    }
};

nlohmann::json jsonAt(const fs::path& path) { return nlohmann::json::parse(test::readFile(path)); }

}  // namespace

TEST(TransferManagerOffload, TwoCardsToTwoDrivesUnderEveryStrategy) {
    struct Case {
        QueueStrategy strategy;
        std::vector<std::vector<std::string>> fanOuts;
        // Runs start and end in batches; within a batch the two groups may interleave.
        std::vector<std::vector<std::string>> batches;
    };
    const std::vector<std::string> all = {"A001>One", "A001>Two", "B001>One", "B001>Two"};
    const Case cases[] = {
        {QueueStrategy::off, {{"One", "Two"}, {"One", "Two"}}, {all}},
        {QueueStrategy::singleSource, {{"One", "Two"}, {"One", "Two"}}, {{"A001>One", "A001>Two"}, {"B001>One", "B001>Two"}}},
        {QueueStrategy::singleDestination, {{"One", "Two"}, {"One", "Two"}},
         {{"A001>One", "A001>Two"}, {"B001>One", "B001>Two"}}},
        {QueueStrategy::singleTransfer, {}, {{"A001>One"}, {"A001>Two"}, {"B001>One"}, {"B001>Two"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.strategy.rawValue()));
        Offload o;
        o.env.q().settings.strategy = c.strategy;
        o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two"), o.pair("B001", "One"), o.pair("B001", "Two")},
                      Offload::proOptions());
        o.env.settle();

        EXPECT_EQ(o.fanOutCalls(), c.fanOuts);
        // Every run of a batch starts before any of them ends, and the next batch starts only
        // after the whole batch has ended. A group's members end together, in the group's order.
        std::size_t at = 0;
        for (const auto& batch : c.batches) {
            std::set<std::string> running, done;
            for (std::size_t i = 0; i < batch.size(); ++i, ++at) {
                ASSERT_LT(at, o.timeline.size());
                running.insert(o.timeline[at]);
            }
            for (std::size_t i = 0; i < batch.size(); ++i, ++at) {
                ASSERT_LT(at, o.timeline.size());
                done.insert(o.timeline[at]);
            }
            for (const auto& name : batch) {
                EXPECT_EQ(running.count(name + " running"), 1u) << name;
                EXPECT_EQ(done.count(name + " done"), 1u) << name;
            }
        }
        EXPECT_EQ(at, o.timeline.size());
        const auto position = [&](const std::string& entry) {
            return std::find(o.timeline.begin(), o.timeline.end(), entry) - o.timeline.begin();
        };
        if (!c.fanOuts.empty()) {
            EXPECT_EQ(position("A001>Two done"), position("A001>One done") + 1);
            EXPECT_EQ(position("B001>Two done"), position("B001>One done") + 1);
        }

        // Events: four added, four done, and all-idle once, last.
        const auto names = o.env.eventNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "transfer-added"), 4);
        EXPECT_EQ(std::count(names.begin(), names.end(), "transfer-done"), 4);
        EXPECT_EQ(std::count(names.begin(), names.end(), "all-idle"), 1);
        EXPECT_EQ(names.back(), "all-idle");

        ASSERT_EQ(o.env.q().transfers().size(), 4u);
        for (const Transfer& t : o.env.q().transfers()) {
            SCOPED_TRACE(o.env.name(t.id));
            EXPECT_EQ(t.state, TransferState::done) << t.error().value_or("");
            const fs::path delivered = t.destPath;
            const fs::path card = t.source.path;
            for (const auto& entry : fs::recursive_directory_iterator(card)) {
                if (!entry.is_regular_file()) continue;
                const auto rel = entry.path().lexically_relative(card);
                if (rel == ".DS_Store" || rel == ".marlox-zidodev.json") continue;
                EXPECT_EQ(test::readFile(delivered / rel), test::readFile(entry.path())) << rel;
            }
            EXPECT_FALSE(fs::exists(delivered / ".DS_Store"));
            EXPECT_TRUE(fs::exists(delivered / (t.source.name + ".xxh")));
            EXPECT_TRUE(fs::exists(delivered / "ascmhl" / "ascmhl_chain.xml"));
            // The destination record proves the card in the delivered folder.
            EXPECT_TRUE(fs::exists(delivered / ".marlox-card.json"));

            const auto written = o.env.q().writtenLog(t.id);
            ASSERT_TRUE(written && written->jsonPath && written->textPath);
            const auto record = jsonAt(*written->jsonPath);
            EXPECT_EQ(record.at("state"), "done");
            EXPECT_EQ(record.at("mode"), "pro");
            EXPECT_EQ(record.at("copiedFiles"), t.source.name == "A001" ? 3 : 4);
            EXPECT_EQ(record.at("destPath"), t.destPath);
            EXPECT_TRUE(fs::is_regular_file(*written->textPath));
        }
        // Each card's own record lists both drives it was offloaded to.
        for (const auto& [name, root] : o.cards) {
            const auto record = jsonAt(fs::path(root) / ".marlox-zidodev.json");
            std::set<std::string> destinations;
            for (const auto& ingest : record.at("ingests")) destinations.insert(ingest.at("destination"));
            EXPECT_EQ(destinations.size(), 2u) << name;
        }
    }
}

// Right after an offload the delivered folder verifies clean, by this system and by the
// format's reference tool: a "._" companion the card carried is copied, listed and found again,
// and the receipt in the Reports folder and the record beside the footage are no footage.
TEST(TransferManagerOffload, ADeliveredFolderVerifiesCleanRightAfterItsOffload) {
    Offload o;
    o.makeCard("C001", {{"CLIPS/C001C001.MOV", footage(200'000, 6)},
                        {"CLIPS/._C001C001.MOV", footage(4'096, 7)},
                        {"CLIPS/C001C002.MOV", footage(90'000, 8)}});
    o.env.q().settings.receiptPlacement = ReceiptPlacement::inSubfolder("Reports");
    o.env.q().settings.writesLogJSONToDestination = true;
    // The footage, the receipt and the records are the subject here; the checksum list's own
    // pattern is tested with the list writers.
    TransferOptions options = Offload::proOptions();
    options.writeHashFile = false;
    o.env.q().add({o.pair("C001", "One")}, options);
    o.env.settle();

    ASSERT_EQ(o.env.q().transfers().size(), 1u);
    const Transfer& t = o.env.q().transfers().front();
    ASSERT_EQ(t.state, TransferState::done) << t.error().value_or("");
    const fs::path delivered = t.destPath;
    EXPECT_TRUE(fs::exists(delivered / "CLIPS/._C001C001.MOV"));
    const auto written = o.env.q().writtenLog(t.id);
    ASSERT_TRUE(written && written->textPath);
    EXPECT_EQ(fs::path(*written->textPath).parent_path(), delivered / "Reports");

    const VerifyFolder::Result r = VerifyFolder::verify(delivered, std::nullopt, true, std::nullopt, {}, {});
    EXPECT_TRUE(r.passed()) << VerifyFolder::verdictSentence(r);
    std::vector<std::string> matched, unexpected;
    for (const auto& v : r.matched) matched.push_back(v.rel);
    for (const auto* list : {&r.missing, &r.extra, &r.corrupted, &r.unreadable})
        for (const auto& v : *list) unexpected.push_back(v.rel);
    EXPECT_EQ(matched, (std::vector<std::string>{"CLIPS/._C001C001.MOV", "CLIPS/C001C001.MOV", "CLIPS/C001C002.MOV"}));
    EXPECT_EQ(unexpected, std::vector<std::string>{});

    const auto tool = test::referenceASCMHL();
    if (!tool) GTEST_SKIP() << test::kReferenceMissing;
    // An offload's generation carries no directory hashes, which the tool's directory check needs.
    EXPECT_EQ(test::referenceComplaints(*tool, delivered, false), std::vector<std::string>{});
}

TEST(TransferManagerOffload, GroupLeavesOutMembersCancelledBeforeTheirRun) {
    struct Case {
        std::set<std::string> cancelled;
        std::vector<std::string> copiedTo;
    };
    const Case cases[] = {
        {{"Two"}, {"One", "Three"}},
        {{"Two", "Three"}, {"One"}},  // one member left: an ordinary copy to one drive
    };
    for (const Case& c : cases) {
        Offload o;
        o.env.q().settings.strategy = QueueStrategy::off;
        o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two"), o.pair("A001", "Three")}, Offload::proOptions());
        // The others are cancelled while the group's first member is being started.
        bool cancelling = false;
        o.env.q().onTransferTransition = [&](const std::string& id, TransferState, TransferState to, TransferPhase,
                                             TransferPhase) {
            o.timeline.push_back(o.env.name(id) + " " + std::string(to.rawValue()));
            if (cancelling || o.env.name(id) != "A001>One" || to != TransferState::running) return;
            cancelling = true;
            for (const Transfer& t : o.env.q().transfers()) {
                if (c.cancelled.count(fs::path(t.destRoot).filename().string())) o.env.q().cancel(t.id);
            }
        };
        o.env.settle();

        EXPECT_EQ(o.fanOutCalls(), (std::vector<std::vector<std::string>>{c.copiedTo}));
        for (const Transfer& t : o.env.q().transfers()) {
            const std::string drive = fs::path(t.destRoot).filename().string();
            SCOPED_TRACE(drive);
            if (c.cancelled.count(drive)) {
                EXPECT_EQ(t.state, TransferState::canceled);
                EXPECT_FALSE(fs::exists(t.destPath));
            } else {
                EXPECT_EQ(t.state, TransferState::done) << t.error().value_or("");
                EXPECT_EQ(test::readFile(fs::path(t.destPath) / "CLIPS/A001C001.MOV"), footage(1'500'000, 1));
            }
        }
    }
}

TEST(TransferManagerOffload, MemberCancelledWhileTheGroupCopiesEndsCanceledAndTheOtherDone) {
    Offload o;
    o.env.q().settings.strategy = QueueStrategy::off;
    o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two")}, Offload::proOptions());
    // Stop pressed for drive Two as the shared pass begins: the flag cancel sets on a running copy.
    auto box = o.env.q().cancelBox(o.env.at(1).id);
    ASSERT_TRUE(box);
    o.fanOuts.beforeCopy = [box] { box->cancel(); };
    o.env.settle();

    EXPECT_EQ(o.fanOutCalls(), (std::vector<std::vector<std::string>>{{"One", "Two"}}));
    const Transfer& one = o.env.at(0);
    const Transfer& two = o.env.at(1);
    EXPECT_EQ(one.state, TransferState::done) << one.error().value_or("");
    EXPECT_EQ(test::readFile(fs::path(one.destPath) / "CLIPS/A001C001.MOV"), footage(1'500'000, 1));
    EXPECT_EQ(two.state, TransferState::canceled);
    EXPECT_FALSE(fs::exists(fs::path(two.destPath) / "A001.xxh"));
}

TEST(TransferManagerOffload, AMoveAskedOfASharedCardCopiesInOneGroupAndSaysWhy) {
    Offload o;
    o.env.q().settings.strategy = QueueStrategy::off;
    TransferOptions options = Offload::proOptions();
    options.moveWhenSameVolume = true;
    options.crossVolumeMove = true;
    o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two")}, options);
    o.env.settle();

    EXPECT_EQ(o.fanOutCalls(), (std::vector<std::vector<std::string>>{{"One", "Two"}}));
    EXPECT_TRUE(fs::exists(fs::path(o.cards["A001"]) / "CLIPS/A001C001.MOV"));  // nothing moved
    for (const Transfer& t : o.env.q().transfers()) {
        EXPECT_EQ(t.state, TransferState::done) << t.error().value_or("");
        const auto note = o.env.q().suppressedMoveNote(t.id);
        ASSERT_TRUE(note);
        EXPECT_TRUE(std::any_of(t.warningTexts.begin(), t.warningTexts.end(),
                                [&](const EngineText& w) { return w.english() == note->english(); }));
    }
}

TEST(TransferManagerOffload, GroupingFollowsWhatTheDrivesAlreadyHold) {
    struct Case {
        const char* name;
        CopyMode mode;
        std::vector<std::string> prepared;  // made under the drives before the batch starts
        bool grouped;
    };
    const Case cases[] = {
        {"new folders on both drives", CopyMode::pro, {}, true},
        {"one drive already holds the folder", CopyMode::pro, {"One/A001"}, false},
        {"both drives hold the folder", CopyMode::pro, {"One/A001", "Two/A001"}, true},
        {"an earlier chain in pro mode", CopyMode::pro, {"One/A001/ascmhl/ascmhl_chain.xml", "Two/A001/ascmhl/ascmhl_chain.xml"}, false},
        {"an earlier chain in verified mode", CopyMode::verified, {"One/A001/ascmhl/ascmhl_chain.xml", "Two/A001/ascmhl/ascmhl_chain.xml"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offload o;
        TransferOptions options = Offload::proOptions();
        options.mode = c.mode;
        o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two")}, options);
        for (const auto& rel : c.prepared) {
            if (rel.ends_with(".xml")) {
                o.env.dir.write("drives/" + rel, "<chain/>");
            } else {
                fs::create_directories(o.env.dir / ("drives/" + rel));
            }
        }
        const std::vector<std::string> ids = {o.env.at(0).id, o.env.at(1).id};
        const auto groups = o.env.q().fanOutGroups(ids);
        EXPECT_EQ(groups.empty(), !c.grouped);
        if (c.grouped) {
            EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{ids}));
        }
    }

    // A per-file layout writes under the root itself, which both drives hold.
    Offload o;
    TransferOptions perFile = Offload::proOptions();
    perFile.folderFormat = "{File Extension}";
    o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two")}, perFile);
    auto candidate = o.env.q().fanOutCandidate(o.env.at(0).id);
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(candidate->destinationFolderExists);

    // A scripted runner never groups.
    Queue scripted;
    scripted.q().add({scripted.pair("A001", "One"), scripted.pair("A001", "Two")}, test::plainOptions());
    EXPECT_TRUE(scripted.q().fanOutGroups({scripted.at(0).id, scripted.at(1).id}).empty());
}

// A fan-out copy that throws, or whose thread cannot be started, ends every member failed with
// the reason instead of ending the process.
TEST(TransferManagerOffload, FanOutThatThrowsOrCannotStartFailsEveryMember) {
    struct Case {
        const char* name;
        bool throws;
        std::string failure;
    };
    const Case cases[] = {
        {"throws", true, "The copy stopped on an unexpected error: the shared read broke"},
        {"no thread", false,
         "The copy could not be started: no thread for marlox-fanout: " +
             std::make_error_code(std::errc::resource_unavailable_try_again).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offload o;
        if (c.throws) o.fanOuts.beforeCopy = [] { throw std::runtime_error("the shared read broke"); };
        else o.env.refusedThreads = {"marlox-fanout"};
        o.env.q().add({o.pair("A001", "One"), o.pair("A001", "Two")}, Offload::proOptions());
        o.env.settle();
        ASSERT_EQ(o.env.q().transfers().size(), 2u);
        for (const Transfer& t : o.env.q().transfers()) {
            EXPECT_EQ(t.state, TransferState::failed) << o.env.name(t.id);
            ASSERT_TRUE(t.failure);
            EXPECT_EQ(t.failure->english(), c.failure);
        }
        EXPECT_EQ(o.fanOutCalls().size(), c.throws ? 1u : 0u);
    }
}
