#pragma once
// Runs a program (the application, this test binary again, or a peer tool) as a child process
// with a chosen environment, and reports how it ended and what it wrote. Children start through
// posix_spawn rather than QProcess: Qt's process start clones in a way ThreadSanitizer cannot
// follow, and the model's tests run under it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace marlox::test {

struct ChildRun {
    bool started = false;
    bool finished = false;  // false when it outlived the deadline and was killed
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    std::string output, errors;
};

// `changes` sets a variable, or removes it when the value is none.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// One running child with pipes on its three standard streams. A program named without a slash is
// looked up on PATH. The child is killed and reaped when the object ends.
class SpawnedChild {
public:
    explicit SpawnedChild(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {}) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            closeAll({in[0], in[1]});
            return;
        }
        if (pipe2(err, O_CLOEXEC) != 0) {
            closeAll({in[0], in[1], out[0], out[1]});
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : changes) {
            if (value)
                variables[name] = *value;
            else
                variables.erase(name);
        }
        std::vector<std::string> entries;
        for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
        std::vector<char*> envp, args;
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = argv;
        for (auto& argument : arguments) args.push_back(argument.data());
        args.push_back(nullptr);

        const bool searchPath = !argv.empty() && argv[0].find('/') == std::string::npos;
        const int failed = argv.empty() ? EINVAL
                           : searchPath ? posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data())
                                        : posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        closeAll({in[0], out[1], err[1]});
        input_ = in[1];
        outputPipe_ = out[0];
        errorPipe_ = err[0];
        if (failed != 0) pid_ = -1;
    }
    ~SpawnedChild() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
        closeAll({input_, outputPipe_, errorPipe_});
    }
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return started() && !status_; }

    // Writes `text` to the child's standard input, then closes it.
    void writeInputAndClose(const std::string& text) {
        if (input_ < 0) return;
        const auto previous = ::signal(SIGPIPE, SIG_IGN);
        for (std::size_t done = 0; done < text.size();) {
            const auto wrote = ::write(input_, text.data() + done, text.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::signal(SIGPIPE, previous);
        ::close(input_);
        input_ = -1;
    }

    // Reads what the child wrote, for at most `waitMs`, and reaps it once it has ended (what a
    // program it left running writes later is not waited for).
    void readFor(int waitMs) {
        pollfd fds[2] = {{outputPipe_, POLLIN, 0}, {errorPipe_, POLLIN, 0}};
        if (outputPipe_ < 0 && errorPipe_ < 0) {
            if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 10)));
        } else if (::poll(fds, 2, waitMs) > 0) {
            drain(outputPipe_, output_, fds[0].revents);
            drain(errorPipe_, errors_, fds[1].revents);
        }
        reap(false);
    }

    // Waits until the child has ended, at most `deadlineMs`; false when it still runs.
    bool waitForEnd(int deadlineMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        while (running() && std::chrono::steady_clock::now() < until) readFor(50);
        return !running();
    }

    void kill() {
        if (!running()) return;
        ::kill(pid_, SIGKILL);
        reap(true);
    }

    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }
    bool crashed() const { return status_ && WIFSIGNALED(*status_); }
    int exitCode() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }

    // How it ended and what it wrote; a child still running is killed first.
    ChildRun result() {
        ChildRun run;
        run.started = started();
        if (!run.started) return run;
        run.finished = !running();
        kill();
        run.crashed = crashed();
        run.exitCode = exitCode();
        run.output = output_;
        run.errors = errors_;
        return run;
    }

private:
    static void closeAll(std::initializer_list<int> fds) {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    static void drain(int& fd, std::string& into, short events) {
        if (fd < 0 || !(events & (POLLIN | POLLHUP | POLLERR))) return;
        char buffer[65536];
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }
    static void readLeft(int fd, std::string& into) {
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(got));
    }
    void reap(bool block) {
        if (!started() || status_) return;
        int status = 0;
        if (::waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) status_ = status;
        if (status_) {
            // Whatever the child wrote before it ended is still in the pipes.
            readLeft(outputPipe_, output_);
            readLeft(errorPipe_, errors_);
        }
    }

    pid_t pid_ = -1;
    int input_ = -1, outputPipe_ = -1, errorPipe_ = -1;
    std::optional<int> status_;
    std::string output_, errors_;
};

// Runs the child to its end (standard input closed at once), killing it past `deadlineMs`.
inline ChildRun runChild(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {},
                         int deadlineMs = 60000) {
    SpawnedChild child(argv, changes);
    child.writeInputAndClose({});
    child.waitForEnd(deadlineMs);
    return child.result();
}

}  // namespace marlox::test
