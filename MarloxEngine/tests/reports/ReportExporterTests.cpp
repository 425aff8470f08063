#include "reports/ReportExporter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "ProcessEnds.h"
#include "RunTool.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/OwnedFd.h"
#include "reports/ReportChrome.h"

namespace marlox {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool emptyFolder(const fs::path& folder) { return fs::is_empty(folder); }

// The lines of a file the fake browsers append their process ids to.
std::vector<pid_t> pidsIn(const fs::path& file) {
    std::vector<pid_t> pids;
    std::istringstream lines(test::readFile(file));
    for (long pid = 0; lines >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// Waits up to 10 s for the file to name `count` processes.
bool waitForPids(const fs::path& file, std::size_t count) {
    for (int i = 0; i < 1000; ++i) {
        if (pidsIn(file).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether no live process names `text` on its command line, waiting up to 10 s for stragglers.
bool noProcessMentions(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(::getpid()))
                continue;
            if (test::readFile(entry.path() / "cmdline").find(text) != std::string::npos) found = true;
        }
        if (!found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A dash script standing in for the browser.
fs::path fakeBrowser(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.write(name, "#!/bin/dash\necho $$ >> \"" + (dir / "pids").string() + "\"\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(ReportExporter, ThePrintedCopyUndoesThePrintZoomAfterThePagesOwnStyles) {
    struct Case {
        std::string page, printed;
    };
    for (const Case& c : std::vector<Case>{
             {"<html><head><style>@media print{body{zoom:0.9375}}</style></HEAD><body>x</body></html>",
              "<html><head><style>@media "
              "print{body{zoom:0.9375}}</style><style>body{zoom:1}</style></HEAD><body>x</body>"
              "</html>"},
             {"<p>no head</p>", "<p>no head</p><style>body{zoom:1}</style>"},
         })
        EXPECT_EQ(ReportExporter::printedCopy(c.page), c.printed);
}

TEST(ReportExporter, WithoutChromiumThereIsNoPdf) {
    TempDir dir;
    fs::create_directory(dir / "bin");
    const test::ScopedEnv path("PATH", (dir / "bin").string());
    ReportExporter::Options options;
    options.temporaryFolder = dir / "bin";
    EXPECT_FALSE(ReportExporter(options).pdf("<p>x</p>", ReportPageSize::usLetter));
    EXPECT_TRUE(emptyFolder(dir / "bin"));
}

// A browser that ends at once, one that answers nonsense, one that never answers: no PDF, nothing
// of it left running, and its private folder gone. The first also shows how a browser is started.
TEST(ReportExporter, FailingBrowsersGiveNothingAndLeaveNothing) {
    struct Case {
        std::string name, body;
    };
    for (const Case& c : std::vector<Case>{
             {"exits",
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args\n"
              "profile=$(sed -n 's/^--user-data-dir=//p' args)\n"
              "stat -c '%a' \"$(dirname \"$profile\")\" \"$profile\" \"$(dirname \"$profile\")/report.html\" > modes\n"
              "[ \"$TMPDIR\" = \"$(dirname \"$profile\")\" ] && echo private > tmpdir\n"
              "[ -S /proc/$$/fd/3 ] && [ -S /proc/$$/fd/4 ] && [ ! -e /proc/$$/fd/5 ] && echo yes > pipe\n"
              "exit 1\n"},
             {"garbles", "printf 'not json\\000' >&4\nsleep 300 &\necho $! >> pids\nwait\n"},
             {"hangs", "sleep 300 &\necho $! >> pids\nwait\n"},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "tmp");
        ReportExporter::Options options;
        options.browser = fakeBrowser(dir, c.name, "cd \"" + dir.path().string() + "\"\n" + c.body).string();
        options.watchdogSeconds = 1;
        options.temporaryFolder = dir / "tmp";
        EXPECT_FALSE(ReportExporter(options).pdf("<p>x</p>", ReportPageSize::a4));
        EXPECT_TRUE(emptyFolder(dir / "tmp")) << "the job's folder is removed";
        const auto pids = pidsIn(dir / "pids");
        EXPECT_FALSE(pids.empty()) << "the fake browser ran";
        for (const pid_t pid : pids) EXPECT_TRUE(test::processEnds(pid)) << pid;
        if (c.name != "exits") continue;
        const std::string args = dir.read("args");
        for (const char* flag : {"--headless\n", "--remote-debugging-pipe\n", "--disable-background-networking\n",
                                 "--host-resolver-rules=MAP * ~NOTFOUND\n"})
            EXPECT_NE(args.find(flag), std::string::npos) << flag << args;
        EXPECT_EQ(args.find("--no-sandbox") != std::string::npos, ::geteuid() == 0) << args;
        EXPECT_EQ(dir.read("modes"), "700\n700\n600\n");
        EXPECT_EQ(dir.read("tmpdir"), "private\n");
        EXPECT_EQ(dir.read("pipe"), "yes\n") << "one socket on descriptors 3 and 4, nothing else of ours";
    }
}

// A second request on an exporter answers the first with nothing and ends its browser at once.
TEST(ReportExporter, ANewRequestEndsThePendingOne) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    ReportExporter::Options options;
    options.browser = fakeBrowser(dir, "hangs", "exec sleep 300\n").string();
    options.watchdogSeconds = 600;
    options.temporaryFolder = dir / "tmp";
    ReportExporter exporter(options);
    std::optional<std::string> first{"unanswered"}, second{"unanswered"};
    std::thread one([&] { first = exporter.pdf("<p>1</p>", ReportPageSize::usLetter); });
    ASSERT_TRUE(waitForPids(dir / "pids", 1));
    std::thread two([&] { second = exporter.pdf("<p>2</p>", ReportPageSize::usLetter); });
    ASSERT_TRUE(waitForPids(dir / "pids", 2));
    const auto pids = pidsIn(dir / "pids");
    const bool firstEnded = test::processEnds(pids[0]);
    EXPECT_TRUE(firstEnded) << "the replaced job's browser is killed";
    if (!firstEnded) ::kill(pids[0], SIGKILL);
    one.join();
    EXPECT_FALSE(first);
    EXPECT_EQ(::kill(pids[1], 0), 0) << "the newer job still runs";
    ::kill(pids[1], SIGKILL);  // its browser dies: the newer job ends without a PDF
    two.join();
    EXPECT_FALSE(second);
    EXPECT_TRUE(emptyFolder(dir / "tmp"));
}

// A listening loopback socket, to see whether the page reached it.
struct Listener {
    OwnedFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    int port = 0;
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd.get(), 8) != 0 ||
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    bool reached() const {
        const OwnedFd connection(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        return connection.open();
    }
};

struct Word {
    double xMin = 0, xMax = 0;
};

// The first word of pdftotext's boxes with this text.
std::optional<Word> wordBox(const std::string& bboxes, const std::string& text) {
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    for (std::sregex_iterator it(bboxes.begin(), bboxes.end(), word), end; it != end; ++it)
        if ((*it)[3] == text) return Word{std::stod((*it)[1]), std::stod((*it)[2])};
    return std::nullopt;
}

// A small report printed by the real browser on both papers: the paper from the page's @page
// rule or, without one, from the size asked for; the margins from @page; the print zoom undone;
// the text there to read; the report paper's folio painted; no request left the machine.
TEST(ReportExporter, PrintsAReportOnLetterAndA4) {
    const auto chromium = test::findTool("chromium");
    if (!chromium) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    const auto qpdf = test::findTool("qpdf"), pdfinfo = test::findTool("pdfinfo"),
               pdftotext = test::findTool("pdftotext");
    if (!qpdf || !pdfinfo || !pdftotext) GTEST_SKIP() << "qpdf and poppler-utils are needed";
    const Listener listener;
    ASSERT_NE(listener.port, 0);

    struct Case {
        ReportPageSize size;
        std::string pageRule, pageSize;
    };
    const std::vector<Case> cases{
        {ReportPageSize::usLetter, "@page{size:Letter;margin:25.5pt 30pt 36pt 30pt}", "612 x 792 pts"},
        {ReportPageSize::a4, "@page{margin:25.5pt 30pt 36pt 30pt}", "595.276 x 841.89 pts"}};
    // Exports are independent: both papers print at once.
    TempDir dir;
    std::vector<std::future<std::optional<std::string>>> printing;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto folder = dir / ("tmp" + std::to_string(i));
        fs::create_directory(folder);
        const std::string html =
            "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><style>" + cases[i].pageRule +
            "body{margin:0;font:16px sans-serif;color:#f2f1f5;background:#17161c}"
            "@media print{body{zoom:0.9375}}.row{width:400px;display:flex;justify-content:space-between}"
            "</style></head><body><div class=\"row\"><span>START</span><span>END</span></div>"
            "<p>Camera report of the day</p><img src=\"http://127.0.0.1:" +
            std::to_string(listener.port) + "/probe.png\">" +
            ReportChrome::footerHTML("9.7.1", "Camera Report", "2026-08-22", ReportLanguage::english()) +
            "</body></html>";
        ReportExporter::Options options;
        options.temporaryFolder = folder;
        options.watchdogSeconds = 120;
        printing.push_back(std::async(std::launch::async, [options, html, size = cases[i].size] {
            return ReportExporter(options).pdf(html, size);
        }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.pageSize);
        const auto pdf = printing[i].get();
        const auto folder = dir / ("tmp" + std::to_string(i));
        ASSERT_TRUE(pdf);
        EXPECT_TRUE(emptyFolder(folder));
        EXPECT_TRUE(noProcessMentions(folder.string())) << "the browser's group is gone";
        const fs::path file = dir.write("report" + std::to_string(i) + ".pdf", *pdf);

        const auto check = test::runTool({qpdf->string(), "--check", file.string()}, dir.path());
        EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
        const auto info = test::runTool({pdfinfo->string(), file.string()}, dir.path());
        EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Page size:       " + c.pageSize), std::string::npos) << info.output;
        const auto text = test::runTool({pdftotext->string(), "-layout", file.string(), "-"}, dir.path());
        for (const char* words : {"Camera report of the day", "PAGE 1 / 1"})
            EXPECT_NE(text.output.find(words), std::string::npos) << words << "\n" << text.output;

        const auto boxes = test::runTool({pdftotext->string(), "-bbox", file.string(), "-"}, dir.path());
        const auto start = wordBox(boxes.output, "START"), end = wordBox(boxes.output, "END");
        ASSERT_TRUE(start && end) << boxes.output;
        EXPECT_NEAR(start->xMin, 30, 1) << "the @page rule's left margin";
        // 400 CSS pixels at 0.75 pt each; the report's print zoom would make it 281.25.
        EXPECT_NEAR(end->xMax - start->xMin, 300, 2);
    }
    EXPECT_FALSE(listener.reached()) << "the page's image request left the browser";
}

}  // namespace
}  // namespace marlox
