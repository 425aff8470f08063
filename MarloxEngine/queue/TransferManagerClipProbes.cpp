// Clip probes of done transfers and the paperwork that follows them: the probe thread, the
// record rewrite with the clip details, the warnings and record events, the callers waiting for
// probes to land, and the post-delivery badges.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "media/Clips.h"
#include "queue/TransferManager.h"
#include "queue/TransferManagerDetail.h"
#include "records/RecordFiles.h"

namespace marlox {

using namespace queue_detail;

namespace {

// The built-in prober: every delivered clip read in process, its thumbnail kept in the cache,
// and the cache bounded afterwards.
std::vector<ClipInfo> builtInProbe(const std::string& root, const std::vector<std::string>& rels,
                                   const std::string& cacheDir) {
    std::vector<ClipInfo> clips =
        Clips::probe(root, rels, cacheDir, {.cap = TransferManager::clipCap, .thumbnailCap = Clips::thumbnailCap});
    Clips::pruneCache(cacheDir, Clips::cacheMaxAgeDays, Clips::cacheMaxBytes, std::chrono::system_clock::now());
    return clips;
}

EngineText clipProbeFailedText(const EngineText& reason) {
    return EngineText(
        "The clips of this transfer could not be read (%@), so its record lists none. The copies are "
        "unaffected.",
        {reason});
}

void addOnce(std::vector<EngineText>& warnings, const EngineText& text) {
    if (std::ranges::none_of(warnings, [&](const EngineText& w) { return w.english() == text.english(); })) {
        warnings.push_back(text);
    }
}

}  // namespace

std::int64_t TransferManager::expectedClipCount(const std::vector<std::string>& rels) {
    return Clips::expectedClipCount(rels, clipCap);
}

bool TransferManager::clipProbeWanted(const Transfer& transfer, const TransferOutcome& outcome) const {
    return settings.writesLogs && transfer.state == TransferState::done && !startsWith(transfer.destRoot, "s3://") &&
           entryPart(transfer.id, &Entry::options).value_or(TransferOptions{}).probeClips &&
           !outcome.transferredRels.empty() && outcome.destPathFinal && !outcome.destPathFinal->empty();
}

void TransferManager::startClipProbe(const Transfer& transfer, std::shared_ptr<const TransferOutcome> outcome) {
    // Fixed now: the payload carries the counts and record paths of the moment the transfer ended.
    const std::string cacheDir = settings.clipCacheDir ? *settings.clipCacheDir : Clips::defaultCacheDir().string();
    const EventPayload payload = eventPayload(transfer, "record-final", *outcome);
    const ClipProber prober = clipProber ? clipProber : ClipProber(builtInProbe);
    const std::string id = transfer.id;
    clipProbeTasks_.insert(id);

    // The probe gets its inputs by value and touches nothing of the manager; its result comes
    // back through the executor, and is dropped when the manager is gone by then. A probe that
    // fails, or cannot be started, lands with no clips and says why on the transfer.
    std::weak_ptr<Anchor> weak = anchor_;
    auto land = [executor = executor_, weak, id, payload](std::vector<ClipInfo> clips,
                                                          std::optional<EngineText> problem) {
        executor->post([weak, id, clips = std::move(clips), payload, problem = std::move(problem)] {
            auto anchor = weak.lock();
            if (!anchor || !anchor->manager) return;
            TransferManager& manager = *anchor->manager;
            auto rewritten = [id, payload, problem](TransferManager& manager,
                                                    std::optional<TransferRecordWriter::WriteOutcome> written) {
                manager.refreshPostDeliveryFromWriter();
                manager.clipProbeLanded(id);

                if (auto index = manager.indexOf(id)) {
                    std::vector<EngineText> warnings = manager.transfers_[*index].warningTexts;
                    if (problem) addOnce(warnings, *problem);
                    if (!written || !written->primaryWritten) addOnce(warnings, Logs::recordRewriteUnwritten());
                    if (written && written->secondaryFailed) addOnce(warnings, Logs::secondaryLogUnwritten());
                    if (written && written->destinationFailed) addOnce(warnings, Logs::destinationLogUnwritten());
                    if (warnings.size() != manager.transfers_[*index].warningTexts.size()) {
                        manager.transfers_[*index].warningTexts = std::move(warnings);
                        manager.publish();
                    }
                }
                if (written && written->primaryWritten) {
                    manager.fire(EventName::transferRecordFinal, payload);
                } else {
                    EventPayload failed = payload;
                    failed.status = "record-unwritten";
                    failed.errorMessage = Logs::recordRewriteUnwritten().english();
                    manager.fire(EventName::transferReportFailed, failed);
                }
            };
            if (manager.hooks_.applyClips) return rewritten(manager, manager.hooks_.applyClips(clips, id));
            // The rewrite queues behind the record's first write and any other rewrite.
            manager.recordJob([writer = manager.recordWriter_, clips, id, rewritten] {
                const auto written = writer->applyClips(clips, id);
                return std::function<void(TransferManager&)>(
                    [rewritten, written](TransferManager& manager) { rewritten(manager, written); });
            });
        });
    };
    try {
        // The delivered files are read from the shared outcome on the probe's thread, never copied here.
        platform_.startThread("marlox-clips", [land, relBase = transfer.destRoot, outcome = std::move(outcome),
                                               cacheDir, prober]() mutable {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);  // below copies and the UI
            std::vector<ClipInfo> clips;
            std::optional<EngineText> problem;
            try {
                clips = prober(relBase, outcome->transferredRels, cacheDir);
            } catch (...) {
                clips.clear();
                problem = clipProbeFailedText(caughtText());
            }
            land(std::move(clips), std::move(problem));
        });
    } catch (...) { land({}, clipProbeFailedText(caughtText())); }
}

void TransferManager::clipProbeLanded(const std::string& id) {
    clipProbeTasks_.erase(id);
    clipProbeLandedIds_.insert(id);
    for (const ClipProbeWaiter& waiter : clipProbeWaiters_) {
        if (!std::ranges::all_of(waiter.ids, [&](const std::string& w) { return clipProbeLandedIds_.count(w) > 0; })) {
            continue;
        }
        // Cancelling the timer ends the wait; the waiting call removes its own entry.
        if (waiter.timer) waiter.timer->cancel();
        const std::uint64_t token = waiter.token;
        post([token](TransferManager& manager) { manager.endClipProbeWait(token); });
    }
}

void TransferManager::awaitClipProbes(const std::vector<std::string>& ids, double timeoutSeconds,
                                      std::function<void()> done) {
    std::set<std::string> waiting;
    for (const std::string& id : ids) {
        if (clipProbeTasks_.count(id) > 0 && clipProbeLandedIds_.count(id) == 0) waiting.insert(id);
    }
    if (waiting.empty() || !(timeoutSeconds > 0)) {
        if (done) done();
        return;
    }
    // Callers pass finite timeouts; anything beyond about 300 years waits that long instead.
    const double seconds = std::min(timeoutSeconds, 1e10);
    const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
    const std::uint64_t token = ++nextWaiterToken_;
    std::weak_ptr<Anchor> weak = anchor_;
    auto timer = executor_->postAfter(delay, [weak, token] {
        if (auto anchor = weak.lock(); anchor && anchor->manager) anchor->manager->endClipProbeWait(token);
    });
    clipProbeWaiters_.push_back({token, std::move(waiting), std::move(timer), std::move(done)});
}

void TransferManager::endClipProbeWait(std::uint64_t token) {
    auto it = std::ranges::find_if(clipProbeWaiters_, [&](const ClipProbeWaiter& w) { return w.token == token; });
    if (it == clipProbeWaiters_.end()) return;  // already ended by its timer or by a landing
    std::function<void()> done = std::move(it->done);
    clipProbeWaiters_.erase(it);
    if (done) done();
}

void TransferManager::refreshPostDeliveryFromWriter() {
    std::set<std::string> held, unwritten;
    for (const Transfer& t : transfers_) {
        if (hooks_.recordHeld ? hooks_.recordHeld(t.id) : recordWriter_->isHolding(t.id)) held.insert(t.id);
        if (hooks_.recordUnwritten ? hooks_.recordUnwritten(t.id) : recordWriter_->primaryUnwritten(t.id))
            unwritten.insert(t.id);
    }
    refreshPostDelivery(held, unwritten);
}

void TransferManager::refreshPostDelivery(const std::set<std::string>& held, const std::set<std::string>& unwritten) {
    bool changed = false;
    for (const Transfer& t : transfers_) {
        auto entry = postDeliveryWork_.find(t.id);
        const PostDeliveryBadge current = entry == postDeliveryWork_.end() ? PostDeliveryBadge::none : entry->second;
        const PostDeliveryBadge next =
            PostDelivery::next(current, held.count(t.id) > 0, canStillLand(t), unwritten.count(t.id) > 0);
        if (next == PostDeliveryBadge::none) {
            if (entry != postDeliveryWork_.end()) {
                postDeliveryWork_.erase(entry);
                changed = true;
            }
        } else if (entry == postDeliveryWork_.end()) {
            postDeliveryWork_.emplace(t.id, next);
            changed = true;
        } else if (!(entry->second == next)) {
            entry->second = next;
            changed = true;
        }
    }
    if (changed && onPostDeliveryChanged) onPostDeliveryChanged(postDeliveryWork_);
}

bool TransferManager::canStillLand(const Transfer& transfer) const {
    const auto group = zidodevGroup(transfer.id);
    if (!group) return true;
    return std::ranges::all_of(group->destinations,
                               [&](const ZidodevDestination& d) { return indexOf(d.transferId).has_value(); });
}

}  // namespace marlox
