#pragma once
// The queue of transfers: enqueues source × destination pairs, reserves their folders, starts
// them in batches by the queue strategy, runs each copy on a thread of its own, folds progress
// into the published list, and finishes every transfer with its state, warnings and events.
//
// Thread rule: every member is called on the executor's thread only (the application's event
// loop). Copies run on their own threads and share nothing with the manager but the three
// lock-guarded boxes of their transfer; their results come back through the executor.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/CancelBox.h"
#include "base/Executor.h"
#include "base/LatestBox.h"
#include "base/OwnedThreads.h"
#include "base/SerialJobs.h"
#include "copy/FanOutCopy.h"
#include "copy/FanOutEligibility.h"
#include "destinations/s3/S3Config.h"
#include "destinations/s3/S3Http.h"
#include "model/CardIdentity.h"
#include "model/ClipMeta.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/EventName.h"
#include "model/EventPayload.h"
#include "model/HashAlgorithm.h"
#include "model/PostDeliveryBadge.h"
#include "model/QueueTypes.h"
#include "model/ReceiptPlacement.h"
#include "model/SpacePreflight.h"
#include "model/Transfer.h"
#include "model/TransferOptions.h"
#include "model/TransferOutcome.h"
#include "model/TransferSource.h"
#include "model/Volume.h"
#include "model/ZidodevGroup.h"
#include "naming/CounterScan.h"
#include "naming/Organize.h"
#include "presets/Preset.h"
#include "queue/CopyRunner.h"
#include "queue/FolderReservation.h"
#include "records/RecordFiles.h"
#include "records/RecordWriter.h"
#include "records/TransferLog.h"
#include "sources/Continuation.h"
#include "text/EngineText.h"

namespace marlox {

// The latest progress report of a running copy. Written by the copy thread, read by the pump.
using ProgressBox = LatestBox<CopyProgress>;

// Whether a running copy may still consume (move away) its source; only ever withdrawn.
class ConsentBox {
public:
    bool allowed() const { return !withdrawn_.cancelled(); }
    void withdraw() { withdrawn_.cancel(); }

private:
    CancelBox withdrawn_;
};

class TransferManager {
public:
    // One source and one destination of an offload.
    struct Pair {
        TransferSource source;
        std::string destRoot;  // a folder path, or "s3://bucket/prefix"
        std::string destVolumeName;
        std::optional<DestinationVolume> destVolume;
        std::optional<std::string> destVolumeUUID;
        std::optional<std::string> cascadeParentDestRoot;  // the destRoot of the pair this one copies from
        std::optional<std::string> cascadeViaName;
        std::optional<CopyMode> overrideMode;
        std::optional<HashAlgorithm> overrideAlgo;  // only together with overrideMode
        std::optional<Preset> preset;
        std::optional<std::string> cardRoot;
        std::optional<SafeErase::CardIdentity> cardIdentity;

        friend bool operator==(const Pair&, const Pair&) = default;
    };

    // The file a running copy reports as its current one.
    struct CurrentFile {
        std::string rel;
        std::int64_t bytes = 0;
        friend bool operator==(const CurrentFile&, const CurrentFile&) = default;
    };

    // A transfer's state and phase: what onTransferTransition reports a change of.
    struct Milestone {
        TransferState state = TransferState::queued;
        TransferPhase phase = TransferPhase::copy;
        friend bool operator==(const Milestone&, const Milestone&) = default;
    };

    // Which copies of a transfer's record were asked for and which were written.
    using WrittenLog = Logs::WrittenLog;

    // What the queue reads of the machine. Each member may be replaced (tests give tables).
    struct Platform {
        // The volume UUID of the volume holding a local path; none when it cannot be told.
        // This one and isMountedVolume are also called on the record thread (card trails).
        std::function<std::optional<std::string>(const std::string& path)> volumeUUIDAt;
        // Bytes free to a writer at a destination root; none when it cannot be measured.
        std::function<std::optional<std::int64_t>(const std::string& path)> freeBytes;
        // The physical device (failure domain) behind a destination root; none when unknown.
        std::function<std::optional<std::string>(const std::string& path)> deviceOf;
        // Bytes of the regular files under a source, the size a run of it will write at most.
        std::function<std::optional<std::int64_t>(const std::string& path)> sourceBytes;
        std::function<Moment()> now;
        // A fresh transfer or offload-group id.
        std::function<std::string()> freshId;
        // The running system as records name it ("Debian GNU/Linux 12.0 (Build …)").
        // Called on the record thread, where records are made.
        std::function<std::string()> systemVersion;
        // Whether a card root is still the mounted volume's root. An ejected card leaves its
        // empty mount-point folder behind on the system disk, which must never be marked.
        std::function<bool(const std::string& path)> isMountedVolume;
        // Runs `work` on a detached thread named `name` (at most 15 bytes); throws
        // std::system_error when the system cannot start one. The queue counts what it starts
        // and waits for it when destroyed.
        std::function<void(const std::string& name, std::function<void()> work)> startThread;

        static Platform live();
    };

    // Where tests and the parts of the queue built elsewhere plug in: the clip probes, the
    // record writer's answers and the bucket checks. An unset hook takes the manager's own.
    struct Hooks {
        // Starts the background clip probe of a done transfer.
        std::function<void(const Transfer&, const TransferOutcome&)> startClipProbe;
        // Rewrites the held record of a transfer with its clip details; none when the writer holds
        // no record for it. Called on the executor's thread. Unset: the manager's record writer.
        std::function<std::optional<TransferRecordWriter::WriteOutcome>(const std::vector<ClipInfo>&,
                                                                        const std::string& id)>
            applyClips;
        // Whether the record writer holds a record of the transfer, and whether it lists it unwritten.
        std::function<bool(const std::string& id)> recordHeld;
        std::function<bool(const std::string& id)> recordUnwritten;
        // A bucket destination that must not be written; the refusal ends the run failed.
        std::function<std::optional<EngineText>(const Transfer&)> bucketRefusal;
        // The reservation of a folder in a bucket.
        FolderClaims::BucketReservation bucketReservation;
        // The copy of a fan-out group, called on its copy thread. Unset: the copy engine's.
        std::function<std::vector<CopyResult>(const CopyEngine::FanOutRequest&)> fanOutCopy;
    };

    // A bucket destination the application registered: its setting and the secret access key,
    // kept apart from the setting and never logged.
    struct S3Endpoint {
        S3Config config;
        std::string secret;
        friend bool operator==(const S3Endpoint&, const S3Endpoint&) = default;
    };

    // What the application's preferences decide for the queue: a plain value, read when it is
    // needed, so setting it has no side effect. Assigning a whole new value leaves the
    // observers and the plugged-in prober and session alone.
    struct Settings {
        QueueStrategy strategy = QueueStrategy::singleSource;
        bool writesLogs = true;
        // The folder of transfer records; none: the record writer's default folder.
        std::optional<std::string> logsRoot;
        // A second folder that gets a copy of each record.
        std::optional<std::string> secondaryLogsRoot;
        bool writesLogJSONToDestination = false;
        ReceiptPlacement receiptPlacement = ReceiptPlacement::besideFootage();
        // The thumbnail cache of clip probes; none: the application's cache folder.
        std::optional<std::string> clipCacheDir;
        // Bucket destinations by destination root, exactly as transfers carry it in destRoot.
        std::map<std::string, S3Endpoint> s3Endpoints;

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    // Reads the clips among files delivered under `root` (paths relative to it), keeping
    // thumbnails in `cacheDir`. Called on a probe thread of its own, never the executor's.
    using ClipProber = std::function<std::vector<ClipInfo>(
        const std::string& root, const std::vector<std::string>& rels, const std::string& cacheDir)>;

    // The clips a probe reads at most.
    static constexpr std::int64_t clipCap = 500;

    using TransitionCallback = std::function<void(const std::string& id, TransferState from, TransferState to,
                                                  TransferPhase fromPhase, TransferPhase toPhase)>;

    static constexpr std::chrono::milliseconds pumpPeriod{66};
    // A run that has moved no byte for this long (a hung card reader, whose read the kernel
    // holds) shows no speed and an unknown time left, rather than the last rate it reported.
    static constexpr std::chrono::seconds stalledAfter{5};

    TransferManager(std::shared_ptr<Executor> executor, std::shared_ptr<CopyRunner> runner,
                    Platform platform = Platform::live(), Hooks hooks = {});
    ~TransferManager();
    TransferManager(const TransferManager&) = delete;
    TransferManager& operator=(const TransferManager&) = delete;

    Settings settings;

    // Observers and plugged-in parts the application sets; plain members, no side effect when set.
    std::function<void(const Transfer&)> onTransferFinished;
    // The HTTP session bucket runs and listings use; none means the process's shared one.
    std::shared_ptr<const S3Session> s3Session;
    TransitionCallback onTransferTransition;
    std::function<void(EventName, const EventPayload&)> onEvent;
    // Published state: called after each change of the list, the counter or the badges.
    std::function<void(const std::vector<Transfer>&)> onTransfersChanged;
    std::function<void(std::int64_t)> onCounterChanged;
    std::function<void(const std::map<std::string, PostDeliveryBadge>&)> onPostDeliveryChanged;

    // Published values.
    const std::vector<Transfer>& transfers() const { return transfers_; }
    std::int64_t counter() const { return counter_; }
    const std::map<std::string, PostDeliveryBadge>& postDeliveryWork() const { return postDeliveryWork_; }

    // The roll counter behind {Counter}: never below 1.
    void setCounter(std::int64_t value);
    Tokens::CounterScan seedCounter(const std::vector<std::string>& destRoots,
                                    const std::optional<std::string>& folderFormat);

    std::optional<PostDeliveryBadge> postDelivery(const std::string& id) const;
    // Demo and screenshot modes; none removes the entry.
    void setPostDeliveryForPreview(std::optional<PostDeliveryBadge> badge, const std::string& id);

    // Enqueues one transfer per pair; refuses nothing. Wakes the scheduler.
    void add(const std::vector<Pair>& pairs, const TransferOptions& options);
    Milestone milestone(std::size_t index) const;
    // Withdraws the consent of every transfer that may no longer consume its source.
    void revokeMoveConsents();

    // Scheduling and lookups.
    void schedule();
    std::optional<Transfer> transfer(const std::string& id) const;
    TransferOptions effectiveOptions(const std::string& id) const;
    std::optional<OrganizeSpec> organizeSpec(const std::string& id) const;
    std::optional<Continuation::Decision> continuationDecision(const std::string& id) const;
    bool hasActive() const;
    // Whether a scheduler, or a progress pump, is running now.
    bool isScheduling() const { return schedulerRunning_; }
    bool isPumping() const { return pumpHandle_ != nullptr; }
    std::optional<EngineText> cardIdentityRefusal(const Transfer& transfer) const;
    // The transfers of a batch that share one read of their source: only with the engine's own
    // runner, and only where every transfer of that source agrees. The rest run singly.
    std::vector<std::vector<std::string>> fanOutGroups(const std::vector<std::string>& ids) const;
    std::optional<FanOutEligibility::Candidate> fanOutCandidate(const std::string& id) const;
    // Free space a run to `destRoot` may use: the volume's free bytes less what every other
    // unfinished transfer to the same device may still write.
    DestinationCapacity destinationCapacity(const std::string& destRoot, const std::string& id);

    // Clip probes. The prober (none: the built-in one, which finds no clips until clip reading
    // is built) writes thumbnails into settings.clipCacheDir.
    ClipProber clipProber;
    // A done transfer's probe reads the files it delivered (under its destination root) when
    // this holds and they hold a clip. Every condition but the count, which walks the files and is
    // taken on the record thread with the record.
    bool clipProbeWanted(const Transfer& transfer, const TransferOutcome& outcome) const;
    // How many of the delivered files the probe will read as clips, at most clipCap.
    static std::int64_t expectedClipCount(const std::vector<std::string>& rels);
    void clipProbeLanded(const std::string& id);
    bool isClipProbeRunning(const std::string& id) const { return clipProbeTasks_.count(id) > 0; }
    bool hasClipProbeLanded(const std::string& id) const { return clipProbeLandedIds_.count(id) > 0; }
    // Calls `done` on the executor's thread once every listed probe that is running has landed,
    // or once the timeout (seconds) has passed; at once when none is running or the timeout is
    // not above 0. Nothing is cancelled on a timeout. `done` is dropped if the manager goes first.
    void awaitClipProbes(const std::vector<std::string>& ids, double timeoutSeconds, std::function<void()> done);
    // Moves each transfer's badge on from what the record writer holds and lists unwritten.
    void refreshPostDelivery(const std::set<std::string>& held, const std::set<std::string>& unwritten);
    // Asks the record writer about every transfer of the list, then refreshes the badges.
    void refreshPostDeliveryFromWriter();
    // A held record can still complete only while every member of its offload group is listed.
    bool canStillLand(const Transfer& transfer) const;

    // Bucket destinations. The reservation lists the bucket for a folder no earlier offload and
    // no live transfer of the queue occupies; a folder it could not confirm empty gets a note,
    // and the check before the run lists it again and refuses rather than write into it.
    FolderReservation reserveBucketFolder(const std::string& base, const std::string& destRoot);
    // Whether any object lies under the folder in the bucket. Throws S3Error or
    // S3TransportError when no endpoint is registered or the listing fails.
    bool bucketFolderHasObjects(const std::string& destRoot, const std::string& name) const;
    std::optional<EngineText> bucketRefusal(const Transfer& transfer);
    // The file system a run to a bucket root writes through; null for local roots and for
    // bucket roots without a registered endpoint.
    std::shared_ptr<DestinationFS> bucketFileSystem(const std::string& destRoot) const;
    // The note of a bucket folder whose emptiness the reservation could not confirm.
    std::optional<EngineText> unverifiedBucketFolder(const std::string& destRoot, const std::string& name) const;

    // Stopping, restarting and clearing. A running transfer gets its flag and ends with its run; a
    // queued one ends cancelled, with the dependents that die with it, once its record is written.
    void cancel(const std::string& id);
    // None when re-queued or when there was nothing to restart; otherwise why not.
    std::optional<EngineText> resume(const std::string& id);
    void clearFinished();

    // Ending a transfer with the outcome of its run (or of a refusal before it). The transfer
    // takes its end state once its record is written, off this thread.
    void finish(const std::string& id, const TransferOutcome& outcome) {
        finishThen(id, std::make_shared<const TransferOutcome>(outcome), {});
    }

    // One tick of the progress pump.
    void publishProgress();
    // Whether the run's report has moved no byte for `stalledAfter` of pump ticks; counts this tick.
    bool stalled(const std::string& id, const CopyProgress& report);
    const std::map<std::string, CurrentFile>& currentFiles() const { return currentFiles_; }
    std::optional<CurrentFile> currentFile(const std::string& id) const;
    std::optional<SafeErase::CardIdentity> cardIdentity(const std::string& id) const;
    std::optional<std::int64_t> copiedBytes(const std::string& id) const;
    std::optional<CopyMode> queuedMode(const std::string& id) const;

    // Per-transfer facts kept for the record, the application and the tests.
    std::vector<EngineText> enqueueNotes(const std::string& id) const;
    std::optional<ZidodevGroup> zidodevGroup(const std::string& id) const;
    std::optional<std::string> reportLanguage(const std::string& id) const;
    std::optional<std::string> destVolumeUUID(const std::string& id) const;
    std::optional<EngineText> suppressedMoveNote(const std::string& id) const;
    bool isDeadDependent(const std::string& id) const { return entryPart(id, &Entry::deadDependent); }
    std::optional<std::set<std::string>> cascadeReadSet(const std::string& id) const;
    std::optional<std::map<std::string, std::string>> cascadeCardKeys(const std::string& id) const;
    std::optional<WrittenLog> writtenLog(const std::string& id) const;
    // The record of a group member kept until its group settles.
    std::optional<TransferLog> zidodevReceiptLog(const std::string& id) const;
    const std::shared_ptr<TransferRecordWriter>& recordWriter() const { return recordWriter_; }

    // The record of an ended transfer as the queue knows it; clips as the probe gave them.
    TransferLog makeLog(const Transfer& transfer, const TransferOutcome& outcome,
                        const std::optional<std::vector<ClipInfo>>& clips = std::nullopt) const;
    EventPayload eventPayload(const Transfer& transfer, const std::string& status,
                              const std::optional<TransferOutcome>& outcome) const;
    std::optional<double> durationSeconds(const std::string& id, const std::optional<TransferOutcome>& outcome) const;
    // Queues a step on the record writer; steps run one at a time, in the order queued, on the
    // record thread (never the executor's), also after the manager is gone.
    void enqueueRecordWork(std::function<void(TransferRecordWriter&)> step);
    // Whether record writes or rewrites are queued or running, or their ends are yet to come
    // back to the executor.
    bool isWritingRecords() const { return recordJobsPending_ > 0; }

    // Card trail and destination record.
    bool destinationRecordConflicts(const Transfer& transfer) const;
    void adoptRecordedNames(const std::string& id);
    // What an ended run leaves on its card and in its delivered folder, fixed on the executor's
    // thread and made on the record thread before its record is written. It answers the notes of
    // the marks that could not be made; an empty step has nothing to mark.
    using TrailStep = std::function<std::vector<EngineText>()>;
    // A done run: the delivered folder's record and the card's own record of its offloads.
    TrailStep cardTrailStep(const Transfer& transfer, std::shared_ptr<const TransferOutcome> outcome) const;
    // A run that stopped part-way: the names it gave, taught to the same card's folder record.
    TrailStep deliveredNamesStep(const Transfer& transfer, std::shared_ptr<const TransferOutcome> outcome) const;
    std::map<std::string, std::string> deliveredCardNames(const Transfer& transfer,
                                                          const TransferOutcome& outcome) const;
    // The card names of a run's delivered files as a rule fixed now from the transfer, applied
    // later to its outcome on any thread (the delivered names walk every file).
    using CardNaming = std::function<std::map<std::string, std::string>(const TransferOutcome&)>;
    CardNaming cardNaming(const Transfer& transfer) const;
    bool isSharedDelivery(const std::optional<OrganizeSpec>& spec, const std::string& folder,
                          const std::string& destRoot) const;
    // The card at the path cannot be told now although an identity was recorded at enqueue.
    bool cardIsUnproven(const Transfer& transfer) const;
    // Drops the continuation of a transfer whose card is unproven: a new folder, no trail.
    void treatCardAsUnproven(std::size_t index);
    // The card at its path is not proven to be the queued one: another volume sits there, or
    // its identity cannot be read now. Compares the UUID recorded at enqueue with the live one,
    // ignoring case and surrounding blanks. None when nothing was recorded.
    static std::optional<EngineText> cardTrailRefusal(const std::optional<std::string>& queuedVolumeUUID,
                                                      const std::optional<std::string>& liveVolumeUUID);
    // A folder's path relative to a root: "" for the root itself or no root, none when outside.
    static std::optional<std::string> relativePath(const std::string& path, const std::optional<std::string>& root);
    // Card-keyed names narrowed to a source folder under the card root and re-keyed relative to it.
    static std::map<std::string, std::string> namesNarrowed(const std::map<std::string, std::string>& names,
                                                            const std::string& path,
                                                            const std::optional<std::string>& root);
    // The recorded names whose delivered path stays inside the folder: relative, and without
    // empty, "." or ".." components. A destination record is a file anyone can edit.
    static std::map<std::string, std::string> safeRecordedNames(const std::map<std::string, std::string>& names);
    const FolderClaims& folderClaims() const { return claims_; }
    std::shared_ptr<CancelBox> cancelBox(const std::string& id) const;
    std::shared_ptr<ConsentBox> consentBox(const std::string& id) const;

private:
    struct Anchor {
        TransferManager* manager;
    };

    // Enqueueing: a source's plan changes nothing of the queue; its commit lists its transfers.
    struct SourcePlan;
    SourcePlan planSource(const std::vector<const Pair*>& group, const TransferOptions& options,
                          const Moment& effectiveDate) const;
    void commitSource(const SourcePlan& plan);
    std::optional<std::string> volumeUUID(const std::string& path) const;
    std::string claimedFolderName(std::size_t index) const;

    // Scheduler.
    void startPumpIfNeeded();
    void pumpTick();
    void schedulerStep();
    void windDown();
    void stopPumpIfIdle();
    std::optional<std::vector<std::string>> pickRunnable();
    void start(const std::vector<std::string>& ids);
    void reserveAgain(std::size_t index);
    void runEnded();

    // Runs.
    void markRunning(std::size_t index);
    // Whether the transfer was queued to move its source (before move eligibility).
    bool queuedAsMove(const std::string& id) const;
    void recordMoveNote(const std::string& id);
    void runGroup(const std::vector<std::string>& ids);
    void runSingle(const std::string& id);

    // Cancel, resume, clear.
    std::optional<EngineText> folderBusyRefusal(const std::string& id) const;
    void requeue(std::size_t index);
    void reviveDeadDependents(const std::string& id);
    void handOff(std::size_t index, const Transfer& primary);
    void forget(const std::string& id);

    // Finish.
    void rememberDelivery(const std::string& id, const TransferOutcome& outcome);
    void handOffToSecondaries(const Transfer& primary);
    // Runs `work` on the record thread after every record job queued before it; the step it
    // answers then runs on the executor, unless the manager is gone by then.
    void recordJob(std::function<std::function<void(TransferManager&)>()> work);
    // finish, then `then` once the transfer has taken its end state (at once when it had ended).
    // The outcome is shared, never copied here: a run's per-file lists are read on the record
    // thread, which makes its record, marks and clip count.
    void finishThen(const std::string& id, std::shared_ptr<const TransferOutcome> outcome, std::function<void()> then);
    // Ends a queued transfer that never ran (cancelled, or a dependent whose primary cannot
    // deliver) the way a run ends: it takes its end state once its record is written.
    void endWithoutRun(std::size_t index, const TransferOutcome& outcome);
    // What the record thread hands back of an ended transfer: whether its record was made (not
    // when records are off), where the copies landed, the notes of its card trail, whether the
    // record awaits a clip probe, and the record itself only while its offload group is open.
    struct Recorded {
        bool logged = false;
        WrittenLog written;
        std::vector<EngineText> trailNotes;
        bool clipsPending = false;
        std::shared_ptr<const TransferLog> receiptLog;
    };
    // Marks the trail and writes the record of an ended transfer on the record thread, then
    // concludes the finish. `ran`: the end is a run's (a transfer that never ran has no
    // delivered folder to miss a record copy in).
    void writeRecordThenConclude(Transfer ended, std::shared_ptr<const TransferOutcome> outcome, TrailStep trail,
                                 bool ran, std::function<void()> then);
    // The second half of finish, once the trail and record of the ended transfer are on disk:
    // the transfer takes its end state, and only then is it reported finished.
    void concludeFinish(Transfer ended, std::shared_ptr<const TransferOutcome> outcome, const Recorded& recorded,
                        bool ran, const std::function<void()>& then);
    // Keeps where a record write put the record, and the record while its offload group is open.
    void adoptWritten(const Transfer& transfer, const Recorded& recorded);
    std::optional<ZidodevGroup> zidodevGroupFor(const Transfer& transfer) const;
    void settleZidodevGroup(const Transfer& transfer);
    // The record of an ended transfer before the names of its receipt and JSON copy are known.
    TransferLog recordOf(const Transfer& transfer, const TransferOutcome& outcome,
                         const std::optional<std::vector<ClipInfo>>& clips) const;
    // The part of that record the queue's own state gives, without the system version and the
    // run's per-file lists, not yet cleaned: fixed on the executor's thread, finished anywhere.
    TransferLog recordFacts(const Transfer& transfer, const TransferOutcome& outcome) const;
    // Reads the clips of a done transfer whose record expects some off the executor's thread,
    // then has its record rewritten, adds a warning for each copy not rewritten and fires the
    // record event.
    void startClipProbe(const Transfer& transfer, std::shared_ptr<const TransferOutcome> outcome);
    // Lets go of a large value on the record thread, so it is not freed here.
    void releaseOffThread(std::shared_ptr<const void> value);
    void failDeadDependents();
    void fireAllIdleIfDone();

    void publish();
    void reportTransition(const std::string& id, Milestone before, Milestone after) const;
    std::optional<std::size_t> indexOf(const std::string& id) const;
    void fire(EventName name, const EventPayload& payload) const;
    // Runs `task` on the executor unless the manager is gone by then.
    void post(std::function<void(TransferManager&)> task);

    std::shared_ptr<Executor> executor_;
    std::shared_ptr<CopyRunner> runner_;
    Platform platform_;
    Hooks hooks_;
    std::shared_ptr<Anchor> anchor_;

    // What the queue keeps of one transfer beside its listed Transfer: made when the transfer is
    // enqueued, parts replaced as it runs, ends and is restarted, dropped when it is cleared.
    // An absent part is an empty value.
    struct Entry {
        // Shared with the transfer's copy thread; none from its finish to its restart.
        std::shared_ptr<CancelBox> cancelBox;
        std::shared_ptr<ProgressBox> progressBox;
        std::shared_ptr<ConsentBox> consentBox;
        // The bytes the run's last report had moved, and how many pump ticks in a row saw no more.
        std::int64_t movedBytes = -1;
        std::int64_t stillTicks = 0;

        // Made at enqueue.
        std::optional<TransferOptions> options;  // as queued, before move eligibility
        std::optional<OrganizeSpec> organizeSpec;
        std::optional<ContinuationContext> continuationContext;
        std::optional<std::string> reservationBase;              // what the folder or manifest name was reserved from
        std::optional<std::string> perFileFolderBase;            // the expanded folder name of a per-file layout
        std::optional<Continuation::Decision> continuationNote;  // the folder decision when not fresh
        std::optional<DestinationVolume> destVolume;
        std::optional<std::string> destVolumeUUID;  // as found, untrimmed
        std::optional<std::string> reportLanguage;
        std::optional<ZidodevGroup> zidodevGroup;
        std::vector<EngineText> enqueueNotes;

        // Runs and their ends.
        std::optional<Moment> startTime;
        std::optional<EngineText> suppressedMoveNote;
        std::optional<std::int64_t> expectedBytes;  // the source's size, measured once for another run's capacity
        std::optional<std::int64_t> writtenBytes;   // the copied bytes of the last finished run
        bool deadDependent = false;                 // failed because its cascade primary did not deliver
        std::vector<EngineText> cardTrailNotes;  // of the last done run, once its trail is marked
        std::optional<WrittenLog> writtenLog;
        // The end state of a run whose record is being written; the listed state follows once it is.
        std::optional<TransferState> endingAs;
        std::shared_ptr<const TransferLog> zidodevReceiptLog;  // kept until its offload group settles

        // Cascades: what a done primary delivered, and what its secondary reads of it.
        std::optional<std::vector<std::string>> deliveredRels;
        std::map<std::string, std::string> deliveredNames;
        std::optional<std::set<std::string>> cascadeReadSet;
        std::optional<std::map<std::string, std::string>> cascadeCardKeys;
    };

    // A part of a transfer's entry; its empty value when the transfer has no entry.
    template <class T>
    T entryPart(const std::string& id, T Entry::*part) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? T{} : it->second.*part;
    }

    std::vector<Transfer> transfers_;
    std::map<std::string, Entry> entries_;  // by transfer id
    std::int64_t counter_ = 1;
    FolderClaims claims_;
    std::shared_ptr<TransferRecordWriter> recordWriter_ = std::make_shared<TransferRecordWriter>();
    // Every thread the queue starts (copies, clip probes, the record thread), waited for on
    // destruction.
    OwnedThreads threads_;
    // Record writes and rewrites, in the order issued, off the executor's thread.
    std::shared_ptr<SerialJobs> recordJobs_;
    int recordJobsPending_ = 0;  // queued by recordJob and not yet back on the executor
    std::map<std::string, PostDeliveryBadge> postDeliveryWork_;
    std::map<std::string, CurrentFile> currentFiles_;
    // Clip probes: ids whose probe thread has not landed, ids landed (or given up by forget),
    // and the awaitClipProbes calls still waiting.
    struct ClipProbeWaiter {
        std::uint64_t token = 0;
        std::set<std::string> ids;
        std::shared_ptr<Executor::Scheduled> timer;
        std::function<void()> done;
    };
    void endClipProbeWait(std::uint64_t token);
    std::set<std::string> clipProbeTasks_;
    std::set<std::string> clipProbeLandedIds_;
    std::vector<ClipProbeWaiter> clipProbeWaiters_;
    std::uint64_t nextWaiterToken_ = 0;
    // Bucket folders left unconfirmed at reservation: destRoot NUL name → why.
    std::map<std::string, EngineText> unverifiedBucketFolders_;
    bool idleFired_ = false;

    bool schedulerRunning_ = false;                    // the scheduler task exists
    int batchPending_ = 0;                             // runs of the current batch not yet ended
    std::shared_ptr<Executor::Scheduled> pumpHandle_;  // the pump's next tick
};

}  // namespace marlox
