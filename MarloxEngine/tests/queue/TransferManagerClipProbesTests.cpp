// Clip probes of done transfers: when one is planned, what lands (record rewrite, warnings,
// events), the callers that wait for probes, clearing while a probe runs, and the badges.
#include <gtest/gtest.h>

#include <condition_variable>

#include "QueueFixture.h"
#include "records/RecordFiles.h"

namespace marlox {
namespace {

using test::QueueFixture;
using Badge = PostDeliveryBadge;
using WriteOutcome = TransferRecordWriter::WriteOutcome;

ClipInfo clip(std::string rel) {
    ClipInfo info;
    info.rel = std::move(rel);
    return info;
}

// A prober that holds each probe until the test releases its destination root, and records
// what it was asked.
class GatedProber {
public:
    struct Call {
        std::string root;
        std::vector<std::string> rels;
        std::string cacheDir;
    };

    TransferManager::ClipProber prober() {
        return [this](const std::string& root, const std::vector<std::string>& rels, const std::string& cacheDir) {
            std::unique_lock lock(mutex_);
            calls_.push_back({root, rels, cacheDir});
            changed_.wait(lock, [&] { return open_ || released_.count(root) > 0; });
            return std::vector<ClipInfo>{clip(rels.front())};
        };
    }
    void release(const std::string& root) {
        std::lock_guard lock(mutex_);
        released_.insert(root);
        changed_.notify_all();
    }
    void openAll() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> released_;
    bool open_ = false;
    std::vector<Call> calls_;
};

// The record writer as the queue sees it: holds each record until its clips arrive.
struct FakeWriter {
    std::set<std::string> held;
    std::set<std::string> unwritten;
    std::map<std::string, std::vector<ClipInfo>> applied;
    std::optional<WriteOutcome> answer = WriteOutcome{true, false, false};

    TransferManager::Hooks hooks() {
        TransferManager::Hooks hooks;
        hooks.applyClips = [this](const std::vector<ClipInfo>& clips, const std::string& id) -> std::optional<WriteOutcome> {
            if (held.erase(id) == 0) return std::nullopt;
            applied[id] = clips;
            return answer;
        };
        hooks.recordHeld = [this](const std::string& id) { return held.count(id) > 0; };
        hooks.recordUnwritten = [this](const std::string& id) { return unwritten.count(id) > 0; };
        return hooks;
    }
};

struct ProbeQueue {
    FakeWriter writer;
    GatedProber gate;
    QueueFixture env{writer.hooks()};

    ProbeQueue() {
        env.q().settings.clipCacheDir = (env.dir / "thumbs").string();
        env.q().clipProber = gate.prober();
        env.runner->outcome = [](const std::string&, const std::string& folder) {
            TransferOutcome outcome(TransferOutcome::Disposition::done);
            outcome.transferredRels = {folder + "/A001C001.mov", folder + "/A001C001.xml"};
            outcome.destPathFinal = folder;
            return outcome;
        };
    }
    // The queue waits for its probe threads when it goes, so probes still held are let go first.
    ~ProbeQueue() { gate.openAll(); }
    // Adds one card to each named drive with clip probing on and runs them to done; each
    // finished record is held by the writer, as the record step leaves it.
    std::vector<std::string> deliver(const std::vector<std::string>& drives) {
        std::vector<TransferManager::Pair> pairs;
        for (const auto& drive : drives) pairs.push_back(env.pair("A001", env.localRoot(drive)));
        TransferOptions options = QueueFixture::options();
        options.probeClips = true;
        env.q().add(pairs, options);
        std::vector<std::string> ids;
        for (const auto& t : env.q().transfers()) {
            ids.push_back(t.id);
            writer.held.insert(t.id);
        }
        env.settle();
        return ids;
    }
    // Waits (really) for probe results to come back until this probe has landed.
    void waitLanded(const std::string& id) {
        while (env.q().isClipProbeRunning(id)) ASSERT_TRUE(env.executor->waitForPost()) << "no probe came back";
        env.executor->runUntilIdle();
    }
    const Transfer& at(std::size_t i) const { return env.at(i); }
};

std::size_t countEnglish(const std::vector<EngineText>& texts, const EngineText& text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(texts, [&](const EngineText& t) { return t.english() == text.english(); }));
}

// MARK: Planning

TEST(TransferManagerClipProbes, PlanOnlyForDoneLocalTransfersThatWroteClips) {
    QueueFixture env;
    TransferOptions on = QueueFixture::options();
    on.probeClips = true;
    env.q().add({env.pair("A001", env.localRoot("one"))}, on);
    env.q().add({env.pair("B001", env.localRoot("two"))}, QueueFixture::options());
    env.q().add({env.pair("C001", "s3://media/day1")}, on);
    Transfer probed = env.at(0), optedOut = env.at(1), bucket = env.at(2);
    probed.state = optedOut.state = bucket.state = TransferState::done;

    auto outcomeWith = [](std::vector<std::string> rels, std::optional<std::string> final) {
        TransferOutcome outcome(TransferOutcome::Disposition::done);
        outcome.transferredRels = std::move(rels);
        outcome.destPathFinal = std::move(final);
        return outcome;
    };
    const TransferOutcome clips = outcomeWith({"A001/C001.MOV", "A001/C001.xml"}, "/d/A001");
    Transfer failed = probed;
    failed.state = TransferState::failed;

    struct Case {
        std::string name;
        Transfer transfer;
        TransferOutcome outcome;
    };
    const std::vector<Case> none{
        {"bucket destination", bucket, clips},
        {"probing off", optedOut, clips},
        {"not done", failed, clips},
        {"wrote no files", probed, outcomeWith({}, "/d/A001")},
        {"no clip extension", probed, outcomeWith({"A001/notes.txt", "A001/C001.xml"}, "/d/A001")},
        {"no delivered folder", probed, outcomeWith({"A001/C001.mov"}, std::nullopt)},
        {"empty delivered folder", probed, outcomeWith({"A001/C001.mov"}, std::string())},
    };
    // A probe runs when it is wanted and the delivered files hold a clip.
    auto probes = [&](const Transfer& transfer, const TransferOutcome& outcome) {
        return env.q().clipProbeWanted(transfer, outcome) &&
               TransferManager::expectedClipCount(outcome.transferredRels) >= 1;
    };
    for (const Case& c : none) EXPECT_FALSE(probes(c.transfer, c.outcome)) << c.name;

    EXPECT_TRUE(probes(probed, clips));
    EXPECT_EQ(TransferManager::expectedClipCount(clips.transferredRels), 1);

    std::vector<std::string> many;
    for (int i = 0; i < 800; ++i) many.push_back("A001/C" + std::to_string(i) + ".mov");
    EXPECT_EQ(TransferManager::expectedClipCount(many), 500);

    env.q().settings.writesLogs = false;
    EXPECT_FALSE(probes(probed, clips)) << "no records, no probe";
}

TEST(TransferManagerClipProbes, TransferWithoutPlanStartsNoProbe) {
    ProbeQueue pq;
    pq.env.runner->outcome = [](const std::string&, const std::string& folder) {
        TransferOutcome outcome(TransferOutcome::Disposition::done);
        outcome.transferredRels = {folder + "/notes.txt"};
        outcome.destPathFinal = folder;
        return outcome;
    };
    const auto ids = pq.deliver({"one"});
    EXPECT_FALSE(pq.env.q().isClipProbeRunning(ids[0]));
    EXPECT_TRUE(pq.gate.calls().empty());
    EXPECT_TRUE(pq.env.q().postDeliveryWork().empty());
    for (const auto& e : pq.env.eventNames()) EXPECT_NE(e, "transfer-record-final");
}

// MARK: Landing

TEST(TransferManagerClipProbes, LandedProbeRewritesRecordAndFiresRecordFinal) {
    ProbeQueue pq;
    pq.writer.answer = WriteOutcome{true, false, true};  // the copy beside the footage failed
    const auto ids = pq.deliver({"one"});
    ASSERT_TRUE(pq.env.q().isClipProbeRunning(ids[0]));
    pq.env.q().refreshPostDeliveryFromWriter();  // the record step that held the record
    EXPECT_EQ(pq.env.q().postDelivery(ids[0]), Badge::working);

    pq.gate.release(pq.at(0).destRoot);
    pq.waitLanded(ids[0]);

    const auto calls = pq.gate.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].root, pq.at(0).destRoot);
    EXPECT_EQ(calls[0].rels, (std::vector<std::string>{"A001/A001C001.mov", "A001/A001C001.xml"}));
    EXPECT_EQ(calls[0].cacheDir, *pq.env.q().settings.clipCacheDir);
    EXPECT_EQ(pq.writer.applied[ids[0]], (std::vector<ClipInfo>{clip("A001/A001C001.mov")}));

    const auto& warnings = pq.at(0).warningTexts;
    EXPECT_EQ(countEnglish(warnings, Logs::destinationLogUnwritten()), 1u);
    EXPECT_EQ(countEnglish(warnings, Logs::recordRewriteUnwritten()), 0u);
    EXPECT_EQ(countEnglish(warnings, Logs::secondaryLogUnwritten()), 0u);
    ASSERT_EQ(pq.env.events.back().name, "transfer-record-final");
    EXPECT_EQ(pq.env.events.back().payload.status, "record-final");
    EXPECT_EQ(pq.env.events.back().payload.transferId, ids[0]);
    const auto recordPath = pq.env.events.back().payload.transferLogJSONPath;
    ASSERT_TRUE(recordPath);
    EXPECT_TRUE(recordPath->starts_with((pq.env.dir / "logs").string()));
    EXPECT_TRUE(recordPath->ends_with(ids[0] + ".json"));
    EXPECT_EQ(pq.env.q().postDelivery(ids[0]), Badge::complete);
    EXPECT_TRUE(pq.env.q().hasClipProbeLanded(ids[0]));
}

TEST(TransferManagerClipProbes, RecordNoLongerHeldGivesWarningOnceAndReportFailed) {
    ProbeQueue pq;
    // The run already carried the same warning: it is not added a second time.
    pq.env.runner->outcome = [](const std::string&, const std::string& folder) {
        TransferOutcome outcome(TransferOutcome::Disposition::done);
        outcome.transferredRels = {folder + "/A001C001.mov"};
        outcome.destPathFinal = folder;
        outcome.warningTexts = {Logs::recordRewriteUnwritten()};
        return outcome;
    };
    const auto ids = pq.deliver({"one"});
    pq.writer.held.clear();  // the writer dropped the record
    pq.gate.release(pq.at(0).destRoot);
    pq.waitLanded(ids[0]);

    EXPECT_EQ(countEnglish(pq.at(0).warningTexts, Logs::recordRewriteUnwritten()), 1u);
    ASSERT_EQ(pq.env.events.back().name, "transfer-report-failed");
    EXPECT_EQ(pq.env.events.back().payload.status, "record-unwritten");
    EXPECT_EQ(pq.env.events.back().payload.errorMessage, Logs::recordRewriteUnwritten().english());
    EXPECT_EQ(pq.env.events.back().payload.transferId, ids[0]);
}

// MARK: Waiting for probes

TEST(TransferManagerClipProbes, AwaitReturnsAtOnceWithoutRunningProbesOrTimeout) {
    ProbeQueue pq;
    const auto ids = pq.deliver({"one"});
    int returned = 0;
    pq.env.q().awaitClipProbes({ids[0]}, 0, [&] { ++returned; });
    pq.env.q().awaitClipProbes({"no-such-id"}, 90, [&] { ++returned; });
    pq.env.q().awaitClipProbes({}, 90, [&] { ++returned; });
    EXPECT_EQ(returned, 3);
    pq.gate.openAll();
    pq.waitLanded(ids[0]);
}

TEST(TransferManagerClipProbes, OverlappingWaitersAreEachReleasedByTheirOwnLastProbe) {
    ProbeQueue pq;
    const auto ids = pq.deliver({"one", "two"});
    ASSERT_EQ(ids.size(), 2u);
    bool first = false, both = false;
    pq.env.q().awaitClipProbes({ids[0]}, 90, [&] { first = true; });
    pq.env.q().awaitClipProbes({ids[0], ids[1]}, 5, [&] { both = true; });

    pq.gate.release(pq.at(0).destRoot);
    pq.waitLanded(ids[0]);
    EXPECT_TRUE(first);
    EXPECT_FALSE(both);

    // The second caller's probe outlives its timeout: it returns, and the probe goes on.
    pq.env.executor->advance(std::chrono::seconds(5));
    EXPECT_TRUE(both);
    EXPECT_TRUE(pq.env.q().isClipProbeRunning(ids[1]));
    pq.gate.release(pq.at(1).destRoot);
    pq.waitLanded(ids[1]);
    EXPECT_EQ(pq.env.events.back().name, "transfer-record-final");
    EXPECT_EQ(pq.env.events.back().payload.transferId, ids[1]);
}

TEST(TransferManagerClipProbes, ClearingDuringProbeReleasesWaitersAndLaterReportsUnwritten) {
    ProbeQueue pq;
    const auto ids = pq.deliver({"one"});
    bool returned = false;
    pq.env.q().awaitClipProbes({ids[0]}, 90, [&] { returned = true; });
    pq.writer.held.clear();  // forgetting drops the record from the writer too
    pq.env.q().clearFinished();
    pq.env.executor->runUntilIdle();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(pq.env.q().hasClipProbeLanded(ids[0]));

    pq.gate.release(pq.env.dir.path() / "drives" / "one");
    while (pq.env.eventNames().back() != "transfer-report-failed") {
        ASSERT_TRUE(pq.env.executor->waitForPost()) << "the probe never came back";
    }
    EXPECT_EQ(pq.env.events.back().payload.status, "record-unwritten");
    EXPECT_TRUE(pq.env.q().transfers().empty());
}

// MARK: Badges

TEST(TransferManagerClipProbes, BadgesFollowTheWriterAndStayFinal) {
    QueueFixture env;
    env.q().add({env.pair("A001", env.localRoot("one")), env.pair("A001", env.localRoot("two"))},
                QueueFixture::options());
    const std::string a = env.at(0).id, b = env.at(1).id;
    auto badge = [&](const std::string& id) { return env.q().postDelivery(id); };

    env.q().refreshPostDelivery({}, {});
    EXPECT_TRUE(env.q().postDeliveryWork().empty()) << "never held, never unwritten: no badge";
    env.q().refreshPostDelivery({a, b}, {});
    EXPECT_EQ(badge(a), Badge::working);
    EXPECT_EQ(badge(b), Badge::working);
    env.q().refreshPostDelivery({b}, {});
    EXPECT_EQ(badge(a), Badge::complete);
    EXPECT_EQ(badge(b), Badge::working);
    env.q().refreshPostDelivery({}, {b});
    EXPECT_EQ(badge(b), Badge::failed);
    env.q().refreshPostDelivery({a, b}, {});
    EXPECT_EQ(badge(a), Badge::complete) << "final badges never change";
    EXPECT_EQ(badge(b), Badge::failed);
    EXPECT_TRUE(env.q().canStillLand(env.at(0))) << "both members of the group are listed";
}

// MARK: Probes that fail

// A prober that throws, or a probe thread the system will not start, lands with no clips: the
// record is still finished, waiters are released and the transfer says why, staying done.
TEST(TransferManagerClipProbes, FailedOrUnstartedProbeLandsWithoutClipsAndSaysWhy) {
    struct Case {
        const char* name;
        bool refuseThread;
        std::string reason;
    };
    const Case cases[] = {
        {"prober throws", false, "thumbnail cache is read-only"},
        {"no thread", true,
         "no thread for marlox-clips: " + std::make_error_code(std::errc::resource_unavailable_try_again).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeQueue pq;
        pq.env.q().clipProber = [](const std::string&, const std::vector<std::string>&,
                                   const std::string&) -> std::vector<ClipInfo> {
            throw std::runtime_error("thumbnail cache is read-only");
        };
        if (c.refuseThread) pq.env.refusedThreads = {"marlox-clips"};
        const auto ids = pq.deliver({"one"});
        bool released = false;
        pq.env.q().awaitClipProbes(ids, 600, [&] { released = true; });
        pq.waitLanded(ids[0]);

        EXPECT_TRUE(released);
        EXPECT_TRUE(pq.env.q().hasClipProbeLanded(ids[0]));
        EXPECT_EQ(pq.at(0).state, TransferState::done);
        EXPECT_TRUE(pq.writer.applied.at(ids[0]).empty());
        ASSERT_EQ(pq.at(0).warningTexts.size(), 1u);
        EXPECT_EQ(pq.at(0).warningTexts[0].english(), "The clips of this transfer could not be read (" + c.reason +
                                                          "), so its record lists none. The copies are unaffected.");
        EXPECT_EQ(pq.env.events.back().name, "transfer-record-final");
    }
}

}  // namespace
}  // namespace marlox
