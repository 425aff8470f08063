#include "copy/CopyRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/FreedMemory.h"
#include "base/PathText.h"
#include "copy/CopyEngineTypes.h"
#include "copy/CopyLedger.h"
#include "copy/EarlierHashLists.h"
#include "copy/FileNaming.h"
#include "copy/Landing.h"
#include "copy/MoveOriginals.h"
#include "copy/Placement.h"
#include "copy/RateMeter.h"
#include "copy/Reuse.h"
#include "copy/RunHashers.h"
#include "copy/RunManifests.h"
#include "copy/SourceScan.h"
#include "copy/TrailingVerifier.h"
#include "copy/TransferLayout.h"
#include "copy/Verification.h"
#include "copy/WriteWindow.h"
#include "destinations/LocalFS.h"
#include "io/CopyPipeline.h"
#include "io/SourceFile.h"
#include "io/Xattr.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"
#include "volumes/SourcePresence.h"

namespace marlox::CopyEngine {
namespace {

// Files below this size are committed in batches: written under working names, made durable
// together, then renamed into place. A batch closes at batchFiles files or batchBytes bytes;
// batchesInFlight of them are written and committed at once on window threads while the run
// places the next files: for a small file, making its working file and waiting on the card
// cost more than its bytes, so several files are in the works at a time.
constexpr std::int64_t windowFileBytes = ChunkSizing::interleavedBytes;
constexpr std::size_t batchFiles = 128;
constexpr std::int64_t batchBytes = 32 << 20;
constexpr std::size_t batchesInFlight = 4;
// Read-backs of small files in flight at once: each waits on the device's latency.
constexpr std::size_t readBackWorkers = 8;

// Small files are read one after another and each read waits for the card; asking for the next
// ones ahead lets it work on several at once. Never with uncached source reads, whose pages must
// stay out of memory. Owned by the run's thread.
class SmallFileReadAhead {
public:
    // Bytes of small files asked for beyond the one being copied.
    static constexpr std::int64_t budgetBytes = 32 << 20;

    explicit SmallFileReadAhead(const std::vector<ScanFile>& files) : files_(files) {}

    // `current` is the file the run takes up now.
    void advance(std::size_t current) {
        while (!asked_.empty() && asked_.front().first <= current) {
            aheadBytes_ -= asked_.front().second;
            asked_.pop_front();
        }
        next_ = std::max(next_, current + 1);
        for (; next_ < files_.size() && aheadBytes_ < budgetBytes; ++next_) {
            const ScanFile& file = files_[next_];
            if (file.size >= windowFileBytes) continue;  // large files read ahead on their own
            hint(file.src());
            asked_.emplace_back(next_, file.size);
            aheadBytes_ += file.size;
        }
    }

private:
    // Opens as the copy does; anything else is left for its own turn, where it fails.
    static void hint(const std::filesystem::path& src) {
        const LocalSystemCalls& calls = *LocalSystemCalls::real();
        try {
            const OpenedSource opened = openSourceFile(src, calls);
            calls.fadvise(opened.fd, 0, 0, POSIX_FADV_WILLNEED);
            calls.close(opened.fd);
        } catch (const std::exception&) {
        }
    }

    const std::vector<ScanFile>& files_;
    std::size_t next_ = 0;
    std::int64_t aheadBytes_ = 0;
    std::deque<std::pair<std::size_t, std::int64_t>> asked_;  // (index, size), in index order
};

Moment now() { return Moment(std::chrono::system_clock::now()); }

double msBetween(Moment from, Moment to) { return (to - from).count() * 1000.0; }

EngineText flushFailureWarning(std::string_view folder, const EngineText& error) {
    return EngineText(
        "The folder “%@” could not be flushed to the destination device after files were placed in it, so they are "
        "not proven to survive a power loss and are not counted as delivered. Re-run the offload to this "
        "destination. (%@)",
        {Bidi::isolated(folder.empty() ? std::string_view(".") : folder), error});
}

EngineText entriesLostWarning(std::string_view folder) {
    return EngineText(
        "The destination device reported a write error when the folder “%@” was flushed, so the entries of the files "
        "placed in it may not be on the medium. The files were kept, but they are not counted as delivered. Re-run "
        "the offload to this destination.",
        {Bidi::isolated(folder.empty() ? std::string_view(".") : folder)});
}

// Makes the folder's entries durable; a failure is recorded against the run and named in a
// warning. A write error the device reported is never retried: a later flush cannot see it.
bool flushFolder(DestinationFS& destination, const std::string& folder, int attempts, CopyLedger& ledger) {
    const auto failed = [&](const std::exception& error, const EngineText& warning) {
        ledger.fail(folder.empty() ? "." : folder, EngineText::fromError(error), std::string(CopyError::Phase::copy));
        ledger.warn(warning);
        return false;
    };
    for (int attempt = 1;; ++attempt) {
        try {
            destination.syncDirectory(folder);
            return true;
        } catch (const FolderEntriesLost& error) {
            return failed(error, entriesLostWarning(folder));
        } catch (const std::exception& error) {
            if (attempt < attempts) continue;
            return failed(error, flushFailureWarning(folder, EngineText::fromError(error)));
        }
    }
}

struct FlushOutcome {
    std::set<std::string> flushFailed;
    std::set<std::string> flushFailedTrees;
};

// The last landed folder and those that failed during the loop, once each; then every ancestor
// of a landed or created folder, the destination root included, with one retry.
FlushOutcome flushFolders(DestinationFS& destination, const LandedFolders& landed,
                          const std::set<std::string>& created, CopyLedger& ledger) {
    FlushOutcome out;
    std::vector<std::string> firstPass = landed.failedInOrder();
    const std::set<std::string> failedBefore(firstPass.begin(), firstPass.end());
    if (landed.last() && !failedBefore.contains(*landed.last())) firstPass.push_back(*landed.last());
    for (const std::string& folder : firstPass)
        if (!flushFolder(destination, folder, 1, ledger)) out.flushFailed.insert(folder);

    std::set<std::string> ancestors;
    auto collect = [&](const std::string& folder) {
        std::string path = folder;
        while (!path.empty()) {
            path = PathText::folderOf(path);
            ancestors.insert(path);
        }
    };
    for (const std::string& folder : landed.landed()) collect(folder);
    for (const std::string& folder : created) collect(folder);
    for (const std::string& folder : firstPass) ancestors.erase(folder);
    for (const std::string& folder : sortedByPathOrder({ancestors.begin(), ancestors.end()}))
        if (!flushFolder(destination, folder, 2, ledger)) out.flushFailedTrees.insert(folder);
    return out;
}

// A file placed and not yet accounted for.
struct PendingWrite {
    std::size_t index = 0;
    std::string chosen;
    std::string manifestPath;
    std::optional<std::string> replaced;
    FileHashers hashers;
    std::optional<SourceIdentity> identity;
};

// One small file as a window thread writes it.
struct StagedFile {
    std::string rel;
    std::filesystem::path src;
    std::int64_t size = 0;
    std::int64_t mtimeMs = 0;
    HasherPtr hasher;
};

// What the window did with one file of a batch.
struct StagedOutcome {
    std::exception_ptr failure;  // none: the file is in place
    bool written = false;        // whether reading and writing it went through (else the failure came then)
    std::int64_t bytes = 0;      // written to the destination
};

// Writes a batch's files up to their commits, then commits those written all at once. Runs on a
// window thread; never throws. `stop` ends the writes still to come with CopyCancelled.
void stageAndCommit(DestinationFS& destination, const std::vector<StagedFile>& files,
                    std::vector<StagedOutcome>& outcomes, const std::atomic<bool>& stop) {
    const CancelCheck canceled = [&stop] { return stop.load(std::memory_order_relaxed); };
    std::vector<std::shared_ptr<DestinationWriteSession>> sessions;
    std::vector<std::size_t> staged;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const StagedFile& file = files[i];
        StagedOutcome& outcome = outcomes[i];
        try {
            sessions.push_back(destination.writeStaged(file.rel, file.src, file.size, file.mtimeMs, file.hasher,
                                                       canceled, [&outcome](std::int64_t n) { outcome.bytes += n; }));
            staged.push_back(i);
            outcome.written = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
    }
    const std::vector<std::exception_ptr> committed = destination.commitBatch(sessions);
    for (std::size_t k = 0; k < staged.size(); ++k) {
        StagedOutcome& outcome = outcomes[staged[k]];
        if (k < committed.size())
            outcome.failure = committed[k];
        else
            outcome.failure = std::make_exception_ptr(
                SimpleDestError("the destination gave no outcome for %@", {Bidi::isolated(files[staged[k]].rel)}));
    }
}

// One run of performCopy: the phases in their order, one method each, over the run's state.
// Lives on the caller's thread for the length of the call.
class CopyRun {
public:
    explicit CopyRun(const CopyRequest& request)
        : request_(request),
          start_(now()),
          sourcePath_(request.source.string()),
          sourceName_(PathText::entryName(sourcePath_)),
          mode_(request.mode),
          hashing_(mode_.hashes()) {}
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;

    CopyResult run() {
        setUp();
        scan();
        plan();
        recordScanFailures();
        if (std::optional<CopyResult> refusal = preflight()) return std::move(*refusal);
        prepare();
        copyFiles();
        flush();
        verify();
        setAsideUnstableCopies();
        dropDisplacedEntries();
        writeManifests();
        return result();
    }

private:
    // Whether a copy-loop step lets the loop go on.
    enum class Step { next, stop };

    // ---- phases, in order ----
    void setUp();
    void scan();
    void plan();
    void recordScanFailures();
    // The result of a run the space check refused.
    std::optional<CopyResult> preflight();
    void prepare();
    void copyFiles();
    void flush();
    void verify();
    void setAsideUnstableCopies();
    void dropDisplacedEntries();
    void writeManifests();
    CopyResult result();

    // ---- the copy loop ----
    Step copyFile(std::size_t index);
    // Writes the file whole, or (batched) adds it to the batch being gathered.
    Step writeFile(PendingWrite write, const ScanFile& file, bool batched);
    void delivered(PendingWrite& write);
    // Hands the batch being gathered to the window, to be written and committed there.
    void commitBuilding();
    // Accounts for the files of the oldest batch in the window once its commit is done.
    void settleOldest();
    // One file of a settled batch that the window could not put in place.
    void settleFailure(const PendingWrite& write, const StagedOutcome& outcome);
    // Commits the batch being gathered and accounts for every file.
    void settleAll();
    // A pulled card makes every file left fail alike: said once, for all of them: those of the
    // window that could not be read, and every file from `from` on.
    bool sourceGone() const;
    void failDisconnected(std::size_t from);

    bool shouldCancel() const { return request_.shouldCancel && request_.shouldCancel(); }
    CancelCheck cancelCheck() const {
        return [this] { return shouldCancel(); };
    }
    void report(const CopyProgress& progress) const {
        if (request_.onProgress) request_.onProgress(progress);
    }
    ProgressSink progressSink() const {
        return [this](const CopyProgress& progress) { report(progress); };
    }
    ProgressCounters counters() const {
        return ProgressCounters{sourceName_,           copiedFiles_, selection_.totalFiles, copiedBytes_,
                                selection_.totalBytes, provenBytes_, verifyTotalBytes_};
    }
    const std::vector<ScanFile>& files() const { return selection_.files; }
    // Where the layout puts the file, before any name is claimed. Made again on each use: a card
    // of many small files would otherwise hold every path once more for the whole copy.
    std::string plannedRel(std::size_t index) const {
        return destinationRel(index, files()[index], layout_, request_.organize, request_.folderName);
    }
    DestinationFS& dest() const { return *destination_; }
    // The fields every outcome has: what the scan found and what the ledger holds.
    CopyResult resultSoFar(const CopyLedger::Snapshot& snap) const;

    // ---- set-up ----
    const CopyRequest& request_;
    const Moment start_;
    const std::string sourcePath_;
    const std::string sourceName_;
    const CopyMode mode_;
    const bool hashing_;
    CopyLedger ledger_;
    std::shared_ptr<XattrWarnings> xattrWarnings_;  // only with the run's own destination
    std::shared_ptr<DestinationFS> destination_;
    MoveFacts moveFacts_;
    bool sameVolumeMoveAtSetUp_ = false;
    RunHashing runHashing_;

    // ---- scan and plan ----
    ScanOutput walk_;
    ScanSelection selection_;
    Layout layout_;
    std::string destPath_;
    std::string listBaseName_;
    PlacementState placement_;
    SourceHashTable sourceHashes_;
    std::vector<CopyError> scanFailures_;

    // ---- counters the progress reports show ----
    std::int64_t copiedBytes_ = 0;
    std::int64_t copiedFiles_ = 0;
    std::int64_t provenBytes_ = 0;
    std::int64_t verifyTotalBytes_ = 0;
    RateMeter copyMeter_;
    RateMeter remainingMeter_;

    // ---- copying ----
    std::set<std::string> created_;
    MoveState move_;
    std::unique_ptr<TrailingVerifier> verifier_;
    std::optional<ChecksumKind> proofLegacyKind_;
    std::optional<EarlierDigests> earlier_;
    LandedFolders landed_;
    std::vector<PresentEntry> presentEntries_;
    std::vector<std::string> skipped_;
    std::vector<std::string> skippedDestinationRels_;
    std::vector<std::string> reusedRels_;
    SourcePresence::AtStart sourceAtStart_;
    bool canceled_ = false;
    // On a destination that commits in batches, small files are written, made durable and put in
    // place a batch at a time on window threads while the next files are placed here.
    struct Batch {
        std::vector<PendingWrite> writes;  // in index order
        std::int64_t bytes = 0;
        // Filled on a window thread; read here once the window gave it back.
        std::shared_ptr<std::vector<StagedOutcome>> outcomes;
    };
    // Tells the window's writes to stop; outlives the window.
    std::atomic<bool> stopStaging_ = false;
    // The card went away under the window: files it could not read, in index order.
    bool disconnected_ = false;
    std::vector<std::size_t> notCopied_;
    std::unique_ptr<WriteWindow> window_;
    Batch building_;
    std::deque<Batch> pending_;  // batches in the window, in index order

    // ---- after copying ----
    FlushOutcome flushed_;
    Moment copyEnd_;
    bool nothingWritten_ = false;
    bool canceledBeforeVerification_ = false;
    std::vector<ChecksumEntry> checksumEntries_;
    std::vector<ChecksumEntry> legacyEntries_;
    std::vector<CopyLedger::ContentProven> proven_;
    Moment verifyEnd_;
    std::vector<std::string> droppedManifestRels_;
    ManifestOutcome manifests_;
};

void CopyRun::setUp() {
    if (request_.destFS) {
        destination_ = std::shared_ptr<DestinationFS>(request_.destFS, [](DestinationFS*) {});
    } else {
        xattrWarnings_ = std::make_shared<XattrWarnings>();
        LocalFSOptions options;
        options.preserveExtendedAttributes = true;
        options.xattrWarnings = xattrWarnings_;
        options.uncachedWrites = true;
        options.uncachedSourceReads = false;
        destination_ = std::make_shared<LocalFS>(request_.destRoot, options);
    }
    // Adds the warning when the double read-back cannot keep the first read out of memory.
    destination_ = destinationForCopy(destination_, hashing_, request_.doubleReadback, ledger_);

    const ChunkSizing::Mount sourceMount = ChunkSizing::mount(sourcePath_);
    moveFacts_ = gatherMoveFacts(request_.source, request_.destRoot, dest());
    {
        CopyLedger scratch;  // the refusal, if any, is recorded at its own step
        sameVolumeMoveAtSetUp_ =
            setUpMove(request_.moveWhenSameVolume, request_.crossVolumeMove, mode_, moveFacts_, scratch).sameVolumeMove;
    }
    runHashing_ = RunHashing::make({mode_, request_.algo, request_.doubleReadback, request_.alsoLegacyChecksum,
                                    request_.legacyAlgo, request_.legacyChecksum, request_.writeFingerprints,
                                    sameVolumeMoveAtSetUp_, sourceMount});
}

void CopyRun::scan() {
    walk_ = scanSource(sourcePath_, request_.bundleRules);
    selection_ = selectScanned(std::move(walk_.files), std::move(walk_.directories), sourcePath_, request_.only,
                               request_.organize);
}

// The layout, every file's planned path, the names the hash lists keep, and the source's own list.
void CopyRun::plan() {
    layout_ = makeLayout(files(), request_.folderName, request_.organize, sourceName_, start_);
    destPath_ = dest().displayPath(layout_.base);
    ReservedFolderAlternate alternate(layout_.base);
    for (std::size_t i = 0; i < files().size(); ++i) alternate.add(plannedRel(i));

    listBaseName_ = manifestBaseName(request_.organize, request_.folderName);
    std::vector<std::string> reservedRels;
    if (hashing_) {
        ManifestReservation reservation;
        reservation.mode = mode_;
        reservation.algorithm = request_.algo;
        reservation.writeHashFile = request_.writeHashFile;
        reservation.writeClassicMHL = request_.writeClassicMHL;
        if (runHashing_.legacyEnabled) reservation.legacyKind = runHashing_.legacyKind;
        if (request_.organize) reservation.organizeManifestName = request_.organize->manifestName;
        reservation.folderName = request_.folderName;
        reservation.base = layout_.base;
        reservedRels = reservedManifestRels(reservation);
    }
    placement_ = PlacementState::make(reservedRels, alternate.name());
    placement_.placed.reserve(files().size());

    if (reusesSourceHashList(mode_, request_.reuseManifest, runHashing_.legacyEnabled, sameVolumeMoveAtSetUp_, dest()))
        sourceHashes_ = loadSourceHashTable(request_.source, request_.algo);

    if (request_.organize && !request_.organize->mirror)
        if (auto warning = imageSequenceWarning(layout_, request_.organize, files())) ledger_.warn(std::move(*warning));
}

void CopyRun::recordScanFailures() {
    ScanFailureRecords records = scanFailureRecords(walk_.failures);
    for (std::size_t i = 0; i < records.errors.size(); ++i) {
        const CopyError& error = records.errors[i];
        ledger_.fail(error.file, error.text, error.phase);
        if (i < records.warnings.size()) ledger_.warn(records.warnings[i]);
    }
    scanFailures_ = std::move(records.errors);
}

std::optional<CopyResult> CopyRun::preflight() {
    std::int64_t needed = 0;
    std::int64_t present = 0;
    if (request_.destinationCapacity.kind() == DestinationCapacity::Kind::free) {
        for (std::size_t i = 0; i < files().size(); ++i) {
            const std::string rel =
                redirectOutOfReservedFolder(plannedRel(i), layout_.base, placement_.chainFolderAlternate);
            const auto status = dest().stat(rel);
            if (status && status->isRegular && status->size == files()[i].size)
                present += files()[i].size;
            else
                needed += files()[i].size;
        }
    } else {
        needed = selection_.totalBytes;
    }
    const SpacePreflight::Verdict verdict =
        dest().preflightVerdict(needed, present, request_.destinationCapacity, destPath_);
    if (verdict.refuses()) {
        const EngineText text = verdict.messageText ? *verdict.messageText : EngineText::verbatim(verdict.message());
        ledger_.record(CopyError(std::string(CopyError::wholeRun), text, std::string(CopyError::Phase::preflight)));
        ledger_.warn(text);
        CopyResult refusal = resultSoFar(ledger_.snapshot());
        refusal.durationMs = msBetween(start_, now());
        return refusal;
    }
    if (verdict.isNoteworthy() && verdict.messageText) ledger_.warn(*verdict.messageText);
    return std::nullopt;
}

// The folders, the move and the verifier.
void CopyRun::prepare() {
    created_ = prepareFolders(dest(), layout_, request_.organize, selection_.directories, sourcePath_);
    move_ = setUpMove(request_.moveWhenSameVolume, request_.crossVolumeMove, mode_, moveFacts_, ledger_);
    ledger_.keepContentProven(move_.consumeAfterProof);
    if (usesTrailingVerifier(dest(), request_.doubleReadback))
        verifier_ =
            std::make_unique<TrailingVerifier>(destination_, mode_, request_.algo, hashing_, runHashing_.legacyEnabled,
                                               runHashing_.fingerprintLedger, ledger_, readBackWorkers);
    proofLegacyKind_ = runHashing_.legacyEnabled ? std::optional<ChecksumKind>(runHashing_.legacyKind) : std::nullopt;
    earlier_.emplace(dest(), layout_.base, layout_.perFile, listBaseName_, request_.algo);
}

void CopyRun::copyFiles() {
    if (dest().supportsBatchedCommits()) window_ = std::make_unique<WriteWindow>(batchesInFlight);
    sourceAtStart_ = SourcePresence::examine(request_.source);
    SmallFileReadAhead readAhead(files());
    for (std::size_t index = 0; index < files().size(); ++index) {
        if (window_ && !runHashing_.uncachedSourceReads) readAhead.advance(index);
        if (copyFile(index) == Step::stop || canceled_) break;
        if (disconnected_) {
            failDisconnected(index + 1);
            break;
        }
    }
    if (canceled_) stopStaging_ = true;
    settleAll();
    if (!notCopied_.empty()) failDisconnected(files().size());
    window_.reset();
    // Names are claimed only while files are placed.
    // Moved out so that its buffers go with it: a string assigned an empty one keeps its capacity.
    [[maybe_unused]] const PathTable released = std::move(placement_.takenKeys);
    // Every file is accounted for: the later phases work from the delivered records, and the
    // result reports only counts of the listing.
    std::vector<ScanFile>().swap(selection_.files);
}

CopyRun::Step CopyRun::copyFile(std::size_t index) {
    const ScanFile& file = files()[index];
    if (shouldCancel()) {
        canceled_ = true;
        return Step::stop;
    }
    const bool renames = move_.sameVolumeMove && renamesThisFile(move_, request_.mayConsumeSource, ledger_);

    SourceProof sourceProof;
    std::optional<SourceIdentity> identity;
    SkipProofRun proofRun{.destination = &dest(),
                          .algo = request_.algo,
                          .legacyKind = proofLegacyKind_,
                          .uncached = runHashing_.uncachedSourceReads,
                          .sourceReadBytes = runHashing_.sourceReadBytes,
                          .takeIdentity = move_.consumeAfterProof,
                          .reportProving =
                              [this](const std::string& rel, std::int64_t bytes) {
                                  report(copyReport(counters(), rel, bytes, copyMeter_, remainingMeter_, ledger_));
                              },
                          .copyMeter = &copyMeter_,
                          .copiedBytes = copiedBytes_};
    const LandingContext context{
        file, dest(), cancelCheck(),
        [&](std::string_view rel, const ScanFile& f) { return skipProof(rel, f, proofRun, sourceProof, identity); },
        [this](std::string_view rel, std::string_view digest) { return earlier_->vouch(rel, digest); }};
    LandingDecision decision = placeFile(plannedRel(index), layout_.base, context, placement_);
    if (decision.kind == LandingDecision::Kind::failed && sourceGone()) {
        failDisconnected(index);
        return Step::stop;
    }

    // Anything but a small file's write is acted upon after every earlier file is accounted for.
    const bool batched = window_ && decision.kind == LandingDecision::Kind::write && !decision.failure &&
                          decision.warnings.empty() && !renames && file.size < windowFileBytes;
    if (!batched) settleAll();
    if (decision.failure) ledger_.fail(decision.failure->file, decision.failure->text, decision.failure->phase);
    for (EngineText& warning : decision.warnings) ledger_.warn(std::move(warning));
    if (decision.kind == LandingDecision::Kind::canceled) {
        canceled_ = true;
        return Step::stop;
    }
    if (decision.kind == LandingDecision::Kind::failed) return Step::next;
    if (decision.kind == LandingDecision::Kind::present) {
        PresentRun present{.mode = mode_,
                           .legacyListKept = runHashing_.legacyEnabled,
                           .sameVolumeMoveActive = renames,
                           .layoutBase = layout_.base,
                           .perFile = layout_.perFile,
                           .destination = &dest(),
                           .ledger = &ledger_,
                           .presentEntries = &presentEntries_,
                           .skipped = &skipped_,
                           .skippedDestinationRels = &skippedDestinationRels_,
                           .consumedSource = &move_.consumed,
                           .landed = &landed_,
                           .provenBytes = &provenBytes_,
                           .report = [this](const std::string& rel, std::int64_t bytes) {
                               report(provenReport(counters(), rel, bytes, copyMeter_, remainingMeter_, ledger_));
                           }};
        acceptPresent(decision.rel, decision.proof, file, identity, present);
        return Step::next;
    }

    const std::string& chosen = decision.rel;
    const std::string manifestPath = manifestRel(chosen, layout_.base, layout_.perFile);
    if (renames) {
        std::optional<Placed> record =
            renameIntoPlace(file, static_cast<std::int64_t>(index), chosen, manifestPath, dest(), move_, ledger_);
        if (!record) return Step::next;
        ++copiedFiles_;
        copiedBytes_ += file.size;
        placement_.recordDelivery(std::move(*record));
        report(copyReport(counters(), file.rel, file.size, copyMeter_, remainingMeter_, ledger_));
        if (file.size == 0) ledger_.warn(EngineText("0-byte file: %@", {Bidi::isolated(file.rel)}));
        return Step::next;
    }

    const std::optional<std::string> listed = sourceHashes_.empty() ? std::nullopt : listedDigest(sourceHashes_, file);
    PendingWrite write{.index = index,
                       .chosen = chosen,
                       .manifestPath = manifestPath,
                       .replaced = decision.replaced,
                       .hashers = FileHashers::make(runHashing_, listed),
                       .identity = std::move(identity)};
    if (move_.consumeAfterProof && !write.identity) write.identity = SourceIdentity::read(file.src());
    return writeFile(std::move(write), file, batched);
}

CopyRun::Step CopyRun::writeFile(PendingWrite write, const ScanFile& file, bool batched) {
    if (batched) {
        // Written, made durable and put in place on a window thread; accounted for in order.
        building_.writes.push_back(std::move(write));
        building_.bytes += file.size;
        if (building_.writes.size() >= batchFiles || building_.bytes >= batchBytes) commitBuilding();
        return Step::next;
    }
    const ByteCallback onBytes = [this, &file](std::int64_t bytes) {
        copiedBytes_ += bytes;
        report(copyReport(counters(), file.rel, file.size, copyMeter_, remainingMeter_, ledger_));
    };
    try {
        dest().writeFile(write.chosen, file.src(), file.size, file.mtimeMs, write.hashers.forWrite(), cancelCheck(),
                         onBytes);
    } catch (const CopyCancelled&) {
        canceled_ = true;
        return Step::stop;
    } catch (const std::exception& error) {
        if (sourceGone()) {
            failDisconnected(write.index);
            return Step::stop;
        }
        settleAll();
        ledger_.failError(file.rel, error, std::string(CopyError::Phase::copy));
        return Step::next;
    }
    delivered(write);
    return Step::next;
}

void CopyRun::commitBuilding() {
    if (building_.writes.empty()) return;
    while (window_->inFlight() >= window_->width()) settleOldest();
    Batch batch = std::exchange(building_, Batch{});
    std::vector<StagedFile> staged;
    staged.reserve(batch.writes.size());
    for (const PendingWrite& write : batch.writes) {
        const ScanFile& file = files()[write.index];
        staged.push_back({write.chosen, file.src(), file.size, file.mtimeMs, write.hashers.forWrite()});
    }
    batch.outcomes = std::make_shared<std::vector<StagedOutcome>>(batch.writes.size());
    window_->submit([destination = destination_, staged = std::move(staged), outcomes = batch.outcomes,
                     stop = &stopStaging_] { stageAndCommit(*destination, staged, *outcomes, *stop); });
    pending_.push_back(std::move(batch));
}

void CopyRun::delivered(PendingWrite& write) {
    const ScanFile& file = files()[write.index];
    landed_.note(write.chosen, dest());
    if (auto warning = warnReplaced(write.replaced)) ledger_.warn(std::move(*warning));
    ++copiedFiles_;
    if (write.hashers.digestFromList()) reusedRels_.push_back(file.rel);
    Placed record;
    record.order = static_cast<std::int64_t>(write.index);
    record.destRel = write.chosen;
    if (request_.doubleReadback || move_.consumeAfterProof) record.src = file.src();
    record.size = file.size;
    record.mtimeMs = file.mtimeMs;
    record.srcHash = write.hashers.sourceDigest();
    record.legacyHash = write.hashers.legacyDigest();
    if (write.identity) record.srcIdentity = std::make_shared<const SourceIdentity>(*write.identity);
    record.setManifestRel(write.manifestPath);
    record.setSrcRel(file.rel);
    if (verifier_) {
        verifyTotalBytes_ += file.size;
        verifier_->enqueue(record);
    }
    placement_.recordDelivery(std::move(record));
    if (file.size == 0) ledger_.warn(EngineText("0-byte file: %@", {Bidi::isolated(file.rel)}));
}

void CopyRun::settleOldest() {
    Batch batch = std::move(pending_.front());
    pending_.pop_front();
    // A cancel stops the window's files still to come; the ones it finished are accounted for.
    const auto noticeCancel = [this] {
        if (!canceled_ && shouldCancel()) {
            canceled_ = true;
            stopStaging_ = true;
        }
    };
    if (const std::exception_ptr whole = window_->takeOldest(noticeCancel))
        for (StagedOutcome& outcome : *batch.outcomes) outcome.failure = whole;
    for (std::size_t i = 0; i < batch.writes.size(); ++i) {
        PendingWrite& write = batch.writes[i];
        const StagedOutcome& outcome = (*batch.outcomes)[i];
        copiedBytes_ += outcome.bytes;
        if (outcome.failure)
            settleFailure(write, outcome);
        else
            delivered(write);
    }
    const ScanFile& last = files()[batch.writes.back().index];
    report(copyReport(counters(), last.rel, last.size, copyMeter_, remainingMeter_, ledger_));
}

void CopyRun::settleFailure(const PendingWrite& write, const StagedOutcome& outcome) {
    const std::string& rel = files()[write.index].rel;
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const CopyCancelled&) {
        canceled_ = true;
    } catch (const std::exception& error) {
        // A file the card took away with it is said with the rest of the card's.
        if (!outcome.written && (disconnected_ || sourceGone())) {
            disconnected_ = true;
            notCopied_.push_back(write.index);
            return;
        }
        ledger_.failError(rel, error, std::string(CopyError::Phase::copy));
    } catch (...) {
        ledger_.fail(rel, EngineText::verbatim("unknown error"), std::string(CopyError::Phase::copy));
    }
}

void CopyRun::settleAll() {
    if (!window_) return;
    commitBuilding();
    while (!pending_.empty()) settleOldest();
}

bool CopyRun::sourceGone() const {
    return SourcePresence::isGone(sourceAtStart_, SourcePresence::look(request_.source));
}

void CopyRun::failDisconnected(std::size_t from) {
    settleAll();
    std::vector<ScanFile> notCopied;
    for (const std::size_t index : notCopied_) notCopied.push_back(files()[index]);
    notCopied_.clear();
    notCopied.insert(notCopied.end(), files().begin() + static_cast<std::ptrdiff_t>(std::min(from, files().size())),
                     files().end());
    DisconnectedSource gone = disconnectedSource(notCopied);
    for (CopyError& failure : gone.failures)
        ledger_.fail(std::move(failure.file), std::move(failure.text), std::move(failure.phase));
    ledger_.warn(std::move(gone.warning));
}

void CopyRun::flush() {
    // Working files an earlier crash left in the folders this run wrote go before the folders are
    // made durable. This run's own are gone by now, and a write still under way (another run's,
    // into the same folder) has changed its file since this run began.
    std::set<std::string> written = landed_.landed();
    written.insert(created_.begin(), created_.end());
    for (const std::string& folder : written) dest().removeWorkingLeftovers(folder, start_);
    flushed_ = flushFolders(dest(), landed_, created_, ledger_);
    copyEnd_ = now();
}

void CopyRun::verify() {
    nothingWritten_ = sameVolumeMoveAtSetUp_ && copiedRecords(placement_.placed).empty();
    canceledBeforeVerification_ = canceled_;
    const VerifyRun verifyRun{.mode = mode_,
                              .algo = request_.algo,
                              .hashing = hashing_,
                              .legacyEnabled = runHashing_.legacyEnabled,
                              .doubleReadback = request_.doubleReadback,
                              .readBytes = runHashing_.sourceReadBytes,
                              .destination = &dest(),
                              .fingerprints = runHashing_.fingerprintLedger.get(),
                              .ledger = &ledger_};
    bool verified = false;
    if (verifier_) {
        ProgressCounters drainCounters = counters();
        const bool drainCanceled = verifier_->drain(canceled_, drainCounters, cancelCheck(), progressSink());
        verified = !canceled_ && !nothingWritten_;
        if (drainCanceled) canceled_ = true;
    } else if (!canceled_ && !nothingWritten_) {
        verified = true;
        if (verifyInline(placement_.placed, sameVolumeMoveAtSetUp_, verifyRun, counters(), cancelCheck(),
                         progressSink()))
            canceled_ = true;
    }
    if (verified && !canceled_ && shouldCancel()) canceled_ = true;

    // After a move by rename alone nothing was read, so there is nothing to list or prove.
    if (!canceledBeforeVerification_ && !nothingWritten_) {
        checksumEntries_ = ledger_.takeOrderedChecksums();
        legacyEntries_ = ledger_.takeOrderedLegacy();
        proven_ = ledger_.orderedContentProven();
        if (!canceled_) {
            if (hashing_) checksumEntries_ = withPresentChecksums(std::move(checksumEntries_), presentEntries_);
            if (mode_ == CopyMode::pro) {
                std::vector<std::string> placedManifestRels;
                for (const Placed& p : placement_.placed) placedManifestRels.emplace_back(p.manifestRel());
                const ProvenPresent more =
                    provenPresentFiles(presentEntries_, placedManifestRels,
                                       {mode_, move_.consumeAfterProof, request_.doubleReadback, request_.algo,
                                        runHashing_.sourceReadBytes, cancelCheck(), &ledger_});
                proven_.insert(proven_.end(), more.proven.begin(), more.proven.end());
                if (more.canceled) canceled_ = true;
            }
            if (runHashing_.legacyEnabled)
                legacyEntries_ = withPresentLegacy(std::move(legacyEntries_), presentEntries_);
        }
    }
    verifyEnd_ = now();
}

// A copy whose card would not give the same bytes twice is not proven: it leaves its final name,
// so that a re-run copies the file again under that name and nobody takes the kept bytes for a
// delivered copy.
void CopyRun::setAsideUnstableCopies() {
    std::set<std::string> unstable;
    for (const CopyError& error : ledger_.snapshot().errorList)
        if (error.phase == CopyError::Phase::stability) unstable.insert(error.file);
    if (unstable.empty()) return;
    for (const Placed& p : placement_.placed) {
        if (!unstable.contains(std::string(p.srcRel()))) continue;
        const std::string rel = Bidi::isolated(p.destRel);
        if (const std::optional<std::string> aside = dest().setAsideUnproven(p.destRel))
            ledger_.warn(EngineText("The unproven copy of %@ was renamed %@: the card did not give the same bytes "
                                    "twice, so it is not known which read was right. Copy the file again once the "
                                    "card reads the same every time.",
                                    {rel, Bidi::isolated(*aside)}));
        else
            ledger_.warn(EngineText("The unproven copy of %@ could not be renamed at the destination: the card did "
                                    "not give the same bytes twice, so no list vouches for it. Copy the file again "
                                    "once the card reads the same every time.",
                                    {rel}));
    }
}

// An earlier run's lists vouch for the clip at its placed path, which now holds other content:
// the wrangler is told where the verified copy went, and no list carries the old entry on.
void CopyRun::dropDisplacedEntries() {
    if (!hashing_ || canceled_) return;
    const CopyLedger::Snapshot sofar = ledger_.snapshot();
    const std::set<std::string> failed(sofar.failedFiles.begin(), sofar.failedFiles.end());
    const auto digestOf = [&](const DisplacedFile& d) -> std::optional<std::string> {
        for (const Placed& p : placement_.placed)
            if (p.srcRel() == d.srcRel && p.destRel == d.landed) return p.srcHash;
        for (const PresentEntry& p : presentEntries_)
            if (p.srcRel == d.srcRel) return p.hash;
        return std::nullopt;
    };
    for (const DisplacedFile& d : placement_.displaced) {
        if (failed.contains(d.srcRel)) continue;
        const std::optional<std::string> digest = digestOf(d);
        if (!digest || !earlier_->vouch(d.occupied, *digest)) continue;
        ledger_.warn(earlierCopyMismatchText(d.occupied, d.landed));
        droppedManifestRels_.push_back(manifestRel(d.occupied, layout_.base, layout_.perFile));
    }
}

// The hash lists, then the removal of originals after proof.
void CopyRun::writeManifests() {
    manifests_.manifestRequested =
        manifestRequested(mode_, request_.algo, request_.writeHashFile, request_.writeClassicMHL, request_.writeASCMHL);
    if (canceled_) {
        if (move_.consumeAfterProof) removeOriginalsAfterProof(move_, {.canceled = true, .proven = {}}, ledger_);
        return;
    }
    ManifestPhaseInputs inputs;
    inputs.mode = mode_;
    inputs.algo = request_.algo;
    inputs.writeHashFile = request_.writeHashFile;
    inputs.writeClassicMHL = request_.writeClassicMHL;
    inputs.writeASCMHL = request_.writeASCMHL;
    inputs.canceled = false;
    inputs.manifestBase = listBaseName_;
    inputs.base = layout_.base;
    inputs.startDate = start_;
    inputs.legacyKind = runHashing_.legacyKind;
    inputs.legacyEnabled = runHashing_.legacyEnabled;
    // The run's long lists are lent to the phase and taken back after it.
    inputs.checksumEntries = std::move(checksumEntries_);
    inputs.droppedManifestRels = droppedManifestRels_;
    inputs.legacyEntries = std::move(legacyEntries_);
    inputs.transferred = placement_.transferred();
    inputs.skippedDestinationRels = skippedDestinationRels_;
    for (const PresentEntry& p : presentEntries_) inputs.presentEntries.push_back({p.manifestRel, p.hash});
    if (request_.writeASCMHL)
        for (const Placed& p : placement_.placed) inputs.placedManifestRels.emplace_back(p.manifestRel());
    RunManifests phase(dest(), ledger_, std::move(inputs));
    manifests_ = phase.run();
    ManifestPhaseInputs lent = phase.releaseInputs();
    checksumEntries_ = std::move(lent.checksumEntries);
    legacyEntries_ = std::move(lent.legacyEntries);
    if (move_.consumeAfterProof)
        removeOriginalsAfterProof(move_,
                                  {.canceled = false,
                                   .proven = proven_,
                                   .shouldCancel = cancelCheck(),
                                   .mayConsumeSource = request_.mayConsumeSource},
                                  ledger_);
}

CopyResult CopyRun::resultSoFar(const CopyLedger::Snapshot& snap) const {
    return CopyResult{.sourceName = sourceName_,
                      .sourcePath = sourcePath_,
                      .destPath = destPath_,
                      .totalFiles = selection_.totalFiles,
                      .totalBytes = selection_.totalBytes,
                      .errors = snap.errors,
                      .errorList = snap.errorList,
                      .failedFiles = snap.failedFiles,
                      .warningTexts = snap.warnings,
                      .mode = mode_,
                      .ignoredBundles = walk_.ignoredBundles,
                      .excludedFiles = selection_.excludedFiles,
                      .excludedBytes = selection_.excludedBytes,
                      .excludedEntries = selection_.excludedEntries,
                      .scanFailures = scanFailures_,
                      .onlyMissing = selection_.onlyMissing};
}

CopyResult CopyRun::result() {
    const Moment finish = now();
    const Fingerprint::Ledger::Snapshot fingerprints =
        runHashing_.fingerprintLedger ? runHashing_.fingerprintLedger->snapshot() : Fingerprint::Ledger::Snapshot{};
    for (const EngineText& line : fingerprints.warningLines()) ledger_.warn(line);
    if (xattrWarnings_)
        for (const EngineText& line : xattrWarnings_->warningLines()) ledger_.warn(line);
    for (const EngineText& line : dest().warningLines()) ledger_.warn(line);

    const CopyLedger::Snapshot snap = ledger_.snapshot();
    std::vector<std::string> renamed = std::move(placement_.renamed);
    Settlement settled = settle(std::move(placement_), {.failedFiles = {snap.failedFiles.begin(), snap.failedFiles.end()},
                                                   .flushFailed = flushed_.flushFailed,
                                                   .flushFailedTrees = flushed_.flushFailedTrees,
                                                   .canceled = canceled_,
                                                   .verifiedOrders = canceled_ ? ledger_.verifiedOrderSet()
                                                                               : std::set<std::int64_t>{}});

    CopyResult result = resultSoFar(snap);
    result.success = snap.errors == 0 && !canceled_;
    result.canceled = canceled_;
    result.copiedFiles = copiedFiles_;
    result.copiedBytes = copiedBytes_;
    result.skipped = skipped_;
    result.skippedDestinationRels = skippedDestinationRels_;
    result.renamed = std::move(renamed);
    result.transferred = std::move(settled.transferred);
    result.reused = static_cast<std::int64_t>(reusedRels_.size());
    result.reusedRels = reusedRels_;
    for (const UnstableSource& u : snap.unstable) result.unstable.push_back(u.rel);
    result.unstableDetail = snap.unstable;
    if (hashing_ && !nothingWritten_) result.algorithm = request_.algo;
    result.checksumEntries = std::move(checksumEntries_);
    result.deliveredNames = std::move(settled.deliveredNames);
    manifests_.applyTo(result, runHashing_.legacyKind);
    fillMoveResult(move_, result);
    result.fingerprintsWritten = fingerprints.written;
    result.fingerprintFailures = fingerprints.failed;
    result.fingerprintsSkipped = fingerprints.skipped;
    result.fingerprintVolumeNoteText =
        fingerprints.volumeRefusal ? fingerprints.volumeRefusal : fingerprints.notApplicable;
    if (fingerprints.written >= 1) result.fingerprintKind = fingerprints.kind;
    result.legacyChecksumEntries = std::move(legacyEntries_);
    result.copyMs = msBetween(start_, copyEnd_);
    result.verifyMs = msBetween(copyEnd_, verifyEnd_);
    result.durationMs = msBetween(start_, finish);
    return result;
}

}  // namespace

CopyResult performCopy(const CopyRequest& request) {
    setUpAllocatorForRuns();
    return CopyRun(request).run();
}

}  // namespace marlox::CopyEngine
