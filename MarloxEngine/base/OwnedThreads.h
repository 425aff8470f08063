#pragma once
// The threads an owner starts, counted until each has ended, so the owner can wait for them before
// it and whatever they use (its helpers, the process's statics at exit) go away. A thread counts
// as ended once its work has returned and what the work captured is destroyed. Any thread may
// start work through the counting starter.
#include <functional>
#include <memory>
#include <string>

namespace marlox {

class OwnedThreads {
public:
    // Starts `work` on a detached thread named `name`; throws when the system has none to give.
    using StartThread = std::function<void(const std::string& name, std::function<void()> work)>;

    OwnedThreads();
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;

    // A starter that starts through `start` and counts what it starts; it may outlive this object.
    // `atEnd`, when given, runs on each thread once its work is over, before it counts as ended.
    StartThread counting(StartThread start, std::function<void()> atEnd = {}) const;
    // Returns once every thread started through a counting starter has ended, those started
    // meanwhile included.
    void waitAll() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace marlox
