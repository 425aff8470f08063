#include "app/CrashEventDryRun.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ChildProcess.h"
#include "TempDir.h"
#include "reports/CrashReports.h"

namespace marlox::zidodev {
namespace {

using test::TempDir;

const std::string heading(const std::string& source, const std::string& account) {
    return "source:        " + source + "\nscrubbing as:  " + account +
           "\nendpoint:      POST /api/telemetry/v1/diagnostic on the configured Marlox base\n\n";
}

TEST(CrashEventProcess, TheBuiltInSampleShowsWhatWouldBeSent) {
    const auto run = test::runChild({MARLOX_APP_EXECUTABLE, "--crash-event"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const auto text = CrashReports::diagnosticText(
        std::get<CrashReports::Usable>(CrashReports::parse(CrashReports::fixtureIPS(), "com.marlox.zidodev", "Marlox Vudoduz"))
            .report,
        "", "");
    ASSERT_TRUE(run.output.starts_with("source:        the built-in fixture (CrashReports.fixtureIPS)\nscrubbing as:  "))
        << run.output;
    const auto body = run.output.substr(run.output.find("\n\n") + 2);
    EXPECT_EQ(body, "ledger key:    fixture.ips|1785892442\n"
                    "message bytes: 41      stack bytes: " + std::to_string(text.stack.size()) + "\n"
                    "\n"
                    "── MESSAGE ─────────────────────────────────────────────────────────\n"
                    "SIGSEGV (SIGSEGV) in Marlox Vudoduz 9.7.1\n"
                    "\n"
                    "── STACK ───────────────────────────────────────────────────────────\n" +
                        text.stack + "\n");
}

TEST(CrashEventProcess, FilesAreJudgedAndScrubbedAsTheAccountGiven) {
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const auto ours = write("marlox-zidodev-1785892442-4242.ips", CrashReports::fixtureIPS());
    const auto mine = test::runChild({MARLOX_APP_EXECUTABLE, "--crash-event", ours, "alice", "ignored"});
    EXPECT_EQ(mine.exitCode, 0) << mine.errors;
    EXPECT_TRUE(mine.output.starts_with(heading(ours, "alice") + "ledger key:    marlox-zidodev-1785892442-4242.ips|1785892442\n"))
        << mine.output;
    EXPECT_EQ(mine.output.find("alice/"), std::string::npos);
    EXPECT_EQ(mine.output.find("A001"), std::string::npos);

    const auto other = write("other.ips", CrashReports::fixtureOtherAppIPS());
    const auto notOurs = test::runChild({MARLOX_APP_EXECUTABLE, "--crash-event", other, "bob"});
    EXPECT_EQ(notOurs.exitCode, 0);
    EXPECT_EQ(notOurs.output,
              heading(other, "bob") + "NOT OURS: bundleID org.gnome.Nautilus — nothing would be sent.\n");

    const auto broken = write("broken.ips", "{\"bundleID\":\"com.marlox.zidodev\"}\n");
    const auto unusable = test::runChild({MARLOX_APP_EXECUTABLE, "--crash-event", broken, "bob"});
    EXPECT_EQ(unusable.exitCode, 0);
    EXPECT_EQ(unusable.output, heading(broken, "bob") +
                                   "UNUSABLE: body is not JSON — skipped and counted, nothing would be sent, file left "
                                   "on disk.\n");

    for (const auto& path : {(dir / "missing.ips").string(), write("bytes.ips", "{}\n\xff\xfe")}) {
        const auto unreadable = test::runChild({MARLOX_APP_EXECUTABLE, "--crash-event", path});
        EXPECT_EQ(unreadable.exitCode, 1) << path;
        EXPECT_EQ(unreadable.output, "");
        EXPECT_EQ(unreadable.errors, "crash-event: cannot read " + path + "\n");
    }
}

}  // namespace
}  // namespace marlox::zidodev
