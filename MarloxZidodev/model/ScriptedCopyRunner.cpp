#include "model/ScriptedCopyRunner.h"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "media/ReelLookKeying.h"
#include "model/DemoVolumes.h"

namespace marlox::zidodev {

DemoRunTracker& DemoRunTracker::shared() {
    static DemoRunTracker tracker;
    return tracker;
}

int DemoRunTracker::nextRun(const std::string& key) {
    std::lock_guard guard(lock_);
    return ++counts_[key];
}

DemoTransferScript& DemoTransferScript::shared() {
    static DemoTransferScript script;
    return script;
}

void DemoTransferScript::append(Entry entry) {
    std::lock_guard guard(lock_);
    entries_.push_back(std::move(entry));
}

std::optional<DemoTransferScript::Directive> DemoTransferScript::directive(const std::string& source,
                                                                         const std::string& drive) {
    std::lock_guard guard(lock_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->source == source && (it->drive == drive || drive.starts_with(it->drive + "/"))) return it->directive;
    return std::nullopt;
}

ScriptedCopyRunner ScriptedCopyRunner::demo() {
    ScriptedCopyRunner runner;
    runner.failingDestRoots = {DemoData::volumePath("Studio NAS")};
    runner.warningDestRoots = {DemoData::volumePath("FIELD USB")};
    return runner;
}

namespace {

using Directive = DemoTransferScript::Directive;

// The whole of one run, fixed before its first step.
struct Plan {
    int copySteps = 44, verifySteps = 16;
    std::optional<double> failAt;
    std::optional<std::pair<TransferPhase, double>> holdAt;
    bool retry = false;     // a resumed copy on a failing drive
    bool warnings = false;  // ends with the USB stick's two warnings
};

std::int64_t cut(double value) { return static_cast<std::int64_t>(std::floor(value)); }

TransferOutcome canceled(std::int64_t files, std::int64_t bytes, std::int64_t totalFiles, std::int64_t totalBytes) {
    TransferOutcome::Arguments a{TransferOutcome::Disposition::canceled};
    a.copiedFiles = files;
    a.copiedBytes = bytes;
    a.totalFiles = totalFiles;
    a.totalBytes = totalBytes;
    return TransferOutcome(std::move(a));
}

}  // namespace

TransferOutcome ScriptedCopyRunner::run(const std::filesystem::path& source, const std::filesystem::path& destRoot,
                                        const std::string&, const TransferOptions& options,
                                        const std::optional<OrganizeSpec>&, DestinationFS*,
                                        const ShouldCancel& shouldCancel, const OnProgress& onProgress) {
    const std::string S = source.filename().string(), D = destRoot.filename().string(), P = destRoot.string();
    // A stable hash, so a pair shows the same numbers on every run and every launch.
    const std::uint64_t H = ReelLookKeying::fnv1a64(S + D);
    const std::int64_t F = static_cast<std::int64_t>(H % 60) + 40;
    const std::int64_t B = static_cast<std::int64_t>(H % 4'000'000) + 6'291'456;
    const std::int64_t T = F * B;
    const double defaultFailAt = static_cast<double>(H % 20) / 100 + 0.55;
    const int runNumber = tracker->nextRun(S + "\u2192" + P);
    const auto directive = script->directive(S, P);
    const bool failing = failingDestRoots.count(P) > 0;

    Plan plan;
    if (directive) {
        switch (directive->kind) {
        case Directive::Kind::quick: plan.copySteps = 6, plan.verifySteps = 4; break;
        case Directive::Kind::fail: plan.failAt = directive->fraction; break;
        case Directive::Kind::hold: plan.holdAt = std::pair{directive->phase, directive->fraction}; break;
        }
    } else if (failing && runNumber == 1) {
        plan.failAt = defaultFailAt;
    } else if (failing) {
        plan.copySteps = 12;
        plan.retry = true;
    }
    plan.warnings = !directive && warningDestRoots.count(P) > 0;
    const int K = plan.copySteps, V = plan.verifySteps;
    const auto holds = [&](TransferPhase phase, double fraction) {
        return plan.holdAt && plan.holdAt->first == phase && fraction >= plan.holdAt->second;
    };
    // Waits at a hold until the queue cancels the run.
    const auto waitForCancel = [&] {
        while (!shouldCancel()) std::this_thread::sleep_for(pace.holdPoll);
    };

    if (shouldCancel()) return canceled(F / K, 0, F, T);
    const double copySpeed = static_cast<double>(H % 40) * 1'000'000 + 18.0 * static_cast<double>(B);
    for (int k = 1; k <= K; ++k) {
        const double f = static_cast<double>(k) / K;
        const std::int64_t c = cut(f * static_cast<double>(T)), n = cut(f * static_cast<double>(F));
        if (plan.failAt && f >= *plan.failAt) {
            onProgress(CopyProgress(S, "", TransferPhase::copy, n, F, c, T, 0, 0, 0, 0, 1));
            const std::string failed = fmt::format("DCIM/{:03d}MRLOX/clip_{}.mp4", n, n);
            TransferOutcome::Arguments a{TransferOutcome::Disposition::failed};
            a.copiedFiles = n;
            a.copiedBytes = c;
            a.totalFiles = F;
            a.totalBytes = T;
            a.errors = 1;
            a.errorMessage = failed + ": read error on " + D;
            a.failedRels = {failed};
            a.durationMs = 4200;
            return TransferOutcome(std::move(a));
        }
        CopyProgress progress(S, fmt::format("DCIM/100MRLOX/clip_{}.mp4", n), TransferPhase::copy, n, F, c, T, 0, 0,
                              copySpeed, static_cast<double>(T - c) / copySpeed, 0);
        progress.currentFileBytes = B;
        onProgress(progress);
        if (holds(TransferPhase::copy, f)) {
            waitForCancel();
            return canceled(k * F / K, c, F, T);
        }
        std::this_thread::sleep_for(pace.copyStep);
        if (k < K && shouldCancel()) return canceled((k + 1) * F / K, c, F, T);
    }

    if (shouldCancel()) return canceled(F / V, T, F, T);
    const double verifySpeed = 30.0 * static_cast<double>(B);
    for (int j = 1; j <= V; ++j) {
        const double g = static_cast<double>(j) / V;
        const std::int64_t v = cut(g * static_cast<double>(T)), m = cut(g * static_cast<double>(F));
        // The bar runs a second time while the copies are read back.
        CopyProgress progress(S, fmt::format("DCIM/100MRLOX/clip_{}.mp4", m), TransferPhase::verify, F, F, v, T, 0, 0,
                              verifySpeed, static_cast<double>(T - v) / verifySpeed, 0);
        progress.currentFileBytes = B;
        onProgress(progress);
        if (holds(TransferPhase::verify, g)) {
            waitForCancel();
            return canceled(j * F / V, T, F, T);
        }
        std::this_thread::sleep_for(pace.verifyStep);
        if (j < V && shouldCancel()) return canceled((j + 1) * F / V, T, F, T);
    }

    TransferOutcome::Arguments a{TransferOutcome::Disposition::done};
    a.copiedFiles = F;
    a.copiedBytes = T;
    a.totalFiles = F;
    a.totalBytes = T;
    a.transferredRels = {"DCIM/100MRLOX/clip_2.mp4", "AUDIO/take1.wav"};
    if (plan.retry) {
        a.skipped = static_cast<std::int64_t>(H % 60) + 34;
        for (int k = 0; k < 8; ++k) a.skippedRels.push_back(fmt::format("DCIM/100MRLOX/clip_{}.mp4", k));
    } else {
        a.renamed = 2;
        a.skippedRels = {"DCIM/100MRLOX/clip_0.mp4", "DCIM/100MRLOX/clip_1.mp4"};
        a.renamedRels = {"AUDIO/take 2.wav", "XML/meta 2.xml"};
    }
    if (plan.warnings) {
        a.skipped = std::max<std::int64_t>(a.skipped, 3);
        a.warnings = {"0-byte file: DCIM/101MRLOX/clip_empty.mp4", "File vanished before copy: XML/sidecar_meta.xml"};
    }
    if (options.mode.hashes()) a.checksumAlgo = std::string(options.algo.rawValue());
    a.copyMs = 3800;
    a.verifyMs = 1200;
    a.durationMs = 5000;
    return TransferOutcome(std::move(a));
}

}  // namespace marlox::zidodev
