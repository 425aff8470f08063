#include "copy/TrailingVerifier.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <pthread.h>

namespace marlox::CopyEngine {

TrailingVerifier::TrailingVerifier(std::shared_ptr<DestinationFS> destination, CopyMode mode, HashAlgorithm algo,
                                   bool hashing, bool legacyEnabled, std::shared_ptr<Fingerprint::Ledger> fingerprints,
                                   CopyLedger& ledger, std::size_t workers)
    : destination_(std::move(destination)), fingerprints_(std::move(fingerprints)) {
    run_.mode = mode;
    run_.algo = algo;
    run_.hashing = hashing;
    run_.legacyEnabled = legacyEnabled;
    run_.doubleReadback = false;  // never trailing with the double read-back
    run_.destination = destination_.get();
    run_.fingerprints = fingerprints_.get();
    run_.ledger = &ledger;
    // Without any thread to be had, blocks run on the caller's thread as they are submitted.
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

TrailingVerifier::~TrailingVerifier() {
    abandon();
    {
        const std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void TrailingVerifier::work() {
    ::pthread_setname_np(::pthread_self(), threadName);
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock guard(queueLock_);
            queueReady_.wait(guard, [this] { return stopping_ || !blocks_.empty(); });
            // Blocks still queued at the end run first: each finishes its pending count.
            if (blocks_.empty()) return;
            block = std::move(blocks_.front());
            blocks_.pop_front();
            ++running_;
        }
        try {
            block();
        } catch (...) {
            // Nothing may leave the worker; a check records its own failures.
        }
        block = nullptr;
        const std::lock_guard guard(queueLock_);
        if (--running_ == 0 && blocks_.empty()) quiet_.notify_all();
    }
}

void TrailingVerifier::submit(std::function<void()> block) {
    if (workers_.empty()) {
        block();
        return;
    }
    {
        const std::lock_guard guard(queueLock_);
        blocks_.push_back(std::move(block));
    }
    queueReady_.notify_one();
}

bool TrailingVerifier::enqueue(const Placed& placed) {
    {
        const std::lock_guard guard(lock_);
        if (abandoned_ || closed_) return false;
        ++pending_;
    }
    submit([this, placed] { verify(placed); });
    return true;
}

void TrailingVerifier::verify(const Placed& placed) {
    bool skip = false;
    {
        const std::lock_guard guard(lock_);
        skip = abandoned_;
        if (!skip) {
            currentFile_ = placed.srcRel();
            currentFileBytes_ = placed.size;
        }
    }
    // An abandoned run leaves the file neither checked nor counted.
    if (!skip) {
        try {
            std::unique_lock<std::mutex> alone(largeFiles_, std::defer_lock);
            if (placed.size >= largeFileBytes) alone.lock();
            checkPlaced(placed, run_, VerifyWay::trailing);
        } catch (...) {
            // Only allocation can fail past the check's own handling; the count must still fall.
        }
    }
    finishOne();
}

void TrailingVerifier::finishOne() {
    const std::lock_guard idleGuard(idleLock_);
    bool nowIdle = false;
    {
        const std::lock_guard guard(lock_);
        nowIdle = --pending_ == 0;
    }
    if (nowIdle) idle_.notify_all();
}

void TrailingVerifier::abandon() {
    {
        const std::lock_guard guard(lock_);
        abandoned_ = true;
    }
    const std::lock_guard idleGuard(idleLock_);
    idle_.notify_all();
}

void TrailingVerifier::close() {
    const std::lock_guard guard(lock_);
    closed_ = true;
}

bool TrailingVerifier::waitIdle(double timeoutSeconds) {
    std::unique_lock idleGuard(idleLock_);
    if (pending() == 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    idle_.wait_until(idleGuard, deadline);
    return pending() == 0;
}

void TrailingVerifier::sync() {
    std::unique_lock guard(queueLock_);
    quiet_.wait(guard, [this] { return blocks_.empty() && running_ == 0; });
}

std::int64_t TrailingVerifier::pending() const {
    const std::lock_guard guard(lock_);
    return pending_;
}

std::pair<std::string, std::int64_t> TrailingVerifier::currentFile() const {
    const std::lock_guard guard(lock_);
    return {currentFile_, currentFileBytes_};
}

bool TrailingVerifier::drain(bool loopCanceled, const ProgressCounters& counters, const ShouldCancel& shouldCancel,
                             const ProgressSink& onProgress) {
    bool canceled = false;
    if (loopCanceled) abandon();
    close();
    RateMeter meter;
    meter.restart(run_.ledger->verifiedByteCount());
    while (!waitIdle(0.05)) {
        if (!canceled && shouldCancel && shouldCancel()) {
            canceled = true;
            abandon();
        }
        const auto [file, bytes] = currentFile();
        if (onProgress) onProgress(verifyReport(counters, file, bytes, meter, *run_.ledger));
    }
    sync();
    if (onProgress)
        if (const auto last = drainedReport(counters, *run_.ledger)) onProgress(*last);
    return canceled;
}

}  // namespace marlox::CopyEngine
