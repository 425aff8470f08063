#include "app/CrashReporter.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"
#include "app/CrashHandler.h"
#include "platform/AppPaths.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev {
namespace {

using test::TempDir;

// Answers each report from another thread, as the real client does; true unless told otherwise.
class RecordingClient final : public TelemetryClient {
public:
    bool enabled = true;
    std::deque<bool> answers;
    std::vector<std::pair<std::string, std::string>> reports;
    std::vector<std::string> calls;
    bool completesTermination = true;

    TelemetryConsentState consentState() const override { return TelemetryConsentState::granted; }
    bool isEnabled() const override { return enabled; }
    void recordInitialConsent(bool on) override { calls.push_back(on ? "initial on" : "initial off"); }
    void setEnabled(bool on) override { calls.push_back(on ? "enabled on" : "enabled off"); }
    void recordOnboardingWelcome() override {}
    void appDidLaunch() override {}
    void flushPeriodic() override { calls.push_back("flush"); }
    void appWillTerminate(std::function<void()> done) override {
        calls.push_back("terminate");
        if (completesTermination) std::thread(std::move(done)).detach();
    }
    void report(const std::string& message, const std::string& stack, std::function<void(bool)> done) override {
        reports.emplace_back(message, stack);
        bool arrived = true;
        if (!answers.empty()) {
            arrived = answers.front();
            answers.pop_front();
        }
        std::thread([done = std::move(done), arrived] { done(arrived); }).detach();
    }
};

bool runPassAndWait(CrashReporter& reporter) {
    bool done = false;
    reporter.runPass([&] { done = true; });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done;
}

void writeReport(const std::filesystem::path& file, const std::string& bytes, long mtime) {
    std::ofstream(file, std::ios::binary) << bytes;
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(file.c_str(), times);
}

struct ReporterFixture : ::testing::Test {
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    std::filesystem::path folder = dir / "crashes";
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();

    ReporterFixture() { std::filesystem::create_directories(folder); }
    std::unique_ptr<CrashReporter> make(bool demo = false) {
        return std::make_unique<CrashReporter>(demo, defaults, client,
                                               CrashReporter::Places{folder, "alice", "/home/alice"});
    }
    std::optional<CrashReporter::Stored> stored() {
        const auto value = defaults.value(std::string(CrashReporter::defaultsKey));
        return value ? CrashReporter::decodeStored(*value) : std::nullopt;
    }
};

const std::string unusable = std::string(R"({"bundleID":"com.marlox.zidodev"})") + "\n";

TEST_F(ReporterFixture, AFailedSendIsTriedAgainAndOnlySentReportsEnterTheLedger) {
    writeReport(folder / "first.ips", CrashReports::fixtureIPS(), 2000);
    writeReport(folder / "second.ips", CrashReports::fixtureIPS(), 1000);
    client->answers = {false, true};
    auto reporter = make();
    ASSERT_TRUE(runPassAndWait(*reporter));
    ASSERT_EQ(client->reports.size(), 2u);
    EXPECT_EQ(client->reports[0].first, "SIGSEGV (SIGSEGV) in Marlox Vudoduz 9.7.1");
    EXPECT_EQ(client->reports[0].second.find("alice"), std::string::npos);
    EXPECT_EQ(reporter->lastResult(), "Sent 1 crash reports. Could not send 1 crash reports: it did not reach Marlox.");
    EXPECT_TRUE(reporter->lastResultIsProblem());
    EXPECT_EQ(reporter->stored().ledger.sent, std::vector<std::string>{"second.ips|1000"});
    EXPECT_EQ(stored(), reporter->stored());

    // The next launch sends the failed one again, and nothing else.
    auto next = make();
    EXPECT_EQ(next->lastResult(), reporter->lastResult());
    ASSERT_TRUE(runPassAndWait(*next));
    EXPECT_EQ(client->reports.size(), 3u);
    EXPECT_EQ(next->lastResult(), "Sent 1 crash reports.");
    EXPECT_FALSE(next->lastResultIsProblem());
}

TEST_F(ReporterFixture, PassesCountSkippedUnreadableAndOtherProgramsReports) {
    const struct {
        std::vector<std::pair<std::string, std::string>> files;  // newest first
        std::deque<bool> answers;
        std::string line;
        bool problem;
        std::size_t ledgered;
    } cases[] = {
        {{{"other.ips", CrashReports::fixtureOtherAppIPS()}}, {}, "Nothing to send.", false, 0},
        {{{"bad.ips", unusable}, {"ours.ips", CrashReports::fixtureIPS()}},
         {false},
         "Could not send 1 crash reports: body is not JSON. Skipped 1 reports this app could not read.",
         true,
         1},
        {{{"bytes.ips", unusable + "{\"x\":\"\xff\"}"}},
         {},
         "Skipped 1 reports this app could not read (could not open \u2068bytes.ips\u2069).",
         true,
         0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults.remove(std::string(CrashReporter::defaultsKey));
        long mtime = 5000;
        for (const auto& [name, bytes] : c.files) writeReport(folder / name, bytes, mtime--);
        client->answers = c.answers;
        auto reporter = make();
        ASSERT_TRUE(runPassAndWait(*reporter));
        EXPECT_EQ(reporter->lastResult(), c.line);
        EXPECT_EQ(reporter->lastResultIsProblem(), c.problem) << c.line;
        EXPECT_EQ(reporter->stored().ledger.sent.size(), c.ledgered) << c.line;
    }

    std::filesystem::remove_all(folder);
    auto reporter = make();
    ASSERT_TRUE(runPassAndWait(*reporter));
    ASSERT_TRUE(reporter->lastResult());
    EXPECT_TRUE(reporter->lastResult()->starts_with("Could not read the crash reports folder: "));
    EXPECT_TRUE(reporter->lastResultIsProblem());
}

TEST_F(ReporterFixture, ConsentStartsOneFlushAndOffClearsTheShownResult) {
    defaults.set(std::string(CrashReporter::defaultsKey),
                 nlohmann::json{{"ledger", {{"sent", {"a.ips|1"}}}}, {"lastResult", "Skipped 1 reports"}});
    auto reporter = make();
    EXPECT_TRUE(reporter->lastResultIsProblem());  // written before the flag: the sentence decides
    reporter->applyConsent(true);
    reporter->applyConsent(true);
    EXPECT_TRUE(reporter->flushTimerRunning());
    reporter->applyConsent(false);
    EXPECT_FALSE(reporter->flushTimerRunning());
    EXPECT_EQ(reporter->lastResult(), std::nullopt);
    EXPECT_EQ(stored(), (CrashReporter::Stored{{{"a.ips|1"}}, std::nullopt, std::nullopt}));
    EXPECT_EQ(client->calls, (std::vector<std::string>{"enabled on", "enabled on", "enabled off"}));

    // Termination waits on the hook and on the client; neither may hold it longer than its limit.
    client->completesTermination = false;
    std::vector<std::string> order;
    reporter->onAppWillTerminate = [&] {
        order.push_back("hook");
        return [&](std::chrono::steady_clock::time_point) {
            order.push_back("hook waited");
            return true;
        };
    };
    reporter->handleAppWillTerminate();
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "hook waited"}));
    EXPECT_EQ(client->calls.back(), "terminate");
}

TEST_F(ReporterFixture, ADemoRunHasNoClientAndWritesNothing) {
    writeReport(folder / "ours.ips", CrashReports::fixtureIPS(), 1000);
    defaults.set(std::string(CrashReporter::defaultsKey), nlohmann::json{{"ledger", {{"sent", nlohmann::json::array()}}},
                                                                         {"lastResult", "Sent 1 crash reports."}});
    auto reporter = make(true);
    EXPECT_EQ(reporter->telemetry(), nullptr);
    EXPECT_FALSE(reporter->lastResultIsProblem());
    ASSERT_TRUE(runPassAndWait(*reporter));
    reporter->applyConsent(false);
    EXPECT_EQ(reporter->lastResult(), std::nullopt);
    EXPECT_TRUE(client->reports.empty());
    EXPECT_EQ(stored()->lastResult, "Sent 1 crash reports.");
}

// Only as the child of the test below: installs the handler, then really crashes.
[[gnu::noinline]] void writeThroughNull(volatile int* target) { *target = 42; }

TEST(CrashHandlerChild, DISABLED_CrashesWithTheHandlerInstalled) {
    const char* folder = std::getenv("MARLOX_CRASH_FOLDER");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(CrashHandler::install(folder));
    if (std::getenv("MARLOX_CRASH_ABORT")) std::abort();
    volatile std::uintptr_t unmapped = 16;
    writeThroughNull(reinterpret_cast<volatile int*>(unmapped));
}

TEST(CrashHandler, AChildsRealCrashIsReadScrubbedAndSentAtTheNextLaunch) {
    // The child runs from a hard link inside the home folder, so its own path names the user.
    const auto home = AppPaths::homeFolder();
    std::string pattern = (home / "crash-test-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const std::filesystem::path scratch = pattern;
    std::filesystem::create_directories(scratch / "bin");
    const auto program = scratch / "bin" / "marlox-app-tests";
    std::error_code error;
    std::filesystem::create_hard_link(std::filesystem::read_symlink("/proc/self/exe"), program, error);
    if (error) {
        std::filesystem::remove_all(scratch);
        GTEST_SKIP() << "the test program cannot be linked into the home folder: " << error.message();
    }
    const auto folder = scratch / "crashes";
    const auto run = test::runChild({program.string(), "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=CrashHandlerChild.DISABLED_CrashesWithTheHandlerInstalled"},
                                    {{"MARLOX_CRASH_FOLDER", folder.string()}});
    EXPECT_TRUE(run.crashed) << run.output << run.errors;

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".ips");
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    const auto raw = test::readFile(files[0]);
    std::string escapedProgram;  // as JSON writes it: "/" as "\/"
    for (const char c : program.string()) escapedProgram += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_NE(raw.find(escapedProgram), std::string::npos) << "the raw report names the program's private path";

    const auto outcome = CrashReports::parse(raw, EngineInfo::bundleIdentifier, EngineInfo::productName);
    ASSERT_TRUE(std::holds_alternative<CrashReports::Usable>(outcome)) << raw;
    const auto& report = std::get<CrashReports::Usable>(outcome).report;
    EXPECT_EQ(report.exceptionCodes, "SEGV_MAPERR at 0x0000000000000010");
    EXPECT_EQ(report.terminationIndicator, "Segmentation fault: 11");
    ASSERT_EQ(report.threads.size(), 1u);
    ASSERT_GE(report.threads[0].frames.size(), 2u);
    const auto& top = report.threads[0].frames[0];
    ASSERT_GE(top.imageIndex, 0);
    const auto& image = report.images.at(static_cast<std::size_t>(top.imageIndex));
    EXPECT_EQ(image.path, program.string());
    // The program's build ID as the toolchain wrote it into the file.
    const auto notes = test::runChild({"readelf", "-n", program.string()});
    const auto idAt = notes.output.find("Build ID: ");
    if (idAt != std::string::npos) {
        EXPECT_EQ(image.uuid, notes.output.substr(idAt + 10, notes.output.find('\n', idAt) - idAt - 10));
    }

    UserDefaults defaults(scratch / "defaults.json");
    auto client = std::make_shared<RecordingClient>();
    CrashReporter reporter(false, defaults, client, {folder, "alice", home.string()});
    ASSERT_TRUE(runPassAndWait(reporter));
    ASSERT_EQ(client->reports.size(), 1u);
    const auto& [message, stack] = client->reports[0];
    EXPECT_EQ(message, "SIGSEGV (SIGSEGV) in Marlox Vudoduz 9.7.1");
    EXPECT_TRUE(stack.starts_with("[redacted]  0x")) << stack;
    for (const auto& secret : {home.filename().string(), scratch.filename().string(), std::string("marlox-app-tests")})
        EXPECT_EQ(stack.find(secret), std::string::npos) << secret << " in\n" << stack;
    EXPECT_EQ(reporter.lastResult(), "Sent 1 crash reports.");
    ASSERT_TRUE(runPassAndWait(reporter));
    EXPECT_EQ(client->reports.size(), 1u);
    EXPECT_EQ(reporter.lastResult(), "Nothing to send.");

    // An abort is reported the same way, as sent to the thread by itself; the folder keeps the
    // newest 20 earlier reports and loses a working file a crash in the handler left behind.
    const auto aborted = scratch / "aborted";
    std::filesystem::create_directories(aborted);
    for (int i = 0; i < 22; ++i)
        writeReport(aborted / ("marlox-zidodev-" + std::to_string(1000 + i) + "-1.ips"), CrashReports::fixtureOtherAppIPS(),
                    1000 + i);
    writeReport(aborted / ".crash-report.partial", "{", 1000);
    const auto abortRun = test::runChild({program.string(), "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=CrashHandlerChild.DISABLED_CrashesWithTheHandlerInstalled"},
                                         {{"MARLOX_CRASH_FOLDER", aborted.string()}, {"MARLOX_CRASH_ABORT", "1"}});
    EXPECT_TRUE(abortRun.crashed);
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(aborted)) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 21u);
    EXPECT_EQ(kept[0], "marlox-zidodev-1002-1.ips");
    const auto abortScan = CrashReports::scan(aborted, {}, EngineInfo::bundleIdentifier, EngineInfo::productName, 5);
    ASSERT_EQ(abortScan.reports.size(), 1u);
    const auto& abortReport = std::get<CrashReports::Usable>(*abortScan.reports[0].parsed).report;
    EXPECT_EQ(abortReport.exceptionType, "SIGABRT");
    EXPECT_EQ(abortReport.exceptionCodes, "SI_TKILL");
    EXPECT_EQ(abortReport.terminationIndicator, "Aborted: 6");
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace marlox::zidodev
