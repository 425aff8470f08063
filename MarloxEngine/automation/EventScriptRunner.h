#pragma once
// Runners of event hooks: the real one starts the hook's shell command and reports how it
// ended; the inert one (demo mode) only remembers what it was asked to run. A run never blocks
// its caller.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace marlox {

// How one hook run ended.
struct EventScriptResult {
    std::optional<int> exitStatus;  // 0…255 when the shell exited normally
    std::optional<int> signal;      // the signal that ended the shell
    bool timedOut = false;
    std::optional<std::string> spawnError;  // the system's text when the shell could not start

    bool operator==(const EventScriptResult&) const = default;

    bool succeeded() const;
    // "spawn-failed", "timeout", "signal", "ok" or "exit", in that order of precedence.
    std::string kind() const;
    // "exit 3", "exit ?", "signal 9", else the kind.
    std::string detail() const;

    // "exitStatus", "signal", "spawnError" only when present; "timedOut" always.
    nlohmann::ordered_json toJson() const;
    static std::optional<EventScriptResult> fromJson(const nlohmann::json& json);
};

using EventScriptCompletion = std::function<void(std::optional<EventScriptResult>)>;

class EventScriptRunner {
public:
    virtual ~EventScriptRunner() = default;
    // Starts the command and returns at once; nothing is reported.
    virtual void run(const std::string& command, const std::map<std::string, std::string>& environment,
                     double timeoutSeconds) = 0;
    // The same; `completion` is called exactly once, from any thread. By default: runs the
    // command as above, then calls the completion with no result at once on this thread.
    virtual void run(const std::string& command, const std::map<std::string, std::string>& environment,
                     double timeoutSeconds, EventScriptCompletion completion);
    virtual bool executesCommands() const { return true; }
};

// Runs nothing and records the commands, oldest first. Guarded by its lock; any thread.
class InertEventScriptRunner final : public EventScriptRunner {
public:
    using EventScriptRunner::run;
    void run(const std::string& command, const std::map<std::string, std::string>& environment,
             double timeoutSeconds) override;
    bool executesCommands() const override { return false; }
    std::vector<std::string> received() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> received_;
};

// Runs `/bin/sh -c <command>` through BoundedProcess: a process group of its own, standard streams on /dev/null,
// every other descriptor closed, the application's environment overlaid with the given one.
// After the timeout the group gets SIGTERM and, `killGrace` seconds later, SIGKILL (even when
// the shell ended in between, so children that outlived it stop too). Each run waits on a
// thread of its own, so a burst of hooks never takes the engine's shared workers. Immutable;
// any thread.
class ProcessEventScriptRunner final : public EventScriptRunner {
public:
    explicit ProcessEventScriptRunner(double killGrace = 2.0, std::string shell = "/bin/sh")
        : killGrace_(killGrace), shell_(std::move(shell)) {}

    void run(const std::string& command, const std::map<std::string, std::string>& environment,
             double timeoutSeconds) override;
    // The completion always receives a result, on the run's own thread.
    void run(const std::string& command, const std::map<std::string, std::string>& environment,
             double timeoutSeconds, EventScriptCompletion completion) override;

    double killGrace() const { return killGrace_; }

    // One run on the calling thread: returns once the shell's result is known and any pending
    // group kill has been sent. `onResult` (may be empty) hears the result as soon as it is
    // known, before the grace period of a timed-out run.
    EventScriptResult runHere(const std::string& command, const std::map<std::string, std::string>& environment,
                              double timeoutSeconds, const EventScriptCompletion& onResult = {}) const;

private:
    double killGrace_;
    std::string shell_;  // the shell's path; tests point it elsewhere to make the spawn fail
};

}  // namespace marlox
