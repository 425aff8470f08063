#include "platform/BoundedProcess.h"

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
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/OwnedFd.h"

namespace marlox::BoundedProcess {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(Clock::time_point start, double seconds) {
    if (!(seconds > 0)) return start;
    // Far enough for "never" without overflowing the clock.
    const double capped = std::min(seconds, 10.0 * 365 * 24 * 3600);
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

struct Pipe {
    OwnedFd read, write;
    bool make() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        ::fcntl(read.get(), F_SETFL, ::fcntl(read.get(), F_GETFL) | O_NONBLOCK);
        return true;
    }
};

// The spawn's file actions and attributes, released however the spawn went.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<std::string> environmentEntries(const Options& options) {
    EngineInfo::Environment environment = EngineInfo::processEnvironment();
    if (options.machineReadable) environment = EngineInfo::machineReadableEnvironment(std::move(environment));
    for (const auto& [name, value] : options.environment) environment[name] = value;
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// The child's ending once it has one, without reaping it: while it stays a zombie its process id,
// and so the id of its group, cannot be handed to anyone else.
std::optional<siginfo_t> peekEnding(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
        if (errno != EINTR) return std::nullopt;
    }
    if (info.si_pid == 0) return std::nullopt;
    return info;
}

siginfo_t reap(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) < 0 && errno == EINTR) {
    }
    return info;
}

// One output stream of the child: read as it comes, kept up to the cap when wanted.
struct Stream {
    OwnedFd fd;
    bool keep = false;
    std::string bytes;

    // False once more than `cap` bytes have come.
    bool drain(std::size_t cap) {
        char buffer[65536];
        bool withinCap = true;
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                if (!keep) continue;
                const std::size_t room = cap - std::min(cap, bytes.size());
                bytes.append(buffer, std::min(room, static_cast<std::size_t>(n)));
                if (static_cast<std::size_t>(n) > room) {
                    withinCap = false;
                    keep = false;  // the rest is drained and dropped
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            fd.reset();  // end of file, or an error that ends the stream
            break;
        }
        return withinCap;
    }
};

void settle(Outcome& outcome, const siginfo_t& ending) {
    outcome.status = ending.si_status;
    outcome.signalled = ending.si_code != CLD_EXITED;
}

// Gives up waiting for a program that is left running: the outcome as it stands, the reaping to a
// thread of its own (in place when no thread can start).
Outcome abandon(pid_t pid, Outcome outcome) {
    try {
        std::thread([pid] { reap(pid); }).detach();
    } catch (const std::system_error&) {
        reap(pid);
    }
    outcome.status = -1;
    return outcome;
}

}  // namespace

std::optional<Outcome> run(const std::vector<std::string>& argv, const Options& options, int* spawnError,
                           const EndedHandler& onEnded) {
    const auto fail = [&](int error) -> std::optional<Outcome> {
        if (spawnError) *spawnError = error;
        return std::nullopt;
    };
    if (argv.empty() || argv.front().empty()) return fail(ENOENT);

    Pipe out, err;
    if (options.captureOutput && (!out.make() || !err.make())) return fail(errno);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput) {
        posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Each handed descriptor is first copied above every target number, so placing one never
    // overwrites another still to be placed.
    const int firstFree = STDERR_FILENO + 1 + static_cast<int>(options.handedDescriptors.size());
    std::vector<OwnedFd> handed;
    for (std::size_t i = 0; i < options.handedDescriptors.size(); ++i) {
        handed.emplace_back(::fcntl(options.handedDescriptors[i], F_DUPFD_CLOEXEC, firstFree));
        if (!handed.back().open()) return fail(errno);
        posix_spawn_file_actions_adddup2(&setup.actions, handed.back().get(), STDERR_FILENO + 1 + static_cast<int>(i));
    }
    // Nothing else of ours (files, sockets, other children's pipes) outlives us in what it leaves running.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, firstFree);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigmask(&setup.attributes, &emptyMask);

    std::vector<std::string> args(argv);
    std::vector<std::string> env = environmentEntries(options);
    const auto argp = pointers(args);
    const auto envp = pointers(env);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args.front().c_str(), &setup.actions, &setup.attributes, argp.data(), envp.data());
    out.write.reset();
    err.write.reset();
    handed.clear();
    if (rc != 0) return fail(rc);

    Stream streams[2];
    streams[0].fd.reset(out.read.release());
    streams[0].keep = true;
    streams[1].fd.reset(err.read.release());
    streams[1].keep = options.captureErrors;
    const OwnedFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    Outcome outcome;
    const auto start = Clock::now();
    const bool hasDeadline = !std::isinf(options.timeout) || options.timeout < 0;
    const auto deadline = after(start, options.timeout);
    std::optional<Clock::time_point> killAt;
    bool killed = false;
    std::optional<siginfo_t> ending;
    bool reaped = false;
    bool told = false;

    const auto stopRequested = [&] {
        if (options.stopWhenReadable < 0) return false;
        pollfd probe{options.stopWhenReadable, POLLIN, 0};
        return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    };
    const auto stop = [&] {
        if (killAt) return;
        ::kill(-pid, SIGTERM);
        killAt = after(Clock::now(), options.killGrace);
    };

    for (;;) {
        if (!ending) ending = peekEnding(pid);
        const auto now = Clock::now();
        if (!killAt && hasDeadline && now >= deadline && (!ending || streams[0].fd.open() || streams[1].fd.open())) {
            outcome.timedOut = true;
            if (options.abandonOnTimeout) return abandon(pid, std::move(outcome));
            stop();
        }
        if (!killed && stopRequested()) killAt = now;
        if (killAt && !killed && now >= *killAt) {
            // Also when the program already ended: whatever it left in its group goes with it.
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        if (killed) {
            // Only something that left the group could still hold the output open: stop listening.
            for (auto& stream : streams)
                if (stream.fd.open()) {
                    stream.drain(options.outputCap);
                    stream.fd.reset();
                }
            if (!ending) {
                ending = reap(pid);
                reaped = true;
                break;
            }
        }
        if (ending && !streams[0].fd.open() && !streams[1].fd.open()) {
            if (!killAt || killed) break;
            if (onEnded && !told) {
                Outcome early = outcome;
                settle(early, *ending);
                early.output = streams[0].bytes;
                early.errorOutput = streams[1].bytes;
                onEnded(early);
                told = true;
            }
        }

        std::optional<Clock::time_point> wake;
        if (!killAt && hasDeadline) wake = deadline;
        if (killAt && !killed) wake = *killAt;
        int waitMs = 60'000;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            waitMs = static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
        }
        pollfd fds[4];
        nfds_t count = 0;
        for (auto& stream : streams)
            if (stream.fd.open()) fds[count++] = {stream.fd.get(), POLLIN, 0};
        if (options.stopWhenReadable >= 0 && !killed) fds[count++] = {options.stopWhenReadable, POLLIN, 0};
        if (!ending) {
            if (pidfd.open()) fds[count++] = {pidfd.get(), POLLIN, 0};
            else waitMs = std::min(waitMs, 10);  // no process descriptor: look again soon
        }
        if (::poll(count ? fds : nullptr, count, waitMs) < 0 && errno != EINTR && errno != EAGAIN)
            ::poll(nullptr, 0, 10);  // keep the loop from spinning on a poll that keeps failing
        for (auto& stream : streams) {
            if (!stream.fd.open()) continue;
            const bool wasKept = stream.keep;
            if (!stream.drain(options.outputCap) && wasKept) {
                outcome.overflowed = true;
                stop();
            }
        }
    }

    settle(outcome, reaped ? *ending : reap(pid));
    outcome.output = std::move(streams[0].bytes);
    outcome.errorOutput = std::move(streams[1].bytes);
    if (onEnded && !told) onEnded(outcome);
    return outcome;
}

bool runDetached(std::vector<std::string> argv, Options options) {
    if (argv.empty() || ::access(argv.front().c_str(), X_OK) != 0) return false;
    try {
        std::thread([argv = std::move(argv), options = std::move(options)] {
            ::pthread_setname_np(::pthread_self(), "marlox-child");
            run(argv, options);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool openWithDesktop(const std::string& target) {
    const auto tool = findOnPath("xdg-open");
    if (!tool) return false;
    Options options;
    options.timeout = std::numeric_limits<double>::infinity();
    options.captureOutput = false;
    options.machineReadable = false;
    return runDetached({*tool, target}, std::move(options));
}

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string_view rest(path);
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::absolute(candidate, ec).string();
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace marlox::BoundedProcess
