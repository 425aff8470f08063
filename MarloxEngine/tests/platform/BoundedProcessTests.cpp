#include "platform/BoundedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ProcessEnds.h"
#include "TempDir.h"
#include "base/OwnedFd.h"

namespace marlox {
namespace {

using test::TempDir;

// A dash script file, executable.
std::string script(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.write(name, "#!/bin/dash\n" + body);
    ::chmod(path.c_str(), 0755);
    return path.string();
}

using test::processEnds;

TEST(BoundedProcessTests, EndsOfScripts) {
    struct Case {
        const char* name;
        std::string body;
        double timeout, grace;
        int status;
        bool signalled, timedOut;
        std::string output;
    };
    const Case cases[] = {
        {"exit3", "echo hello; exit 3\n", 30, 2, 3, false, false, "hello\n"},
        {"ok", "printf 'a b'\n", 30, 2, 0, false, false, "a b"},
        // Obeys SIGTERM at the limit.
        {"sleeps", "echo started; exec sleep 60\n", 0.3, 0.3, SIGTERM, true, true, "started\n"},
        // Ignores SIGTERM (and so does its sleep): SIGKILL after the grace period.
        {"stubborn", "trap '' TERM; echo started; sleep 60\n", 0.3, 0.3, SIGKILL, true, true, "started\n"},
        // A limit of 0 stops it at once.
        {"zero", "exec sleep 60\n", 0, 0.3, SIGTERM, true, true, ""},
        // The locale of a machine-readable run.
        {"locale", "printf '%s|%s|%s' \"$LC_ALL\" \"$LANG\" \"$LC_MESSAGES\"\n", 30, 2, 0, false, false,
         "en_US.UTF-8|en_US.UTF-8|en_US.UTF-8"},
        // Its own process group, led by itself.
        {"group", "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo leads\n", 30, 2, 0, false, false, "leads\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        BoundedProcess::Options options;
        options.timeout = c.timeout;
        options.killGrace = c.grace;
        const auto outcome = BoundedProcess::run({script(dir, c.name, c.body)}, options);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->status, c.status) << c.name;
        EXPECT_EQ(outcome->signalled, c.signalled) << c.name;
        EXPECT_EQ(outcome->timedOut, c.timedOut) << c.name;
        EXPECT_EQ(outcome->output, c.output) << c.name;
        EXPECT_FALSE(outcome->overflowed) << c.name;
        EXPECT_EQ(outcome->succeeded(), c.status == 0 && !c.signalled && !c.timedOut) << c.name;
    }
}

TEST(BoundedProcessTests, StandardInputIsDevNullNotOurs) {
    // Our own standard input is a pipe nobody writes to: a program that inherited it would wait for ever.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    TempDir dir;
    BoundedProcess::Options options;
    options.timeout = 20;
    const auto outcome =
        BoundedProcess::run({script(dir, "stdin", "readlink /proc/$$/fd/0; cat; echo end\n")}, options);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->output, "/dev/null\nend\n");
    EXPECT_TRUE(outcome->succeeded());
}

TEST(BoundedProcessTests, ProgramsThatCannotStartGiveNone) {
    TempDir dir;
    const auto plain = dir.write("plain", "#!/bin/dash\nexit 0\n");  // not executable
    struct Case {
        std::vector<std::string> argv;
        int error;
    };
    const Case cases[] = {
        {{(dir / "missing").string()}, ENOENT},
        {{plain.string()}, EACCES},
        {{dir.path().string()}, EACCES},
        {{}, ENOENT},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(BoundedProcess::run(c.argv, {}, &error)) << (c.argv.empty() ? "" : c.argv[0]);
        EXPECT_EQ(error, c.error) << (c.argv.empty() ? "" : c.argv[0]);
    }
}

TEST(BoundedProcessTests, MegabytesOnBothStreamsNeverDeadlock) {
    TempDir dir;
    const auto tool = script(dir, "flood", "head -c 8000000 /dev/zero >&2; head -c 6000000 /dev/zero | tr '\\0' x; "
                                           "head -c 5000000 /dev/zero >&2\n");
    const auto outcome = BoundedProcess::run({tool});
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->output, std::string(6000000, 'x'));
    EXPECT_TRUE(outcome->errorOutput.empty()) << "standard error is thrown away";

    BoundedProcess::Options keepErrors;
    keepErrors.captureErrors = true;
    const auto both = BoundedProcess::run({tool}, keepErrors);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->output.size(), 6000000u);
    EXPECT_EQ(both->errorOutput, std::string(13000000, '\0'));
}

TEST(BoundedProcessTests, OutputPastTheCapStopsTheProgramAndIsNoSuccess) {
    TempDir dir;
    // Would write for ever; exits 0 on SIGTERM, which still is no success.
    const auto tool = script(dir, "endless", "trap 'exit 0' TERM; while :; do echo 0123456789; done\n");
    BoundedProcess::Options options;
    options.outputCap = 100000;
    const auto outcome = BoundedProcess::run({tool}, options);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->overflowed);
    EXPECT_FALSE(outcome->timedOut);
    EXPECT_FALSE(outcome->succeeded());
    EXPECT_EQ(outcome->output.size(), 100000u);
    EXPECT_EQ(outcome->output.substr(0, 22), "0123456789\n0123456789\n");
}

TEST(BoundedProcessTests, AGrandchildHoldingTheOutputOpenIsStoppedWithTheGroup) {
    TempDir dir;
    const auto pidFile = dir / "grandchild";
    // The script ends at once; what it left behind ignores SIGTERM and keeps standard output open.
    const auto tool = script(dir, "leaves", "(trap '' TERM; sleep 60; touch \"" + (dir / "ended").string() +
                                                "\") &\necho $! > \"" + pidFile.string() + "\"\necho done\nexit 0\n");
    BoundedProcess::Options options;
    options.timeout = 0.5;
    options.killGrace = 0.3;
    const auto outcome = BoundedProcess::run({tool}, options);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_FALSE(outcome->signalled);
    EXPECT_TRUE(outcome->timedOut) << "the output was still held open at the limit";
    EXPECT_FALSE(outcome->succeeded());
    EXPECT_EQ(outcome->output, "done\n");
    EXPECT_TRUE(processEnds(static_cast<pid_t>(std::stol(dir.read("grandchild")))));
    EXPECT_FALSE(std::filesystem::exists(dir / "ended")) << "the grandchild ran to its end instead of being killed";
}

TEST(BoundedProcessTests, WithoutCaptureOnlyTheProgramIsWaitedForAndLeftoversAreNotSignalled) {
    TempDir dir;
    const auto pidFile = dir / "child";
    const auto tool = script(dir, "detaches",
                             "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] || exit 5\n"
                             "sleep 30 &\necho $! > \"" + pidFile.string() + "\"\nexit 0\n");
    BoundedProcess::Options options;
    options.captureOutput = false;
    const auto outcome = BoundedProcess::run({tool}, options);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    const pid_t child = static_cast<pid_t>(std::stol(dir.read("child")));
    EXPECT_EQ(::kill(child, 0), 0) << "what ended in time is never signalled";
    ::kill(child, SIGKILL);
}

TEST(BoundedProcessTests, EnvironmentOverlayAndArgumentsPassAsTheyAre) {
    TempDir dir;
    const auto tool = script(dir, "args", "printf '%s|' \"$#\" \"$1\" \"$2\" \"$MARLOX_TEST_VALUE\" \"$LANG\"\n");
    BoundedProcess::Options options;
    options.machineReadable = false;
    options.environment = {{"MARLOX_TEST_VALUE", "a b/c"}, {"LANG", "C.UTF-8"}};
    const auto outcome = BoundedProcess::run({tool, "$HOME; echo x", "'q'"}, options);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->output, "2|$HOME; echo x|'q'|a b/c|C.UTF-8|");
}

// A program spoken to over descriptors: ours arrive as 3 and 4 in the order given, nothing else of
// ours with them, and a stop request kills the whole group at once, long before the deadline and
// without its grace period.
TEST(BoundedProcessTests, HandedDescriptorsAndAStopRequest) {
    TempDir dir;
    const auto tool = script(dir, "talks",
                             "sleep 300 &\necho $! > \"" + (dir / "child").string() +
                                 "\"\n"
                                 "read line <&3\necho \"got $line\" >&4\n"
                                 "[ -e /proc/$$/fd/5 ] && echo leaked >&4\nwait\n");
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    const OwnedFd writeEnd(toChild[1]), readEnd(fromChild[0]);
    OwnedFd childReads(toChild[0]), childWrites(fromChild[1]);
    const OwnedFd stop(::eventfd(0, EFD_CLOEXEC));
    BoundedProcess::Options options;
    options.timeout = 300;
    options.killGrace = 300;
    options.handedDescriptors = {childReads.get(), childWrites.get()};
    options.stopWhenReadable = stop.get();
    std::optional<BoundedProcess::Outcome> outcome;
    std::thread runner([&] {
        outcome = BoundedProcess::run({tool}, options);
        childReads.reset();
        childWrites.reset();
    });
    ASSERT_EQ(::write(writeEnd.get(), "ping\n", 5), 5);
    std::string heard;
    char buffer[64];
    while (heard.find('\n') == std::string::npos) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        heard.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(heard, "got ping\n");
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(stop.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    runner.join();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->signalled);
    EXPECT_EQ(outcome->status, SIGKILL);
    EXPECT_FALSE(outcome->timedOut);
    EXPECT_TRUE(processEnds(static_cast<pid_t>(std::stol(dir.read("child")))));
    EXPECT_EQ(::read(readEnd.get(), buffer, sizeof buffer), 0) << "nothing else came, no descriptor leaked";
}

TEST(BoundedProcessTests, FindsProgramsOnThePath) {
    EXPECT_EQ(BoundedProcess::findOnPath("dash").value_or("").substr(0, 1), "/");
    EXPECT_FALSE(BoundedProcess::findOnPath("no-such-program-anywhere-marlox"));
    EXPECT_FALSE(BoundedProcess::findOnPath("bin/dash"));
}

}  // namespace
}  // namespace marlox
