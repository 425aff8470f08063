#include "base/ConcurrentPerform.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace marlox::ConcurrentPerform {
namespace {

struct Job {
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t index = 0;
    std::exception_ptr failure;
    bool done = false;  // guarded by the pool's lock

    void run() noexcept {
        try {
            (*work)(index);
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

// Workers are started whenever queued jobs outnumber idle workers, then wait for more work for
// the life of the process.
class Pool {
public:
    // Never destroyed: idle workers still wait on it while the process exits.
    static Pool& shared() {
        static auto* pool = new Pool;
        return *pool;
    }

    void submit(Job& job) {
        std::lock_guard lock(mutex_);
        queue_.push_back(&job);
        if (queue_.size() > idle_) {
            try {
                std::thread([this] { workLoop(); }).detach();
            } catch (const std::system_error&) {
                // No thread to be had: finish() hands the job back to its caller.
            }
        }
        wake_.notify_one();
    }

    // Waits for the job, running it on this thread when no worker has taken it.
    void finish(Job& job) {
        std::unique_lock lock(mutex_);
        if (const auto it = std::find(queue_.begin(), queue_.end(), &job); it != queue_.end()) {
            queue_.erase(it);
            lock.unlock();
            job.run();
            return;
        }
        finished_.wait(lock, [&] { return job.done; });
    }

private:
    void workLoop() {
        ::pthread_setname_np(::pthread_self(), workerThreadName);
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return !queue_.empty(); });
            --idle_;
            Job* job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            job->run();
            lock.lock();
            // The job lives in its caller's frame: after this the worker never touches it again.
            job->done = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;
    std::size_t idle_ = 0;
};

}  // namespace

void perform(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    std::vector<Job> jobs(count);
    for (std::size_t i = 0; i < count; ++i) {
        jobs[i].work = &work;
        jobs[i].index = i;
    }
    auto& pool = Pool::shared();
    for (std::size_t i = 1; i < count; ++i) pool.submit(jobs[i]);
    jobs[0].run();
    for (std::size_t i = 1; i < count; ++i) pool.finish(jobs[i]);
    for (const Job& job : jobs)
        if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace marlox::ConcurrentPerform
