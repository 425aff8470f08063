#pragma once
// The one way this program runs another program: straight from an argument list (no shell, no
// search of PATH), in a process group of its own, standard input on /dev/null, every other
// descriptor of ours closed, with a deadline and a cap on what it may write. On the deadline the
// whole group gets SIGTERM and, a grace period later, SIGKILL; the child is reaped only after the
// last signal, so a signal never reaches a recycled process id. Each call is independent and
// blocks its thread until the child has been reaped; any thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/EngineInfo.h"

namespace marlox::BoundedProcess {

// Most bytes kept of one output stream; a program that writes more is stopped.
inline constexpr std::size_t defaultOutputCap = 64u * 1024u * 1024u;

struct Options {
    // Seconds until the group is told to stop; 0 stops it at once, infinity never.
    double timeout = 30;
    // Seconds between SIGTERM and SIGKILL of the group.
    double killGrace = 2;
    // Capture standard output (standard error is drained meanwhile). Off: both go to /dev/null
    // and only the program itself is waited for, not what it leaves running.
    bool captureOutput = true;
    // Keep standard error too (under the same cap) instead of throwing it away.
    bool captureErrors = false;
    std::size_t outputCap = defaultOutputCap;
    // LC_ALL, LANG and LC_MESSAGES set to en_US.UTF-8, for programs whose words are parsed.
    bool machineReadable = true;
    // At the deadline, leave the group running (a mail client the helper started and waits for
    // is the person's now) and stop waiting: the outcome says timed out, a thread of its own reaps
    // the program later.
    bool abandonOnTimeout = false;
    // Set over this process's environment (after the locale), replacing variables of the same name.
    EngineInfo::Environment environment;
    // Descriptors of ours the program gets as 3, 4, … in this order (one may be named twice), for a
    // program spoken to over descriptors it expects; the caller keeps and closes its own.
    std::vector<int> handedDescriptors;
    // Once this descriptor is readable (an eventfd written to), the caller is done with the
    // program: the group is killed at once, without the deadline's grace period.
    int stopWhenReadable = -1;
};

struct Outcome {
    // The exit status, or the number of the signal that ended the program.
    int status = 0;
    bool signalled = false;
    std::string output;       // standard output, at most the cap
    std::string errorOutput;  // standard error when captured, at most the cap
    // The deadline passed while the program, or something holding its output open, still ran.
    bool timedOut = false;
    // It wrote more than the cap and was stopped; the output is cut at the cap.
    bool overflowed = false;

    // Exited by itself with 0, within its time and its cap.
    bool succeeded() const { return status == 0 && !signalled && !timedOut && !overflowed; }
};

// Hears the outcome once, as soon as it is known: before the grace period of a stopped group
// runs out, where `run` itself returns only after the group kill.
using EndedHandler = std::function<void(const Outcome&)>;

// Runs `argv` (argv[0] the program's path). None when it could not be started; `spawnError`, when
// given, then receives the error number.
std::optional<Outcome> run(const std::vector<std::string>& argv, const Options& options = {},
                           int* spawnError = nullptr, const EndedHandler& onEnded = {});

// `run` on a thread of its own, for programs that hand work to the desktop (xdg-open) and whose
// ending nobody waits for; returns at once, false when the program is not an executable file or
// the thread could not start.
bool runDetached(std::vector<std::string> argv, Options options);

// Hands `target` (a file, folder or link) to xdg-open without waiting; the program it opens is
// never stopped. False when xdg-open is not on PATH or could not be started.
bool openWithDesktop(const std::string& target);

// The first executable regular file `name` in the folders of $PATH, as a full path.
std::optional<std::string> findOnPath(const std::string& name);

}  // namespace marlox::BoundedProcess
