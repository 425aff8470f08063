#include "reports/ReportExporter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Base64.h"
#include "base/FileIO.h"
#include "base/JsonWriter.h"
#include "base/OwnedFd.h"
#include "platform/BoundedProcess.h"
#include "reports/ReportChrome.h"
#include "reports/ReportPaper.h"

namespace marlox {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Web fonts and late layout get this long after the fonts report ready.
constexpr auto settleTime = std::chrono::milliseconds(250);
// SIGTERM to SIGKILL when the watchdog fires; a job ended by us is killed at once.
constexpr double killGrace = 1;
// The browser's own output is never read; past this it counts as a runaway.
constexpr std::size_t browserOutputCap = 1u << 20;
// One protocol message; the printed PDF arrives as one Base64 text.
constexpr std::size_t maxMessageBytes = std::size_t{512} << 20;

// Makes an eventfd readable for good: the job's conversation and its browser's run both listen.
void endJob(int eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(eventFd, &one, sizeof one);
}

// A private folder (mkdtemp, mode 0700) removed with all it holds when it goes.
class WorkFolder {
public:
    explicit WorkFolder(const std::filesystem::path& parent) {
        std::error_code ec;
        const auto base = parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
        if (ec) return;
        std::string pattern = (base / "marlox-report-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A new file readable by its owner only, never written through a link or over something there.
bool writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    const OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.open() && !FileIO::writeAll(fd.get(), bytes);
}

// A file URL for an absolute path, every byte outside the unreserved set and "/" escaped.
std::string fileURL(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::optional<std::string> stringAt(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The browser end of the DevTools pipe: NUL-terminated JSON messages over one socket, commands
// answered by id, events remembered by session and name. Every wait ends at the deadline, when
// the job is stopped or when the browser goes.
class DevTools {
public:
    DevTools(int socket, int stop, Clock::time_point deadline) : socket_(socket), stop_(stop), deadline_(deadline) {}

    // The command's result object; none when it failed or the conversation ended.
    std::optional<Json> call(std::string_view method, Json params, const std::string& session = {}) {
        const int id = ++lastId_;
        Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty()) message["sessionId"] = session;
        const auto text = writeJson(message, JsonStyle{false, false, false});
        if (!text || !send(*text + '\0')) return std::nullopt;
        for (;;) {
            auto reply = next();
            if (!reply) return std::nullopt;
            const auto answered = reply->find("id");
            if (answered == reply->end()) {
                note(*reply);
                if (broken_) return std::nullopt;
                continue;
            }
            if (!answered->is_number_integer() || answered->get<int>() != id) continue;
            const auto result = reply->find("result");
            if (reply->contains("error") || result == reply->end() || !result->is_object()) return std::nullopt;
            return std::move(*result);
        }
    }

    // Waits for an event of the session, seen since the last `forgetEvents` or still to come.
    bool waitFor(const std::string& method, const std::string& session) {
        for (;;) {
            if (seen_.contains({session, method})) return true;
            if (broken_) return false;
            auto message = next();
            if (!message) return false;
            note(*message);
        }
    }

    void forgetEvents() { seen_.clear(); }

    // False when the job was stopped or its time ran out meanwhile.
    bool pause(Clock::duration length) {
        const auto until = std::min(Clock::now() + length, deadline_);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return Clock::now() < deadline_;
            pollfd stop{stop_, POLLIN, 0};
            const int n = ::poll(&stop, 1, static_cast<int>(left));
            if (n > 0) return false;
            if (n < 0 && errno != EINTR) return false;
        }
    }

private:
    void note(const Json& event) {
        const auto method = stringAt(event, "method");
        if (!method) return;
        if (*method == "Inspector.targetCrashed" || *method == "Target.targetCrashed" ||
            *method == "Target.detachedFromTarget")
            broken_ = true;
        seen_.insert({stringAt(event, "sessionId").value_or(""), *method});
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    std::optional<Json> next() {
        for (;;) {
            const auto end = buffer_.find('\0', scanned_);
            if (end != std::string::npos) {
                Json message = Json::parse(std::string_view(buffer_).substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                scanned_ = 0;
                if (message.is_discarded() || !message.is_object()) return std::nullopt;
                return message;
            }
            scanned_ = buffer_.size();
            if (buffer_.size() > maxMessageBytes || !readMore()) return std::nullopt;
        }
    }

    bool readMore() {
        char chunk[65536];
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
            const int n = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left, 60'000)));
            if (n < 0 && errno != EINTR) return false;
            if (n <= 0) continue;
            if (fds[1].revents != 0) return false;
            const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    }

    int socket_;
    int stop_;
    Clock::time_point deadline_;
    int lastId_ = 0;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no NUL
    std::set<std::pair<std::string, std::string>> seen_;
    bool broken_ = false;
};

// Loads the page into a fresh tab and prints it: the raw PDF, or none.
std::optional<std::string> converse(DevTools& tools, const std::string& url, ReportPageSize pageSize) {
    const auto target = tools.call("Target.createTarget", {{"url", "about:blank"}});
    const auto targetId = target ? stringAt(*target, "targetId") : std::nullopt;
    if (!targetId) return std::nullopt;
    const auto attached = tools.call("Target.attachToTarget", {{"targetId", *targetId}, {"flatten", true}});
    const auto session = attached ? stringAt(*attached, "sessionId") : std::nullopt;
    if (!session || !tools.call("Page.enable", Json::object(), *session)) return std::nullopt;

    // Only the load of our page counts, not the blank tab's.
    tools.forgetEvents();
    const auto navigated = tools.call("Page.navigate", {{"url", url}}, *session);
    if (!navigated || !stringAt(*navigated, "errorText").value_or("").empty()) return std::nullopt;
    if (!tools.waitFor("Page.loadEventFired", *session)) return std::nullopt;
    const auto ready = tools.call("Runtime.evaluate",
                                  {{"expression", "document.fonts.ready.then(() => location.protocol)"},
                                   {"awaitPromise", true},
                                   {"returnByValue", true}},
                                  *session);
    if (!ready || ready->contains("exceptionDetails") || !ready->contains("result") ||
        stringAt(ready->at("result"), "value") != "file:")
        return std::nullopt;
    if (!tools.pause(settleTime)) return std::nullopt;

    const auto printed = tools.call("Page.printToPDF",
                                    {{"paperWidth", pageSize.widthPoints() / 72},
                                     {"paperHeight", pageSize.heightPoints() / 72},
                                     {"landscape", false},
                                     {"printBackground", true},
                                     {"displayHeaderFooter", false},
                                     {"preferCSSPageSize", true}},
                                    *session);
    const auto data = printed ? stringAt(*printed, "data") : std::nullopt;
    if (!data) return std::nullopt;
    return Base64::decode(*data);
}

// One job from the page to the printed, unpainted PDF; none on any failure.
std::optional<std::string> print(const ReportExporter::Options& options, std::string_view html, ReportPageSize pageSize,
                                 int stop) {
    const auto browser =
        options.browser.empty() ? BoundedProcess::findOnPath("chromium") : std::optional<std::string>(options.browser);
    if (!browser) return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, options.watchdogSeconds)));

    const WorkFolder folder(options.temporaryFolder);
    if (!folder.made()) return std::nullopt;
    const auto page = folder.path() / "report.html";
    const auto profile = folder.path() / "profile";
    if (!writePrivateFile(page, ReportExporter::printedCopy(html)) || ::mkdir(profile.c_str(), 0700) != 0)
        return std::nullopt;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    const OwnedFd ours(ends[0]);
    OwnedFd theirs(ends[1]);

    std::vector<std::string> argv{*browser, "--headless"};
    // Chromium will not start its sandbox as root; the page is our own document, the network off.
    if (::geteuid() == 0) argv.emplace_back("--no-sandbox");
    for (const char* flag :
         {"--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
          "--disable-component-update", "--disable-default-apps", "--disable-extensions", "--disable-sync",
          "--disable-gpu", "--mute-audio", "--host-resolver-rules=MAP * ~NOTFOUND"})
        argv.emplace_back(flag);
    argv.push_back("--user-data-dir=" + profile.string());
    argv.emplace_back("about:blank");

    BoundedProcess::Options run;
    run.timeout = options.watchdogSeconds;
    run.killGrace = killGrace;
    run.outputCap = browserOutputCap;
    run.machineReadable = false;
    // The browser's own scratch files land in the folder that goes with the job.
    run.environment = {{"TMPDIR", folder.path().string()}};
    // It reads commands on descriptor 3 and answers on 4; one socket serves both.
    run.handedDescriptors = {theirs.get(), theirs.get()};
    run.stopWhenReadable = stop;

    std::thread runner;
    try {
        runner = std::thread([&argv, &run, theirs = std::move(theirs)]() mutable {
            BoundedProcess::run(argv, run);
            // The browser's group is gone: our copy of its end was all that kept the socket open.
            theirs.reset();
        });
    } catch (const std::system_error&) { return std::nullopt; }

    std::optional<std::string> printed;
    try {
        DevTools tools(ours.get(), stop, deadline);
        printed = converse(tools, fileURL(page), pageSize);
    } catch (const std::exception&) { printed.reset(); }
    // Done with the browser either way: its group is killed before the folder goes.
    endJob(stop);
    runner.join();
    return printed;
}

}  // namespace

struct ReportExporter::Job {
    // Raised when the job ends or is replaced.
    OwnedFd stop{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

std::string ReportExporter::printedCopy(std::string_view html) {
    static constexpr std::string_view zoom = "<style>body{zoom:1}</style>";
    std::string copy(html);
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const auto head = lower.find("</head");
    if (head == std::string::npos)
        copy += zoom;
    else
        copy.insert(head, zoom);
    return copy;
}

std::optional<std::string> ReportExporter::pdf(std::string_view html, ReportPageSize pageSize) {
    const auto job = std::make_shared<Job>();
    if (!job->stop.open()) return std::nullopt;
    std::uint64_t number = 0;
    {
        const std::lock_guard hold(lock_);
        number = ++jobNumber_;
        if (current_) endJob(current_->stop.get());
        current_ = job;
    }
    auto printed = print(options_, html, pageSize, job->stop.get());
    {
        const std::lock_guard hold(lock_);
        if (jobNumber_ != number) return std::nullopt;
        current_.reset();
    }
    if (!printed) return std::nullopt;
    try {
        const auto footer = ReportChrome::footerPlainText(html);
        const auto language = ReportChrome::documentLanguage(html);
        if (auto painted = ReportPaper::painted(*printed, footer, language)) return painted;
    } catch (const std::exception&) {
        // Unpainted pages are still the document.
    }
    if (ReportPaper::hasPages(*printed)) return printed;
    return std::nullopt;
}

}  // namespace marlox
