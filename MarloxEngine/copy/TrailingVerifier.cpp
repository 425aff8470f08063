#include "copy/TrailingVerifier.h"

#include <chrono>
#include <future>
#include <system_error>

#include <pthread.h>

namespace marlox::CopyEngine {

TrailingVerifier::TrailingVerifier(std::shared_ptr<DestinationFS> destination, CopyMode mode, HashAlgorithm algo,
                                   bool hashing, bool legacyEnabled, std::shared_ptr<Fingerprint::Ledger> fingerprints,
                                   CopyLedger& ledger)
    : destination_(std::move(destination)), fingerprints_(std::move(fingerprints)) {
    run_.mode = mode;
    run_.algo = algo;
    run_.hashing = hashing;
    run_.legacyEnabled = legacyEnabled;
    run_.doubleReadback = false;  // never trailing with the double read-back
    run_.destination = destination_.get();
    run_.fingerprints = fingerprints_.get();
    run_.ledger = &ledger;
    try {
        worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: blocks then run on the caller's thread as they are submitted.
    }
}

TrailingVerifier::~TrailingVerifier() {
    abandon();
    {
        const std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueReady_.notify_all();
    if (worker_.joinable()) worker_.join();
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
        }
        try {
            block();
        } catch (...) {
            // Nothing may leave the worker; a check records its own failures.
        }
    }
}

void TrailingVerifier::submit(std::function<void()> block) {
    if (!worker_.joinable()) {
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
            currentFile_ = placed.srcRel;
            currentFileBytes_ = placed.size;
        }
    }
    // An abandoned run leaves the file neither checked nor counted.
    if (!skip) {
        try {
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
    if (!worker_.joinable()) return;
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    submit([&ran] { ran.set_value(); });
    done.wait();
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
