#include "automation/EventScriptRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "ProcessEnds.h"
#include "TempDir.h"

namespace marlox {
namespace {

using test::TempDir;

EventScriptResult runShell(const std::string& command, double timeout = 30, double grace = 2,
                           const std::map<std::string, std::string>& env = {}) {
    return ProcessEventScriptRunner(grace).runHere(command, env, timeout);
}

using test::processEnds;

pid_t readPid(const std::filesystem::path& file) {
    for (int i = 0; i < 500 && test::readFile(file).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::stol(test::readFile(file)));
}

TEST(EventScriptResultTests, KindDetailAndSuccess) {
    struct Case {
        EventScriptResult result;
        const char* kind;
        const char* detail;
        bool ok;
    };
    const Case cases[] = {
        {{0, std::nullopt, false, std::nullopt}, "ok", "ok", true},
        {{3, std::nullopt, false, std::nullopt}, "exit", "exit 3", false},
        {{std::nullopt, std::nullopt, false, std::nullopt}, "exit", "exit ?", false},
        {{std::nullopt, 9, false, std::nullopt}, "signal", "signal 9", false},
        {{std::nullopt, 15, true, std::nullopt}, "timeout", "timeout", false},
        {{0, std::nullopt, true, std::nullopt}, "timeout", "timeout", false},
        {{std::nullopt, std::nullopt, true, std::string("No such file or directory")}, "spawn-failed", "spawn-failed", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.kind(), c.kind);
        EXPECT_EQ(c.result.detail(), c.detail);
        EXPECT_EQ(c.result.succeeded(), c.ok);
        EXPECT_EQ(EventScriptResult::fromJson(nlohmann::json::parse(c.result.toJson().dump())), c.result);
    }
    EXPECT_EQ(EventScriptResult{}.toJson().dump(), R"({"timedOut":false})");
    EXPECT_FALSE(EventScriptResult::fromJson(nlohmann::json::parse(R"({"exitStatus":1})")));
}

TEST(ProcessEventScriptRunnerTests, ReportsHowTheShellEnded) {
    struct Case {
        const char* command;
        EventScriptResult expected;
    };
    const Case cases[] = {
        {"exit 0", {0, std::nullopt, false, std::nullopt}},
        {"exit 3", {3, std::nullopt, false, std::nullopt}},
        {"kill -9 $$", {std::nullopt, 9, false, std::nullopt}},
        {"no-such-command-anywhere", {127, std::nullopt, false, std::nullopt}},
        {"if then fi (", {2, std::nullopt, false, std::nullopt}},  // dash's own status for a syntax error
    };
    for (const auto& c : cases) EXPECT_EQ(runShell(c.command), c.expected) << c.command;
}

TEST(ProcessEventScriptRunnerTests, RunsInItsOwnProcessGroupOnDevNull) {
    // The shell leads its own group.
    EXPECT_EQ(runShell(R"sh([ "$(cut -d' ' -f5 /proc/$$/stat)" = "$$" ])sh").kind(), "ok");
    // Reading sees end of input at once; a flood of output goes nowhere and never blocks.
    EXPECT_EQ(runShell("cat; read line; exit 4").exitStatus, 4);
    EXPECT_EQ(runShell("head -c 50000000 /dev/zero; head -c 50000000 /dev/zero >&2").kind(), "ok");
    EXPECT_EQ(runShell(R"sh([ "$(readlink /proc/$$/fd/1)" = /dev/null ] && [ "$(readlink /proc/$$/fd/0)" = /dev/null ])sh").kind(),
              "ok");
}

TEST(ProcessEventScriptRunnerTests, OverlaysTheGivenEnvironment) {
    TempDir dir;
    test::ScopedEnv inherited("MARLOX_TEST_INHERITED", "kept");
    test::ScopedEnv replaced("MARLOX_TEST_REPLACED", "old");
    const auto out = dir / "env";
    const auto result = runShell(R"(printf '%s|%s|%s' "$MARLOX_TEST_INHERITED" "$MARLOX_TEST_REPLACED" "$MARLOX_EXTRA" > ")" +
                                     out.string() + "\"",
                                 30, 2, {{"MARLOX_TEST_REPLACED", "new"}, {"MARLOX_EXTRA", "a b/c"}});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(test::readFile(out), "kept|new|a b/c");
}

TEST(ProcessEventScriptRunnerTests, TimeoutStopsTheGroupWithTermThenKill) {
    // Ends by SIGTERM at the timeout.
    EXPECT_EQ(runShell("sleep 60", 0.2, 0.3), (EventScriptResult{std::nullopt, SIGTERM, true, std::nullopt}));
    // Ignores SIGTERM (and so does its sleep): SIGKILL after the grace period.
    EXPECT_EQ(runShell("trap '' TERM; sleep 60", 0.2, 0.3), (EventScriptResult{std::nullopt, SIGKILL, true, std::nullopt}));
}

TEST(ProcessEventScriptRunnerTests, ChildThatOutlivesATimedOutShellIsKilledWithTheGroup) {
    TempDir dir;
    const auto pidFile = dir / "child";
    const auto result = runShell("(trap '' TERM; sleep 60) & echo $! > \"" + pidFile.string() + "\"; sleep 60", 0.3, 0.3);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(processEnds(readPid(pidFile)));
}

TEST(ProcessEventScriptRunnerTests, HookThatEndsInTimeIsNeverSignalledAndHoldsNoDescriptorOfOurs) {
    TempDir dir;
    const auto pidFile = dir / "child";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // inheritable on purpose
    const auto result = runShell("sleep 30 & echo $! > \"" + pidFile.string() + "\"; exit 0");
    EXPECT_EQ(result.kind(), "ok");
    const pid_t child = readPid(pidFile);
    EXPECT_EQ(::kill(child, 0), 0) << "a hook's leftover child is not ours to stop";
    ::close(fds[1]);
    // End of file at once: the leftover child did not inherit the write end.
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10'000), 1);
    char byte;
    EXPECT_EQ(::read(fds[0], &byte, 1), 0);
    ::close(fds[0]);
    ::kill(child, SIGKILL);
}

TEST(ProcessEventScriptRunnerTests, SpawnFailureIsAResult) {
    const auto result = ProcessEventScriptRunner(2, "/nonexistent/sh").runHere("exit 0", {}, 5);
    EXPECT_EQ(result.kind(), "spawn-failed");
    EXPECT_EQ(result.spawnError, "No such file or directory");
    EXPECT_FALSE(result.timedOut);
}

TEST(ProcessEventScriptRunnerTests, RunsReturnAtOnceAndCompleteOnTheirOwnThreads) {
    ProcessEventScriptRunner runner(2);
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, std::thread::id>> done;
    // 25 hooks that each wait until all 25 are running: they only succeed side by side.
    TempDir dir;
    for (int i = 0; i < 25; ++i) {
        const std::string command = "touch \"" + (dir / std::to_string(i)).string() + "\"; n=0; " +
                                    "while [ $(ls \"" + dir.path().string() + "\" | wc -l) -lt 25 ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done; " +
                                    "[ $(ls \"" + dir.path().string() + "\" | wc -l) -ge 25 ] && exit " + std::to_string(i);
        runner.run(command, {}, 60, [&, i](std::optional<EventScriptResult> result) {
            std::lock_guard guard(lock);
            done.emplace_back(result && result->exitStatus ? *result->exitStatus : -1, std::this_thread::get_id());
            EXPECT_EQ(i, done.back().first);
            changed.notify_all();
        });
    }
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return done.size() == 25; }));
    for (const auto& [status, thread] : done) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(InertEventScriptRunnerTests, RecordsAndRunsNothing) {
    InertEventScriptRunner runner;
    EXPECT_FALSE(runner.executesCommands());
    runner.run("first", {}, 1);
    bool called = false;
    runner.run("second", {{"A", "b"}}, 1, [&](std::optional<EventScriptResult> result) {
        called = true;
        EXPECT_FALSE(result);
    });
    EXPECT_TRUE(called);  // synchronously
    EXPECT_EQ(runner.received(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace marlox
