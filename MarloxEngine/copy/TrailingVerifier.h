#pragma once
// Checks each written file on worker threads while the run goes on copying the next ones; used
// only where the destination may be read during a write and the double read-back is off. One per
// run at most. The read-back of a small file is one open and one read from the medium, bound by
// the device's latency rather than its bandwidth, so several are in flight at once; files of
// largeFileBytes or more are read back one at a time, so that they do not make the device seek
// between them.
// Thread rules: enqueue, abandon, close, waitIdle, sync, drain and the progress readers are
// called by the run's thread; checks run on the worker threads, taken up in enqueue order.
// Lock order: the idle lock before `lock_`; `lock_` is never held across a check, and neither
// is held while the copy ledger or fingerprint ledger is written.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/CopyLedger.h"
#include "copy/RateMeter.h"
#include "copy/Verification.h"
#include "destinations/DestinationFS.h"
#include "io/Fingerprint.h"
#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"

namespace marlox::CopyEngine {

class TrailingVerifier final {
public:
    // The worker's name: the queue label "<bundle id>.verify" cut to the 15 characters a thread
    // name may have.
    static constexpr char threadName[] = "zidodev.verify";
    // Files of this size or more are read back one at a time.
    static constexpr std::int64_t largeFileBytes = 8 << 20;

    // `destination` and `fingerprints` are shared with the run; `ledger` is the run's and must
    // outlive the verifier. `workers` checks run at once at most (at least one).
    TrailingVerifier(std::shared_ptr<DestinationFS> destination, CopyMode mode, HashAlgorithm algo, bool hashing,
                     bool legacyEnabled, std::shared_ptr<Fingerprint::Ledger> fingerprints, CopyLedger& ledger,
                     std::size_t workers = 1);
    // Abandons what is still queued and ends the worker.
    ~TrailingVerifier();
    TrailingVerifier(const TrailingVerifier&) = delete;
    TrailingVerifier& operator=(const TrailingVerifier&) = delete;

    // Queues a check of a copy of `placed`; false (and nothing queued) once abandoned or closed.
    bool enqueue(const Placed& placed);
    // Queued files are then drained without being checked or counted.
    void abandon();
    // No further file is accepted; queued files are still checked.
    void close();
    // True when nothing is pending; else waits once for the idle signal, at most `timeoutSeconds`,
    // and answers whether nothing is pending now.
    bool waitIdle(double timeoutSeconds);
    // Returns once every block queued before it has fully returned.
    void sync();
    // Worker threads running (0: checks run on the caller's thread as they are queued).
    std::size_t workerCount() const { return workers_.size(); }

    // Files accepted and not yet finished.
    std::int64_t pending() const;
    // The file being checked (srcRel, size); empty and 0 before the first.
    std::pair<std::string, std::int64_t> currentFile() const;

    // The run's drain at the end of its copy loop: abandon when the loop was canceled, close,
    // then report progress every 50 ms until idle, polling `shouldCancel` (a yes abandons).
    // `counters.verifyTotalBytes` is the bytes handed to the verifier. Answers whether the run
    // was canceled during the drain.
    bool drain(bool loopCanceled, const ProgressCounters& counters, const ShouldCancel& shouldCancel,
               const ProgressSink& onProgress);

private:
    void submit(std::function<void()> block);
    void work();
    void verify(const Placed& placed);
    void finishOne();

    std::shared_ptr<DestinationFS> destination_;
    std::shared_ptr<Fingerprint::Ledger> fingerprints_;
    VerifyRun run_;

    mutable std::mutex lock_;  // pending_, abandoned_, closed_, currentFile_, currentFileBytes_
    std::mutex idleLock_;
    std::condition_variable idle_;  // pending_ fell to 0, or abandoned
    std::int64_t pending_ = 0;
    bool abandoned_ = false;
    bool closed_ = false;
    std::string currentFile_;
    std::int64_t currentFileBytes_ = 0;

    // Held for the whole check of a large file.
    std::mutex largeFiles_;

    // The queue, taken up in order by the workers.
    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::condition_variable quiet_;  // nothing queued and no block running
    std::deque<std::function<void()>> blocks_;
    std::size_t running_ = 0;  // blocks taken up and not yet returned
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace marlox::CopyEngine
