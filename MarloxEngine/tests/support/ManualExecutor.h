#pragma once
// An executor that runs nothing until the test says so, with a virtual clock: posted work runs
// in `runUntilIdle()`, delayed work when `advance()` moves the clock past its time. Work posted
// from other threads is queued under a lock and runs on the test's thread.
#include "base/Executor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace marlox::test {

class ManualExecutor final : public Executor {
public:
    void post(Task task) override {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
        wake_.notify_all();
    }

    std::shared_ptr<Scheduled> postAfter(std::chrono::milliseconds delay, Task task) override {
        auto handle = std::make_shared<Handle>();
        std::lock_guard lock(mutex_);
        timers_.push_back({now_ + delay, sequence_++, std::move(task), handle});
        return handle;
    }

    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

    std::chrono::milliseconds now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }

    // Runs posted work, including work it posts, until none is left. Returns how many ran.
    int runUntilIdle() {
        int ran = 0;
        while (auto task = next()) {
            (*task)();
            ++ran;
        }
        return ran;
    }

    // Moves the clock forward in steps to each due timer, running it and everything it posts.
    void advance(std::chrono::milliseconds by) {
        runUntilIdle();
        const auto until = now() + by;
        while (true) {
            Task due;
            {
                std::lock_guard lock(mutex_);
                auto it = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                    return a.at != b.at ? a.at < b.at : a.sequence < b.sequence;
                });
                if (it == timers_.end() || it->at > until) {
                    now_ = until;
                    break;
                }
                now_ = std::max(now_, it->at);
                if (!it->handle->cancelled.load()) due = std::move(it->task);
                timers_.erase(it);
            }
            if (due) due();
            runUntilIdle();
        }
    }

    // Waits (really) until another thread posts work, then runs it; false after `timeout`.
    bool waitForPost(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_for(lock, timeout, [&] { return !ready_.empty(); })) return false;
        }
        runUntilIdle();
        return true;
    }

private:
    struct Handle final : Scheduled {
        // Cancelled from any thread, read when the timer falls due.
        std::atomic<bool> cancelled{false};
        void cancel() override { cancelled.store(true); }
    };
    struct Timer {
        std::chrono::milliseconds at;
        std::uint64_t sequence;
        Task task;
        std::shared_ptr<Handle> handle;
    };

    std::optional<Task> next() {
        std::lock_guard lock(mutex_);
        if (ready_.empty()) return std::nullopt;
        Task task = std::move(ready_.front());
        ready_.pop_front();
        return task;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    std::vector<Timer> timers_;
    std::chrono::milliseconds now_{0};
    std::uint64_t sequence_ = 0;
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace marlox::test
