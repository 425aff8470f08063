#include "volumes/VolumeWatcher.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "volumes/MountedVolumes.h"

namespace marlox {

TimerThread::TimerThread() : thread_([this] { run(); }) {}

TimerThread::~TimerThread() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TimerThread::after(double seconds, std::function<void()> job) {
    const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    {
        std::lock_guard guard(lock_);
        jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    wake_.notify_all();
}

void TimerThread::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (jobs_.empty()) {
            wake_.wait(guard);
            continue;
        }
        const auto next = jobs_.begin()->first;
        if (std::chrono::steady_clock::now() < next) {
            wake_.wait_until(guard, next);
            continue;
        }
        auto job = std::move(jobs_.begin()->second);
        jobs_.erase(jobs_.begin());
        guard.unlock();
        job();
        guard.lock();
    }
}

RescanSchedule::RescanSchedule(Scheduler scheduler, std::function<void()> changed)
    : scheduler_(std::move(scheduler)), changed_(std::move(changed)) {}

void RescanSchedule::diskEvent() {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(shared_->lock);
        generation = ++shared_->generation;
    }
    for (const double delay : Volumes::rescanDelays) {
        scheduler_(delay, [shared = shared_, generation, changed = changed_] {
            {
                std::lock_guard guard(shared->lock);
                if (shared->generation != generation) return;  // a later event took over
            }
            changed();
        });
    }
}

MountTableWatcher::MountTableWatcher(std::function<void()> onChange, const std::filesystem::path& table)
    : onChange_(std::move(onChange)) {
    tableFd_ = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (tableFd_ < 0 || stopFd_ < 0) {
        if (tableFd_ >= 0) ::close(tableFd_);
        tableFd_ = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

MountTableWatcher::~MountTableWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (tableFd_ >= 0) ::close(tableFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void MountTableWatcher::run() {
    // The kernel compares with the table's state at opening, so only later changes are reported.
    pollfd fds[2] = {{tableFd_, POLLPRI, 0}, {stopFd_, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL)) return;
        if (fds[0].revents & (POLLPRI | POLLERR)) onChange_();
    }
}

VolumeWatcher::VolumeWatcher(std::function<void()> changed)
    : schedule_([this](double seconds, std::function<void()> job) { timer_.after(seconds, std::move(job)); },
                std::move(changed)),
      watcher_([this] { schedule_.diskEvent(); }) {}

}  // namespace marlox
