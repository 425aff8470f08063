#include "reports/CrashReports.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>

#include "TempDir.h"
#include "platform/EngineInfo.h"

namespace marlox::CrashReports {
namespace {

using test::TempDir;

constexpr std::string_view ours = EngineInfo::bundleIdentifier;
constexpr std::string_view product = EngineInfo::productName;

Report fixtureReport() {
    const auto outcome = parse(fixtureIPS(), ours, product);
    return std::get<Usable>(outcome).report;
}

TEST(CrashReports, TheFixtureIsOursAndReadsEveryField) {
    const Report r = fixtureReport();
    EXPECT_EQ(r.bundleID, ours);
    EXPECT_EQ(r.processName, "Marlox Vudoduz");
    EXPECT_EQ(r.appVersion, "9.7.1");
    EXPECT_EQ(rfc3339UTC(r.capturedAt), "2026-08-05T01:14:02.118Z");
    EXPECT_EQ(r.osName, "Debian GNU/Linux 12.0");
    EXPECT_EQ(r.osBuild, "6.1.0-18-amd64");
    EXPECT_EQ(r.exceptionType, "SIGSEGV");
    EXPECT_EQ(r.terminationCode, 11);
    EXPECT_EQ(r.terminationIndicator, "Segmentation fault: 11");
    ASSERT_EQ(r.threads.size(), 2u);
    EXPECT_FALSE(r.threads[0].triggered);
    EXPECT_TRUE(r.threads[1].triggered);
    EXPECT_EQ(r.threads[1].id, 7767631u);
    ASSERT_EQ(r.threads[1].frames.size(), 6u);
    EXPECT_EQ(r.threads[1].frames.back().symbol, std::nullopt);
    ASSERT_EQ(r.images.size(), 5u);
    EXPECT_EQ(r.images[0].path, "/opt/marlox-zidodev/bin/marlox-zidodev");
    EXPECT_EQ(parse(fixtureOtherAppIPS(), ours, product), Outcome(NotOurs{"bundleID org.gnome.Nautilus"}));
}

TEST(CrashReports, RefusalsNameTheirReason) {
    const std::string header = R"({"bundleID":"com.marlox.zidodev"})";
    const std::string frame = R"({"imageIndex":0,"imageOffset":1})";
    const struct {
        std::string text;
        Outcome outcome;
    } cases[] = {
        {"{}", Unusable{"no header line"}},
        {"not json\n{}", Unusable{"header is not JSON"}},
        {"[1]\n{}", Unusable{"header is not JSON"}},
        {R"({"bug_type":"309"})" "\n{}", Unusable{"no bundleID and no process name"}},
        {R"({"bundleID":"","app_name":"Files"})" "\n{}", NotOurs{"process Files"}},
        {header + "\n", Unusable{"body is not JSON"}},
        {header + "\n{\"threads\":[]}", Unusable{"no exception and no termination"}},
        {header + "\n{\"exception\":{},\"threads\":[]}", Unusable{"no threads"}},
        {header + "\n{\"exception\":{},\"threads\":[\"x\",{}]}", Unusable{"no threads"}},
        {header + "\n{\"exception\":{},\"threads\":[{\"frames\":[" + frame + ",{\"imageIndex\":0}]}]}",
         Unusable{"a frame has no imageIndex/imageOffset"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text, ours, product), c.outcome) << c.text;

    // Without a bundle identifier the process name decides; without names the caller's identifier stands.
    const auto byName = parse(R"({"app_name":"Marlox Vudoduz"})" "\n{\"termination\":{},\"threads\":[{}]}", ours, product);
    ASSERT_TRUE(std::holds_alternative<Usable>(byName));
    EXPECT_EQ(std::get<Usable>(byName).report.bundleID, ours);
    const auto nameless = parse(header + "\n{\"termination\":{},\"faultingThread\":0,\"threads\":[{},{}]}", ours, product);
    const auto& threads = std::get<Usable>(nameless).report.threads;
    EXPECT_EQ(std::get<Usable>(nameless).report.processName, "");
    EXPECT_EQ(threads[1].id, 1u);
    EXPECT_TRUE(threads[0].triggered);
    EXPECT_FALSE(threads[1].triggered);
}

TEST(CrashReports, ReportTimesReadOnlyWhenEveryPartDoes) {
    const double sample = 1785892442.118;  // 2026-08-05 01:14:02.118 UTC
    const struct {
        std::optional<std::string> text;
        std::optional<double> seconds;
    } cases[] = {
        {"2026-08-04 21:14:02.1180 -0400", sample},
        {"2026-08-05 01:14:02.1180 Z", sample},
        {"2026-08-05 01:14:02.1180", sample},
        {"2026-08-05 06:44:02.1180 +0530", sample},
        {"2026-08-05 01:14:60 Z", 1785892500.0},
        {std::nullopt, std::nullopt},
        {"2026-08-04", std::nullopt},
        {"2026-13-04 01:00:00", std::nullopt},
        {"2026-00-04 01:00:00", std::nullopt},
        {"2026-08-32 01:00:00", std::nullopt},
        {"1583-08-04 01:00:00", std::nullopt},
        {"2026-08-04 24:00:00", std::nullopt},
        {"2026-08-04 01:60:00", std::nullopt},
        {"2026-08-04 01:00:61", std::nullopt},
        {"2026-08-04 01:00:00 EDT", std::nullopt},
        {"2026-08-04 01:00:00 -04:00", std::nullopt},
        {"2026-08-04 01:00:.5", std::nullopt},
        {"99999999999999999999-08-04 01:00:00", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = ipsTime(c.text);
        ASSERT_EQ(read.has_value(), c.seconds.has_value()) << c.text.value_or("(none)");
        if (read) EXPECT_NEAR(*read, *c.seconds, 1e-6) << *c.text;
    }
    EXPECT_EQ(rfc3339UTC(0.9996), "1970-01-01T00:00:01.000Z");
    EXPECT_EQ(rfc3339UTC(-0.5), "1969-12-31T23:59:59.500Z");
}

TEST(CrashReports, ScrubbingRemovesUserAndCardNames) {
    const struct {
        std::string text, account, home, scrubbed;
    } cases[] = {
        {"open /home/alice/Projects/Night Shoot/ledger.json, then", "alice", "/home/alice",
         "open /home/[redacted], then"},
        {"/media/alice/A001 CARD/CLIPS/C0001.MP4", "alice", "/home/alice", "/media/[redacted]"},
        {"\"/run/media/alice/SHUTTLE 2/Day 04\"", "alice", "/home/alice", "\"/run/media/[redacted]\""},
        {"copy (/mnt/raid/FEATURE/A001) failed", "", "", "copy (/mnt/[redacted]) failed"},
        // A home folder outside /home loses its own name; its parent stays.
        {"/srv/users/alice/footage.mov|next", "alice", "/srv/users/alice", "/srv/users/[redacted]|next"},
        {"/root/.config/marlox-zidodev/defaults.json", "root", "/root", "/[redacted]"},
        // Another user's home and a blank account name are covered by the /home/ rule.
        {"/home/bob/x.mov", "  ", "/home/alice", "/home/[redacted]"},
        {"SIGSEGV at libc.so.6 /usr/lib/x86_64-linux-gnu", "alice", "/home/alice",
         "SIGSEGV at libc.so.6 /usr/lib/x86_64-linux-gnu"},
        // A relative HOME is no home: nothing is scrubbed by it, not even the redaction mark.
        {"/home/alice/x.mov|redacted", "alice", "redacted", "/home/[redacted]|redacted"},
        {"lib/libfoo.so", "", "lib", "lib/libfoo.so"},
    };
    for (const auto& c : cases) {
        const auto once = scrub(c.text, c.account, c.home);
        EXPECT_EQ(once, c.scrubbed) << c.text;
        EXPECT_EQ(scrub(once, c.account, c.home), once) << "scrubbing twice: " << c.text;
    }
}

TEST(CrashReports, DiagnosticTextCarriesTheCrashAndNoPrivateName) {
    const auto text = diagnosticText(fixtureReport(), "alice", "/home/alice");
    EXPECT_EQ(text.message, "SIGSEGV (SIGSEGV) in Marlox Vudoduz 9.7.1");
    EXPECT_EQ(text.stack,
              "marlox-zidodev  0x55d0c0b2d687  +1234567  marlox::VolumeWatcher::poll()\n"
              "[redacted]  0x7f3a0f602000  +8192\n"
              "marlox-zidodev  0x55d0c0b22870  +1190000  marlox::SerialWorker::run()\n"
              "libQt6Core.so.6  0x7f3a1d300000  +3145728  QThreadPrivate::start(void*)\n"
              "libc.so.6  0x7f3a1c28a3a0  +566176  start_thread\n"
              "marlox-zidodev  0x55d0c0a01000  +4096\n"
              "\n"
              "Images:\n"
              "marlox-zidodev  0x55d0c0a00000  9a41c0de77e4b2f3a0d15c2e88f17b40  x86_64\n"
              "libc.so.6  0x7f3a1c200000  x86_64\n"
              "libQt6Core.so.6  0x7f3a1d000000  x86_64\n"
              "[redacted]  0x7f3a0f600000  x86_64\n"
              "Crashed on: Debian GNU/Linux 12.0 (6.1.0-18-amd64) on ThinkPad P1 Gen 6");
    for (const char* secret : {"alice", "A001", "SHUTTLE", "Night Shoot", "cardtools"}) {
        EXPECT_EQ(text.message.find(secret), std::string::npos) << secret;
        EXPECT_EQ(text.stack.find(secret), std::string::npos) << secret;
    }

    Report bare;
    bare.threads.push_back({1, false, {}});
    EXPECT_EQ(diagnosticText(bare, "", "").message, "Crash in Marlox Vudoduz");
    EXPECT_EQ(diagnosticText(bare, "", "").stack, "(no backtrace in the report)");
    bare.terminationIndicator = "Aborted: 6";
    bare.threads[0].frames.push_back({-1, 4096, std::nullopt, std::nullopt});
    bare.osBuild = "6.1.0";
    EXPECT_EQ(diagnosticText(bare, "", "").message, "Crash (Aborted: 6) in Marlox Vudoduz");
    EXPECT_EQ(diagnosticText(bare, "", "").stack, "?  0x000000001000  +4096");
}

TEST(CrashReports, LedgerKeysRoundAndTheLedgerKeepsTheNewestSixty) {
    EXPECT_EQ(ledgerKey("a.ips", 100.5), "a.ips|101");
    EXPECT_EQ(ledgerKey("a.ips", 100.49), "a.ips|100");
    Ledger ledger;
    ledger.mark("k");
    ledger.mark("k");
    EXPECT_EQ(ledger.sent, std::vector<std::string>{"k"});
    for (int i = 0; i < 100; ++i) ledger.sent.push_back(std::to_string(i));
    ledger.mark("new");
    ASSERT_EQ(ledger.sent.size(), Ledger::cap);
    EXPECT_EQ(ledger.sent.front(), "41");
    EXPECT_EQ(ledger.sent.back(), "new");
}

struct ScanFolder {
    TempDir dir;
    void write(const std::string& name, const std::string& bytes, long mtime) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        const timeval times[2] = {{mtime, 0}, {mtime, 0}};
        ::utimes(path.c_str(), times);
    }
};

TEST(CrashReports, ScanTakesTheNewestReportsOfOursUpToTheLimit) {
    ScanFolder folder;
    folder.write("old.ips", fixtureIPS(), 1000);
    folder.write("middle.ips", fixtureIPS(), 2000);
    folder.write("new.ips", fixtureIPS(), 3000);
    folder.write("other.ips", fixtureOtherAppIPS(), 4000);  // newest, but another program's
    folder.write("broken.IPS", fixtureIPS(), 5000);
    folder.write("note.ips.txt", fixtureIPS(), 5000);
    auto names = [](const Scan& scan) {
        std::vector<std::string> out;
        for (const auto& r : scan.reports) out.push_back(r.name);
        return out;
    };
    const auto two = scan(folder.dir.path(), {}, ours, product, 2);
    EXPECT_EQ(names(two), (std::vector<std::string>{"new.ips", "middle.ips"}));
    EXPECT_EQ(two.reports[0].key, "new.ips|3000");
    ASSERT_TRUE(two.reports[0].parsed);
    EXPECT_TRUE(std::holds_alternative<Usable>(*two.reports[0].parsed));
    EXPECT_EQ(names(scan(folder.dir.path(), Ledger{{"new.ips|3000"}}, ours, product, 2)),
              (std::vector<std::string>{"middle.ips", "old.ips"}));
    EXPECT_TRUE(scan(folder.dir.path(), {}, ours, product, 0).reports.empty());

    // Bytes that are not UTF-8 are unreadable and use up the limit; a bad body is unusable.
    folder.write("bad-bytes.ips", std::string(R"({"bundleID":"com.marlox.zidodev"})") + "\n{\"x\":\"\xff\"}", 6000);
    folder.write("bad-body.ips", std::string(R"({"bundleID":"com.marlox.zidodev"})") + "\n", 5500);
    const auto odd = scan(folder.dir.path(), {}, ours, product, 2);
    ASSERT_EQ(names(odd), (std::vector<std::string>{"bad-bytes.ips", "bad-body.ips"}));
    EXPECT_FALSE(odd.reports[0].parsed);
    EXPECT_EQ(*odd.reports[1].parsed, Outcome(Unusable{"body is not JSON"}));

    const auto missing = scan(folder.dir / "nowhere", {}, ours, product, 5);
    ASSERT_TRUE(missing.listingFailure);
    EXPECT_TRUE(missing.listingFailure->starts_with("Could not read the crash reports folder: "));
    EXPECT_TRUE(missing.reports.empty());
}

TEST(CrashReports, ResultLinesSumUpAPass) {
    const std::string a = "\u2068a.ips\u2069", b = "\u2068b.ips\u2069", c = "\u2068c.ips\u2069";
    const struct {
        std::int64_t sent, skipped, failed;
        std::optional<std::string> failure;
        std::vector<std::string> unreadable;
        std::string line;
    } cases[] = {
        {0, 0, 0, std::nullopt, {}, "Nothing to send."},
        {2, 0, 0, std::nullopt, {}, "Sent 2 crash reports."},
        {2, 0, 1, "it did not reach Marlox", {}, "Sent 2 crash reports. Could not send 1 crash reports: it did not reach Marlox."},
        {0, 0, 1, "timed out.", {}, "Could not send 1 crash reports: timed out."},
        {0, 0, 1, std::nullopt, {}, "Could not send 1 crash reports."},
        {0, 1, 0, std::nullopt, {}, "Skipped 1 reports this app could not read."},
        {0, 1, 0, std::nullopt, {"a.ips", "b.ips", "c.ips", "d.ips", "e.ips"},
         "Skipped 6 reports this app could not read (could not open " + a + ", " + b + ", " + c + " and 2 more)."},
    };
    for (const auto& x : cases)
        EXPECT_EQ(resultLine(x.sent, x.skipped, x.failed, x.failure, x.unreadable), x.line) << x.line;
}

}  // namespace
}  // namespace marlox::CrashReports
