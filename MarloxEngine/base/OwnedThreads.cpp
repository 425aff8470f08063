#include "base/OwnedThreads.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace marlox {

struct OwnedThreads::State {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;  // guarded by lock

    void begin() {
        const std::lock_guard guard(lock);
        ++running;
    }
    void end() {
        const std::lock_guard guard(lock);
        if (--running == 0) ended.notify_all();
    }
};

OwnedThreads::OwnedThreads() : state_(std::make_shared<State>()) {}

OwnedThreads::StartThread OwnedThreads::counting(StartThread start, std::function<void()> atEnd) const {
    return [state = state_, start = std::move(start), atEnd = std::move(atEnd)](const std::string& name,
                                                                                std::function<void()> work) {
        // The count ends when the last holder lets go of the work: after it has returned and its
        // captures, which may hold the last reference to something that must not outlive the
        // owner, are destroyed. A work whose thread never started goes the same way.
        auto* held = new std::function<void()>(std::move(work));
        state->begin();
        std::shared_ptr<std::function<void()>> counted(held, [state, atEnd](std::function<void()>* ended) {
            delete ended;
            if (atEnd) atEnd();
            state->end();
        });
        start(name, [counted]() mutable {
            (*counted)();
            counted.reset();
        });
    };
}

void OwnedThreads::waitAll() const {
    std::unique_lock guard(state_->lock);
    state_->ended.wait(guard, [this] { return state_->running == 0; });
}

}  // namespace marlox
