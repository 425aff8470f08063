#include "automation/EventCenter.h"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "records/Logs.h"

namespace marlox {
namespace {

using test::TempDir;

const Moment kFiring = momentFromEpoch(1741370645);  // 2025-03-07T18:04:05Z

std::vector<std::string> lines(const std::filesystem::path& file) {
    std::istringstream in(test::readFile(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Waits (up to 30 s) until the condition holds.
template <typename Pred>
bool eventually(std::mutex& lock, std::condition_variable& changed, Pred pred) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(30), pred);
}

TEST(EventScriptsPrefsTests, ConfigDefaultsSetAndJson) {
    EventScriptsPrefs prefs;
    for (auto event : EventName::allCases()) EXPECT_EQ(prefs.config(event), EventScriptConfig{});
    prefs.set({"", true}, EventName::allIdle);
    EXPECT_EQ(prefs.config(EventName::allIdle), (EventScriptConfig{"", true}));
    EXPECT_EQ(EventScriptsPrefs::fromJson(prefs.toJson()), prefs);

    EXPECT_EQ(EventScriptsPrefs::fromJson(nlohmann::json::parse(R"({"scripts":{}})")), EventScriptsPrefs{});
    EXPECT_FALSE(EventScriptsPrefs::fromJson(nlohmann::json::parse("{}")));
    EXPECT_FALSE(EventScriptsPrefs::fromJson(nlohmann::json::parse(R"({"scripts":{"all-idle":{"command":"x"}}})")));
    const auto unknown = EventScriptsPrefs::fromJson(nlohmann::json::parse(R"({"scripts":{"nope":{"command":"x","enabled":true}}})"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->scripts.size(), 1u);
}

TEST(EventRecordTests, JsonFormsAndLogLines) {
    EventRecord bare{"ID", "2025-03-07T18:04:05Z", "app-started", false, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.toJson().dump(), R"({"id":"ID","ts":"2025-03-07T18:04:05Z","event":"app-started","ran":false})");
    EventRecord full = bare;
    full.status = "done";
    full.sourceName = "A001";
    full.result = EventScriptResult{3, std::nullopt, false, std::nullopt};
    EXPECT_EQ(EventRecord::fromJson(full.toJson()), full);
    EXPECT_EQ(EventRecord::fromJson(bare.toJson()), bare);
    EXPECT_FALSE(EventRecord::fromJson(nlohmann::json::parse(R"({"id":"a","ts":"b","event":"c"})")));

    EventPayload payload;
    payload.sourceName = "A001";
    payload.status = "done";
    const auto made = EventRecord::make(EventName::transferDone, true, payload, kFiring);
    EXPECT_EQ(made.ts, "2025-03-07T18:04:05Z");
    EXPECT_EQ(made.id.size(), 36u);
    EXPECT_EQ(made.id.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(made.sourceName, "A001");
    EXPECT_EQ(made.status, "done");

    const auto result = bare.resultLine(EventScriptResult{3, std::nullopt, false, std::nullopt}, "T1", kFiring);
    EXPECT_EQ(result.dump(), R"({"event":"app-started","exitStatus":3,"ok":false,"record":"ID","result":"exit","timedOut":false,"transferId":"T1","ts":"2025-03-07T18:04:05Z"})");
}

TEST(EventCenterTests, FiringLineIsWrittenWhetherOrNotAHookRuns) {
    TempDir dir;
    auto runner = std::make_shared<InertEventScriptRunner>();
    EventCenter center(runner, dir / "logs", [] { return kFiring; });

    const auto record = center.fire(EventName::appStarted, {}, {});
    EXPECT_FALSE(record.ran);
    EXPECT_TRUE(runner->received().empty());
    auto written = lines(dir / "logs" / "events.jsonl");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], R"({"event":"app-started","id":")" + record.id + R"(","ran":false,"ts":"2025-03-07T18:04:05Z"})");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "logs" / "events.jsonl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Every payload value is a string; slashes are escaped.
    EventPayload payload;
    payload.sourcePath = "/media/dit/A001";
    payload.bytesCopied = 1048576;
    payload.durationSec = 12.5;
    payload.transferId = "T1";
    const auto second = center.fire(EventName::transferDone, payload, {"  \n ", true});
    written = lines(dir / "logs" / "events.jsonl");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], R"({"bytesCopied":"1048576","durationSec":"12.500","event":"transfer-done","id":")" + second.id +
                              R"(","ran":false,"sourcePath":"\/media\/dit\/A001","transferId":"T1","ts":"2025-03-07T18:04:05Z"})");
    EXPECT_TRUE(runner->received().empty()) << "a blank command is a disabled hook";
}

TEST(EventCenterTests, InertRunnerGetsTheTrimmedCommandAndNoResultLine) {
    TempDir dir;
    auto runner = std::make_shared<InertEventScriptRunner>();
    EventCenter center(runner, dir.path());
    bool told = false;
    center.onResult = [&](const EventRecord&, const EventScriptResult&) { told = true; };
    const auto record = center.fire(EventName::allIdle, {}, {"  say done \n", true});
    EXPECT_FALSE(record.ran);
    EXPECT_EQ(runner->received(), std::vector<std::string>{"say done"});
    EXPECT_EQ(lines(dir / "events.jsonl").size(), 1u);
    EXPECT_FALSE(told);
}

// A hook path is bytes: trimming the command once turned a Latin-1 "é" into U+FFFD, so the hook
// run was another file.
TEST(EventCenterTests, HookCommandKeepsBytesThatAreNotUtf8) {
    TempDir dir;
    auto runner = std::make_shared<InertEventScriptRunner>();
    EventCenter center(runner, dir.path());
    center.fire(EventName::allIdle, {}, {" /srv/hooks/caf\xe9.sh \n", true});
    EXPECT_EQ(runner->received(), std::vector<std::string>{"/srv/hooks/caf\xe9.sh"});
}

TEST(EventCenterTests, KeepsTheTwentyNewestRecords) {
    TempDir dir;
    EventCenter center(std::make_shared<InertEventScriptRunner>(), dir.path());
    std::vector<std::string> ids;
    for (int i = 0; i < 25; ++i) ids.push_back(center.fire(EventName::diskAdded, {}, {}).id);
    ASSERT_EQ(center.recent().size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(center.recent()[i].id, ids[24 - i]);
}

TEST(EventCenterTests, DefaultLogsFolderIsCreatedOnFirstFiring) {
    TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    EventCenter center(std::make_shared<InertEventScriptRunner>(), std::nullopt);
    center.fire(EventName::appStarted, {}, {});
    EXPECT_EQ(center.logFile(), Logs::defaultLogsRoot() / "events.jsonl");
    EXPECT_EQ(lines(center.logFile()).size(), 1u);
}

TEST(EventCenterTests, RealHookReportsItsResultLineAndOnResult) {
    TempDir dir;
    EventCenter center(std::make_shared<ProcessEventScriptRunner>(0.2), dir.path());
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<EventRecord, EventScriptResult>> results;
    center.onResult = [&](const EventRecord& r, const EventScriptResult& result) {
        std::lock_guard guard(lock);
        results.emplace_back(r, result);
        changed.notify_all();
    };
    EventPayload payload;
    payload.transferId = "T7";
    payload.sourceName = "A001";
    const auto ok = center.fire(EventName::transferDone, payload, {"[ \"$MARLOX_SOURCE_NAME\" = A001 ] && [ \"$MARLOX_EVENT\" = transfer-done ]", true});
    EXPECT_TRUE(ok.ran);
    center.setTimeout(0.2);
    const auto slow = center.fire(EventName::allIdle, {}, {"sleep 30", true});
    ASSERT_TRUE(eventually(lock, changed, [&] { return results.size() == 2; }));

    std::map<std::string, EventScriptResult> byId;
    for (const auto& [r, result] : results) {
        EXPECT_FALSE(r.result);
        byId[r.id] = result;
    }
    EXPECT_EQ(byId.at(ok.id).kind(), "ok");
    EXPECT_EQ(byId.at(slow.id).kind(), "timeout");

    const auto written = lines(dir / "events.jsonl");
    ASSERT_EQ(written.size(), 4u);
    std::map<std::string, nlohmann::json> answers;
    for (const auto& line : written) {
        const auto json = nlohmann::json::parse(line);
        if (json.contains("record")) answers[json["record"]] = json;
    }
    const auto& okLine = answers.at(ok.id);
    EXPECT_EQ(okLine["result"], "ok");
    EXPECT_EQ(okLine["ok"], true);
    EXPECT_EQ(okLine["exitStatus"], 0);
    EXPECT_EQ(okLine["transferId"], "T7");
    EXPECT_FALSE(okLine.contains("signal"));
    const auto& slowLine = answers.at(slow.id);
    EXPECT_EQ(slowLine["result"], "timeout");
    EXPECT_EQ(slowLine["timedOut"], true);
    EXPECT_EQ(slowLine["signal"], 15);
    EXPECT_FALSE(slowLine.contains("transferId"));
}

TEST(EventCenterTests, SpawnFailureIsLoggedAsAResult) {
    TempDir dir;
    EventCenter center(std::make_shared<ProcessEventScriptRunner>(2, "/nonexistent/sh"), dir.path());
    std::mutex lock;
    std::condition_variable changed;
    std::optional<EventScriptResult> seen;
    center.onResult = [&](const EventRecord&, const EventScriptResult& result) {
        std::lock_guard guard(lock);
        seen = result;
        changed.notify_all();
    };
    center.fire(EventName::appStarted, {}, {"true", true});
    ASSERT_TRUE(eventually(lock, changed, [&] { return seen.has_value(); }));
    EXPECT_EQ(seen->kind(), "spawn-failed");
    // The line is appended before onResult is called.
    const auto written = lines(dir / "events.jsonl");
    ASSERT_EQ(written.size(), 2u);
    const auto json = nlohmann::json::parse(written[1]);
    EXPECT_EQ(json["error"], "No such file or directory");
    EXPECT_EQ(json["ok"], false);
}

}  // namespace
}  // namespace marlox
