#pragma once
// The system's inhibitor locks: one that keeps the computer from sleeping or idling while work
// runs, and one that delays a shutdown so running copies can be cancelled cleanly. Inert: no
// lock is ever held and no shutdown is ever announced. Main thread only.
#include <functional>
#include <string>

namespace marlox::zidodev {

class PowerLocks {
public:
    enum class Kind { sleepAndIdle, shutdownDelay };

    virtual ~PowerLocks() = default;
    // Asks for the lock; it is held (when the system grants it) until release(kind).
    virtual void take(Kind kind, const std::string& why) {
        (void)kind;
        (void)why;
    }
    // Gives the lock back; nothing when it is not held.
    virtual void release(Kind kind) { (void)kind; }

    // Called on the main thread when the system is about to shut down or reboot.
    std::function<void()> onShutdown;
};

}  // namespace marlox::zidodev
