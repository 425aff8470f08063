#include "base/SerialJobs.h"

#include <deque>
#include <mutex>
#include <utility>

namespace marlox {

struct SerialJobs::State {
    std::mutex lock;  // jobs, draining
    std::deque<std::function<void()>> jobs;
    bool draining = false;  // a thread (or an adding caller) is running the jobs

    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard guard(lock);
                if (jobs.empty()) {
                    draining = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                job();
            } catch (...) {
            }
        }
    }
};

SerialJobs::SerialJobs(std::string threadName, StartThread startThread)
    : threadName_(std::move(threadName)), startThread_(std::move(startThread)), state_(std::make_shared<State>()) {}

void SerialJobs::add(std::function<void()> job) {
    bool start = false;
    {
        const std::lock_guard guard(state_->lock);
        state_->jobs.push_back(std::move(job));
        start = !std::exchange(state_->draining, true);
    }
    if (!start) return;
    try {
        startThread_(threadName_, [state = state_] { state->drain(); });
    } catch (...) {
        state_->drain();
    }
}

}  // namespace marlox
