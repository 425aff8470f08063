#pragma once
// A few jobs running at once on threads of their own, taken back in the order they were started.
// A copy run hands it its small files a batch at a time, so that making the files, waiting on
// the card and flushing to the medium overlap, and still accounts for every file in its own order.
// Owned by one thread: submit, takeOldest, inFlight and the destructor are called only there.
// Jobs run on the window's threads and must touch nothing the owner uses meanwhile.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlox::CopyEngine {

class WriteWindow {
public:
    // The name of every window thread (the system allows 15 characters).
    static constexpr char threadName[] = "zidodev.write";

    // `width` jobs run at once at most; at least one. Threads start with the first jobs.
    explicit WriteWindow(std::size_t width);
    // Waits for every job started, taken back or not.
    ~WriteWindow();
    WriteWindow(const WriteWindow&) = delete;
    WriteWindow& operator=(const WriteWindow&) = delete;

    std::size_t width() const { return width_; }
    // Jobs started and not yet taken back.
    std::size_t inFlight() const { return jobs_.size(); }
    // Starts `job`; when no thread can be had it runs here and now.
    void submit(std::function<void()> job);
    // Waits for the oldest job not taken back and answers what it threw (none when it returned).
    // While it waits, `whileWaiting` (when given) is called on this thread every `pollInterval`.
    // Call only with a job in flight.
    std::exception_ptr takeOldest(const std::function<void()>& whileWaiting = {});

    static constexpr std::chrono::milliseconds pollInterval{50};

private:
    struct Job {
        std::function<void()> work;
        std::exception_ptr failure;
        bool done = false;  // guarded by lock_
    };

    void work();

    const std::size_t width_;
    std::deque<std::shared_ptr<Job>> jobs_;  // started, not taken back; the owner's alone

    std::mutex lock_;
    std::condition_variable ready_;  // a job was queued, or stopping_
    std::condition_variable done_;   // a job finished
    std::deque<std::shared_ptr<Job>> queue_;  // guarded by lock_: not yet picked up
    std::size_t idle_ = 0;                    // guarded by lock_
    bool stopping_ = false;                   // guarded by lock_
    std::vector<std::thread> threads_;
};

}  // namespace marlox::CopyEngine
