#pragma once
// The thread the transfer queue lives on, as the queue sees it: post work to it, post work
// after a delay (cancellable), and ask whether the caller is on it. The application implements
// it on its event loop; tests use a manual executor with a virtual clock.
#include <chrono>
#include <functional>
#include <memory>

namespace marlox {

class Executor {
public:
    using Task = std::function<void()>;

    // A delayed task that has not run yet; cancelling it after it ran does nothing.
    class Scheduled {
    public:
        virtual ~Scheduled() = default;
        virtual void cancel() = 0;
    };

    virtual ~Executor() = default;
    // Runs `task` on the executor's thread, after what is already posted. Callable from any thread.
    virtual void post(Task task) = 0;
    // Runs `task` on the executor's thread once `delay` has passed. Callable from any thread.
    virtual std::shared_ptr<Scheduled> postAfter(std::chrono::milliseconds delay, Task task) = 0;
    // True on the executor's own thread.
    virtual bool isCurrent() const = 0;
};

}  // namespace marlox
