#include "automation/EventScriptRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace marlox {

bool EventScriptResult::succeeded() const {
    return !spawnError && !timedOut && !signal && exitStatus && *exitStatus == 0;
}

std::string EventScriptResult::kind() const {
    if (spawnError) return "spawn-failed";
    if (timedOut) return "timeout";
    if (signal) return "signal";
    if (exitStatus && *exitStatus == 0) return "ok";
    return "exit";
}

std::string EventScriptResult::detail() const {
    const std::string k = kind();
    if (k == "exit") return exitStatus ? fmt::format("exit {}", *exitStatus) : std::string("exit ?");
    if (k == "signal") return fmt::format("signal {}", *signal);
    return k;
}

nlohmann::ordered_json EventScriptResult::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (exitStatus) json["exitStatus"] = *exitStatus;
    if (signal) json["signal"] = *signal;
    json["timedOut"] = timedOut;
    if (spawnError) json["spawnError"] = *spawnError;
    return json;
}

std::optional<EventScriptResult> EventScriptResult::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto timedOut = json.find("timedOut");
    if (timedOut == json.end() || !timedOut->is_boolean()) return std::nullopt;
    EventScriptResult result;
    result.timedOut = timedOut->get<bool>();
    const auto readInt = [&](const char* key, std::optional<int>& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (it->is_number_integer()) {
            into = it->get<int>();
            return true;
        }
        if (it->is_number_float()) {  // a whole-number double reads as the integer
            const double d = it->get<double>();
            if (d != static_cast<double>(static_cast<int>(d))) return false;
            into = static_cast<int>(d);
            return true;
        }
        return false;
    };
    if (!readInt("exitStatus", result.exitStatus) || !readInt("signal", result.signal)) return std::nullopt;
    if (const auto it = json.find("spawnError"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        result.spawnError = it->get<std::string>();
    }
    return result;
}

void EventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>& environment,
                            double timeoutSeconds, EventScriptCompletion completion) {
    run(command, environment, timeoutSeconds);
    if (completion) completion(std::nullopt);
}

void InertEventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>&, double) {
    std::lock_guard guard(lock_);
    received_.push_back(command);
}

std::vector<std::string> InertEventScriptRunner::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

std::chrono::milliseconds remaining(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

SteadyClock::time_point after(double seconds) {
    if (!(seconds > 0)) return SteadyClock::now();
    // Far enough for "never" without overflowing the clock.
    const double capped = std::min(seconds, 10.0 * 365 * 24 * 3600);
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(capped));
}

// Watches one child without reaping it: while the exited child stays a zombie its process id,
// and so its process group id, cannot be handed to anyone else, which keeps every group signal
// aimed at the hook's own group.
class ChildWatch {
public:
    explicit ChildWatch(pid_t pid) : pid_(pid) {
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }
    ~ChildWatch() {
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    // The child's ending once it has ended, waiting at most until `deadline` (none: as long as
    // it takes). The child stays unreaped.
    std::optional<siginfo_t> waitExit(std::optional<SteadyClock::time_point> deadline) const {
        for (;;) {
            if (auto info = peek()) return info;
            if (deadline && SteadyClock::now() >= *deadline) return std::nullopt;
            if (pidfd_ >= 0) {
                pollfd p{pidfd_, POLLIN, 0};
                const int ms = deadline ? static_cast<int>(std::min<std::int64_t>(remaining(*deadline).count(), 60'000))
                                        : 60'000;
                if (::poll(&p, 1, ms) < 0 && errno != EINTR) return waitBlocking(deadline);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    void reap() const {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) < 0 && errno == EINTR) {
        }
    }

private:
    std::optional<siginfo_t> peek() const {
        siginfo_t info{};
        for (;;) {
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
            if (errno != EINTR) return std::nullopt;
        }
        if (info.si_pid == 0) return std::nullopt;
        return info;
    }
    // Poll failed for good: fall back to short sleeps.
    std::optional<siginfo_t> waitBlocking(std::optional<SteadyClock::time_point> deadline) const {
        for (;;) {
            if (auto info = peek()) return info;
            if (deadline && SteadyClock::now() >= *deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    pid_t pid_;
    int pidfd_ = -1;
};

EventScriptResult endingOf(const siginfo_t& info, bool timedOut) {
    EventScriptResult result;
    if (info.si_code == CLD_EXITED) result.exitStatus = info.si_status;
    else result.signal = info.si_status;
    result.timedOut = timedOut;
    return result;
}

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overlay) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        merged.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    for (const auto& [name, value] : overlay) merged[name] = value;
    std::vector<std::string> entries;
    entries.reserve(merged.size());
    for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
    return entries;
}

}  // namespace

EventScriptResult ProcessEventScriptRunner::runHere(const std::string& command,
                                                    const std::map<std::string, std::string>& environment,
                                                    double timeoutSeconds, const EventScriptCompletion& onResult) const {
    const auto report = [&](const EventScriptResult& result) {
        if (onResult) onResult(result);
        return result;
    };

    std::vector<std::string> args{"sh", "-c", command};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envEntries = mergedEnvironment(environment);
    std::vector<char*> envp;
    for (auto& e : envEntries) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, shell_.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        EventScriptResult failed;
        failed.spawnError = std::system_category().message(rc);
        return report(failed);
    }

    const ChildWatch watch(pid);
    std::optional<siginfo_t> ended = watch.waitExit(after(timeoutSeconds));
    if (ended) {
        // Ended within its time: never signalled, even if it left children behind.
        const auto result = endingOf(*ended, false);
        watch.reap();
        return report(result);
    }

    // Timed out. The group is ours while the leader is unreaped (see ChildWatch).
    ::kill(-pid, SIGTERM);
    const auto killAt = after(killGrace_);
    ended = watch.waitExit(killAt);
    if (ended) {
        report(endingOf(*ended, true));
        std::this_thread::sleep_until(killAt);
        ::kill(-pid, SIGKILL);
    } else {
        ::kill(-pid, SIGKILL);
        ended = watch.waitExit(std::nullopt);
        report(endingOf(*ended, true));
    }
    watch.reap();
    return endingOf(*ended, true);
}

void ProcessEventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>& environment,
                                   double timeoutSeconds) {
    run(command, environment, timeoutSeconds, [](std::optional<EventScriptResult>) {});
}

void ProcessEventScriptRunner::run(const std::string& command, const std::map<std::string, std::string>& environment,
                                   double timeoutSeconds, EventScriptCompletion completion) {
    auto shared = std::make_shared<EventScriptCompletion>(std::move(completion));
    try {
        std::thread([runner = *this, command, environment, timeoutSeconds, shared] {
            ::pthread_setname_np(::pthread_self(), "marlox-hook");
            runner.runHere(command, environment, timeoutSeconds, *shared);
        }).detach();
    } catch (const std::system_error& error) {
        EventScriptResult failed;
        failed.spawnError = error.code().message();
        (*shared)(failed);
    }
}

}  // namespace marlox
