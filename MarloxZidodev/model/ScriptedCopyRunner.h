#pragma once
// Demo mode's copies: a copy runner that touches no file. It only sleeps, reports progress,
// asks whether to stop and returns a made-up outcome, with every number drawn from a stable hash
// of the card and drive names. A process-wide tracker counts the runs of each card→drive pair
// (the first copy to a failing drive fails, its retry resumes), and a process-wide script lets
// the screenshot modes hold, fail or shorten the copy of a pair.
//
// Thread rule: the runner is immutable and runs on the queue's copy threads; the tracker and the
// script are guarded each by its own lock, which is never held while sleeping or calling back.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Transfer.h"
#include "queue/CopyRunner.h"

namespace marlox::zidodev {

// How many runs each pair has started in this process; never reset.
class DemoRunTracker {
public:
    static DemoRunTracker& shared();
    // 1 for the first run of `key`, then 2, 3, …
    int nextRun(const std::string& key);

private:
    std::mutex lock_;
    std::map<std::string, int> counts_;
};

// Per-pair directives, only ever appended; the newest matching entry decides.
class DemoTransferScript {
public:
    struct Directive {
        enum class Kind { hold, fail, quick };
        Kind kind = Kind::quick;
        TransferPhase phase = TransferPhase::copy;  // hold only
        double fraction = 0;                        // hold and fail

        // Stops at the first step of `phase` that has done at least `fraction`, until cancelled.
        static Directive hold(TransferPhase phase, double fraction) { return {Kind::hold, phase, fraction}; }
        // Fails at the first copy step that has done at least `fraction`.
        static Directive fail(double fraction) { return {Kind::fail, TransferPhase::copy, fraction}; }
        // 6 copy and 4 verify steps, then done.
        static Directive quick() { return {}; }
        friend bool operator==(const Directive&, const Directive&) = default;
    };
    struct Entry {
        std::string source;  // the card folder's last path component
        std::string drive;   // a destination path; steers that path and the folders below it
        Directive directive;
    };

    static DemoTransferScript& shared();
    void append(Entry entry);
    std::optional<Directive> directive(const std::string& source, const std::string& drive);

private:
    std::mutex lock_;
    std::vector<Entry> entries_;
};

class ScriptedCopyRunner final : public CopyRunner {
public:
    // The sleeps of one step; tests shorten them.
    struct Pace {
        std::chrono::milliseconds copyStep{55}, verifyStep{45}, holdPoll{50};
    };

    // Destination roots compared by exact path: a folder below one is an ordinary drive.
    std::set<std::string> failingDestRoots, warningDestRoots;
    Pace pace;
    DemoRunTracker* tracker = &DemoRunTracker::shared();
    DemoTransferScript* script = &DemoTransferScript::shared();

    // Demo mode's runner: the network share fails each card's first copy, the USB stick
    // finishes with warnings.
    static ScriptedCopyRunner demo();

    TransferOutcome run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                        const std::string& folderName, const TransferOptions& options,
                        const std::optional<OrganizeSpec>& organize, DestinationFS* destFS,
                        const ShouldCancel& shouldCancel, const OnProgress& onProgress) override;
};

}  // namespace marlox::zidodev
