#pragma once
// Checks each written file on one serial worker thread while the run goes on copying the next
// ones; used only where the destination may be read during a write and the double read-back
// is off. One per run at most.
// Thread rules: enqueue, abandon, close, waitIdle, sync, drain and the progress readers are
// called by the run's thread; checks run on the worker thread, one at a time, in enqueue order.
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

    // `destination` and `fingerprints` are shared with the run; `ledger` is the run's and must
    // outlive the verifier.
    TrailingVerifier(std::shared_ptr<DestinationFS> destination, CopyMode mode, HashAlgorithm algo, bool hashing,
                     bool legacyEnabled, std::shared_ptr<Fingerprint::Ledger> fingerprints, CopyLedger& ledger);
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

    // The serial queue.
    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::deque<std::function<void()>> blocks_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace marlox::CopyEngine
