#include "copy/WriteWindow.h"

#include <algorithm>
#include <system_error>

#include <pthread.h>

namespace marlox::CopyEngine {

WriteWindow::WriteWindow(std::size_t width) : width_(std::max<std::size_t>(width, 1)) {}

WriteWindow::~WriteWindow() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    // Threads finish the jobs still queued before they leave.
    for (auto& thread : threads_) thread.join();
}

void WriteWindow::submit(std::function<void()> job) {
    auto entry = std::make_shared<Job>();
    entry->work = std::move(job);
    jobs_.push_back(entry);
    {
        const std::lock_guard guard(lock_);
        queue_.push_back(entry);
        if (idle_ < queue_.size() && threads_.size() < width_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // Without a thread the job runs in takeOldest, on the owner's thread.
            }
        }
    }
    ready_.notify_one();
}

std::exception_ptr WriteWindow::takeOldest(const std::function<void()>& whileWaiting) {
    const std::shared_ptr<Job> job = jobs_.front();
    jobs_.pop_front();
    std::unique_lock guard(lock_);
    if (const auto queued = std::find(queue_.begin(), queue_.end(), job); queued != queue_.end() && threads_.empty()) {
        queue_.erase(queued);
        guard.unlock();
        try {
            job->work();
        } catch (...) {
            job->failure = std::current_exception();
        }
        return job->failure;
    }
    while (!done_.wait_for(guard, pollInterval, [&] { return job->done; }))
        if (whileWaiting) {
            guard.unlock();
            whileWaiting();
            guard.lock();
        }
    return job->failure;
}

void WriteWindow::work() {
    ::pthread_setname_np(::pthread_self(), threadName);
    std::unique_lock guard(lock_);
    for (;;) {
        ++idle_;
        ready_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;
        const std::shared_ptr<Job> job = queue_.front();
        queue_.pop_front();
        guard.unlock();
        try {
            job->work();
        } catch (...) {
            job->failure = std::current_exception();
        }
        guard.lock();
        job->done = true;
        done_.notify_all();
    }
}

}  // namespace marlox::CopyEngine
