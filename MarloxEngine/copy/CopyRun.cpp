#include "copy/CopyRun.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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
#include "destinations/FanOutFS.h"
#include "destinations/LocalFS.h"
#include "destinations/LocalWriteSession.h"
#include "io/CopyPipeline.h"
#include "io/SourceFile.h"
#include "io/Xattr.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"
#include "volumes/SourcePresence.h"

namespace marlox::CopyEngine {
namespace {

// Files below this size are committed in the window, this many at a time.
constexpr std::int64_t windowFileBytes = ChunkSizing::interleavedBytes;
constexpr std::size_t windowWidth = 4;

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
            hint(file.src);
            asked_.emplace_back(next_, file.size);
            aheadBytes_ += file.size;
        }
    }

private:
    // Opens as the copy does; anything else is left for its own turn, where it fails.
    static void hint(const std::filesystem::path& src) {
        try {
            const OpenedSource opened = openSourceFile(src);
            ::posix_fadvise(opened.fd, 0, 0, POSIX_FADV_WILLNEED);
            ::close(opened.fd);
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

std::string lastComponent(const std::string& path) {
    std::string_view view = path;
    while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
    const auto slash = view.rfind('/');
    return std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

std::string parentOf(std::string_view rel) {
    const auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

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
            path = parentOf(path);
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

}  // namespace

CopyResult performCopy(const CopyRequest& request) {
    // ---- set-up ----
    const Moment start = now();
    const std::string sourcePath = request.source.string();
    const std::string sourceName = lastComponent(sourcePath);
    const CopyMode mode = request.mode;
    const bool hashing = mode.hashes();
    const auto shouldCancel = [&request] { return request.shouldCancel && request.shouldCancel(); };
    const auto report = [&request](const CopyProgress& progress) {
        if (request.onProgress) request.onProgress(progress);
    };

    CopyLedger ledger;
    std::shared_ptr<XattrWarnings> xattrWarnings;
    std::shared_ptr<DestinationFS> destination;
    if (request.destFS) {
        destination = std::shared_ptr<DestinationFS>(request.destFS, [](DestinationFS*) {});
    } else {
        xattrWarnings = std::make_shared<XattrWarnings>();
        LocalFSOptions options;
        options.preserveExtendedAttributes = true;
        options.xattrWarnings = xattrWarnings;
        options.uncachedWrites = true;
        options.uncachedSourceReads = false;
        destination = std::make_shared<LocalFS>(request.destRoot, options);
    }
    // Adds the warning when the double read-back cannot keep the first read out of memory.
    destination = destinationForCopy(destination, hashing, request.doubleReadback, ledger);
    DestinationFS& dest = *destination;

    const ChunkSizing::Mount sourceMount = ChunkSizing::mount(sourcePath);
    const MoveFacts moveFacts = gatherMoveFacts(request.source, request.destRoot, dest);
    bool sameVolumeMoveAtSetUp = false;
    {
        CopyLedger scratch;  // the refusal, if any, is recorded at its own step below
        sameVolumeMoveAtSetUp =
            setUpMove(request.moveWhenSameVolume, request.crossVolumeMove, mode, moveFacts, scratch).sameVolumeMove;
    }
    const RunHashing runHashing = RunHashing::make({mode, request.algo, request.doubleReadback,
                                                    request.alsoLegacyChecksum, request.legacyAlgo,
                                                    request.legacyChecksum, request.writeFingerprints,
                                                    sameVolumeMoveAtSetUp, sourceMount});

    // Scan and selection.
    ScanOutput walk = scanSource(sourcePath, request.bundleRules);
    ScanSelection selection = selectScanned(std::move(walk.files), std::move(walk.directories), sourcePath,
                                            request.only, request.organize);
    const std::vector<ScanFile>& files = selection.files;

    // Layout and planned paths.
    const Layout layout = makeLayout(files, request.folderName, request.organize, sourceName, start);
    const std::string destPath = dest.displayPath(layout.base);
    std::vector<std::string> plannedRels;
    plannedRels.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        plannedRels.push_back(destinationRel(i, files[i], layout, request.organize, request.folderName));

    const std::string listBaseName = manifestBaseName(request.organize, request.folderName);
    std::vector<std::string> reservedRels;
    if (hashing) {
        ManifestReservation reservation;
        reservation.mode = mode;
        reservation.algorithm = request.algo;
        reservation.writeHashFile = request.writeHashFile;
        reservation.writeClassicMHL = request.writeClassicMHL;
        if (runHashing.legacyEnabled) reservation.legacyKind = runHashing.legacyKind;
        if (request.organize) reservation.organizeManifestName = request.organize->manifestName;
        reservation.folderName = request.folderName;
        reservation.base = layout.base;
        reservedRels = reservedManifestRels(reservation);
    }
    PlacementState placement = PlacementState::make(reservedRels, plannedRels, layout.base);

    SourceHashTable sourceHashes;
    if (reusesSourceHashList(mode, request.reuseManifest, runHashing.legacyEnabled, sameVolumeMoveAtSetUp, dest))
        sourceHashes = loadSourceHashTable(request.source, request.algo);

    if (request.organize && !request.organize->mirror)
        if (auto warning = imageSequenceWarning(layout, request.organize, files)) ledger.warn(std::move(*warning));

    std::int64_t copiedBytes = 0;
    std::int64_t copiedFiles = 0;
    std::int64_t provenBytes = 0;
    std::int64_t verifyTotalBytes = 0;
    RateMeter copyMeter;
    RateMeter remainingMeter;
    const auto counters = [&] {
        return ProgressCounters{sourceName,  copiedFiles, selection.totalFiles, copiedBytes, selection.totalBytes,
                                provenBytes, verifyTotalBytes};
    };

    std::vector<CopyError> scanFailures;
    {
        ScanFailureRecords records = scanFailureRecords(walk.failures);
        for (std::size_t i = 0; i < records.errors.size(); ++i) {
            const CopyError& error = records.errors[i];
            ledger.fail(error.file, error.text, error.phase);
            if (i < records.warnings.size()) ledger.warn(records.warnings[i]);
        }
        scanFailures = std::move(records.errors);
    }

    // The result fields every outcome shares.
    auto baseResult = [&]() {
        return CopyResult{.success = false,
                          .canceled = false,
                          .sourceName = sourceName,
                          .sourcePath = sourcePath,
                          .destPath = destPath,
                          .totalFiles = selection.totalFiles,
                          .copiedFiles = 0,
                          .totalBytes = selection.totalBytes,
                          .copiedBytes = 0,
                          .errors = 0,
                          .errorList = {},
                          .failedFiles = {},
                          .skipped = {},
                          .renamed = {},
                          .transferred = {},
                          .warningTexts = {},
                          .reused = 0,
                          .reusedRels = {},
                          .unstable = {},
                          .mode = mode,
                          .checksumEntries = {},
                          .ignoredBundles = walk.ignoredBundles,
                          .excludedFiles = selection.excludedFiles,
                          .excludedBytes = selection.excludedBytes,
                          .excludedEntries = selection.excludedEntries,
                          .scanFailures = scanFailures,
                          .onlyMissing = selection.onlyMissing,
                          .copyMs = 0,
                          .verifyMs = 0,
                          .durationMs = 0};
    };

    // ---- space preflight ----
    {
        std::int64_t needed = 0;
        std::int64_t present = 0;
        if (request.destinationCapacity.kind() == DestinationCapacity::Kind::free) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                const std::string rel =
                    redirectOutOfReservedFolder(plannedRels[i], layout.base, placement.chainFolderAlternate);
                const auto status = dest.stat(rel);
                if (status && status->isRegular && status->size == files[i].size)
                    present += files[i].size;
                else
                    needed += files[i].size;
            }
        } else {
            needed = selection.totalBytes;
        }
        const SpacePreflight::Verdict verdict =
            dest.preflightVerdict(needed, present, request.destinationCapacity, destPath);
        if (verdict.refuses()) {
            const EngineText text = verdict.messageText ? *verdict.messageText : EngineText::verbatim(verdict.message());
            ledger.record(CopyError(std::string(CopyError::wholeRun), text, std::string(CopyError::Phase::preflight)));
            ledger.warn(text);
            const CopyLedger::Snapshot snap = ledger.snapshot();
            CopyResult early = baseResult();
            early.errors = snap.errors;
            early.errorList = snap.errorList;
            early.failedFiles = snap.failedFiles;
            early.warningTexts = snap.warnings;
            early.durationMs = msBetween(start, now());
            return early;
        }
        if (verdict.isNoteworthy() && verdict.messageText) ledger.warn(*verdict.messageText);
    }

    // ---- folders, move and verifier set-up ----
    const std::set<std::string> created =
        prepareFolders(dest, layout, request.organize, selection.directories, sourcePath);
    MoveState move = setUpMove(request.moveWhenSameVolume, request.crossVolumeMove, mode, moveFacts, ledger);
    std::unique_ptr<TrailingVerifier> verifier;
    if (usesTrailingVerifier(dest, request.doubleReadback))
        verifier = std::make_unique<TrailingVerifier>(destination, mode, request.algo, hashing,
                                                      runHashing.legacyEnabled, runHashing.fingerprintLedger, ledger);

    const std::optional<ChecksumKind> proofLegacyKind =
        runHashing.legacyEnabled ? std::optional<ChecksumKind>(runHashing.legacyKind) : std::nullopt;
    EarlierDigests earlier(dest, layout.base, layout.perFile, listBaseName, request.algo);
    LandedFolders landed;
    std::vector<PresentEntry> presentEntries;
    std::vector<std::string> skipped;
    std::vector<std::string> skippedDestinationRels;
    std::vector<std::string> reusedRels;
    std::set<std::string> takenKeys(placement.takenKeys.begin(), placement.takenKeys.end());

    // ---- per-file loop ----
    bool canceled = false;

    // A file written and not yet accounted for.
    struct PendingWrite {
        std::size_t index = 0;
        std::string chosen;
        std::string manifestPath;
        std::optional<std::string> replaced;
        FileHashers hashers;
        std::optional<SourceIdentity> identity;
    };
    const auto delivered = [&](PendingWrite& write) {
        const ScanFile& file = files[write.index];
        landed.note(write.chosen, dest);
        if (auto warning = warnReplaced(write.replaced)) ledger.warn(std::move(*warning));
        ++copiedFiles;
        if (write.hashers.digestFromList()) reusedRels.push_back(file.rel);
        Placed record{.order = static_cast<std::int64_t>(write.index),
                      .srcRel = file.rel,
                      .destRel = write.chosen,
                      .manifestRel = write.manifestPath,
                      .src = file.src,
                      .size = file.size,
                      .mtimeMs = file.mtimeMs,
                      .srcHash = write.hashers.sourceDigest(),
                      .legacyHash = write.hashers.legacyDigest(),
                      .viaMove = false,
                      .srcIdentity = write.identity};
        if (verifier) {
            verifyTotalBytes += file.size;
            verifier->enqueue(record);
        }
        placement.recordDelivery(std::move(record));
        if (file.size == 0) ledger.warn(EngineText("0-byte file: %@", {Bidi::isolated(file.rel)}));
    };

    // On a local or fan-out destination the commits of small files (each a flush to the medium)
    // run a few at a time on window threads while the next files are read and written here.
    LocalFS* const localDest = dynamic_cast<LocalFS*>(&dest);
    FanOutFS* const fanOutDest = dynamic_cast<FanOutFS*>(&dest);
    std::unique_ptr<WriteWindow> window;
    if (localDest || fanOutDest) window = std::make_unique<WriteWindow>(windowWidth);
    // Writes a file up to its commit and answers the commit, which abandons what it cannot publish.
    const auto writeUncommitted = [&](const std::string& rel, const ScanFile& file, const HasherPtr& hasher,
                                      const ByteCallback& onBytes) -> std::function<void()> {
        if (fanOutDest)
            return fanOutDest->writeUncommitted(rel, file.src, file.size, file.mtimeMs, hasher, shouldCancel, onBytes);
        auto session = localDest->writeUncommitted(rel, file.src, file.size, hasher, shouldCancel, onBytes);
        return [session] {
            try {
                session->commit();
            } catch (...) {
                session->abandon();
                throw;
            }
        };
    };
    std::deque<PendingWrite> pending;
    // Accounts for the oldest windowed file once its commit is done.
    const auto settleOldest = [&] {
        PendingWrite write = std::move(pending.front());
        pending.pop_front();
        const ScanFile& file = files[write.index];
        const std::exception_ptr failure = window->takeOldest();
        if (!failure) {
            delivered(write);
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            ledger.failError(file.rel, error, std::string(CopyError::Phase::copy));
        } catch (...) {
            ledger.fail(file.rel, EngineText::verbatim("unknown error"), std::string(CopyError::Phase::copy));
        }
    };
    const auto settleAll = [&] {
        while (!pending.empty()) settleOldest();
    };
    // A pulled card makes every file left fail alike: said once, for all of them.
    const SourcePresence::AtStart sourceAtStart = SourcePresence::examine(request.source);
    const auto sourceGone = [&] { return SourcePresence::isGone(sourceAtStart, SourcePresence::look(request.source)); };
    const auto failDisconnected = [&](std::size_t from) {
        settleAll();
        DisconnectedSource gone = disconnectedSource({files.begin() + static_cast<std::ptrdiff_t>(from), files.end()});
        for (CopyError& failure : gone.failures)
            ledger.fail(std::move(failure.file), std::move(failure.text), std::move(failure.phase));
        ledger.warn(std::move(gone.warning));
    };
    SmallFileReadAhead readAhead(files);
    for (std::size_t index = 0; index < files.size(); ++index) {
        const ScanFile& file = files[index];
        if (window && !runHashing.uncachedSourceReads) readAhead.advance(index);
        const auto order = static_cast<std::int64_t>(index);
        if (shouldCancel()) {
            canceled = true;
            break;
        }
        const bool renames = move.sameVolumeMove && renamesThisFile(move, request.mayConsumeSource, ledger);

        SourceProof sourceProof;
        std::optional<SourceIdentity> identity;
        const auto fileReport = [&](const std::string& rel, std::int64_t bytes) {
            report(provenReport(counters(), rel, bytes, copyMeter, remainingMeter, ledger));
        };
        SkipProofRun proofRun{.destination = &dest,
                              .algo = request.algo,
                              .legacyKind = proofLegacyKind,
                              .uncached = runHashing.uncachedSourceReads,
                              .sourceReadBytes = runHashing.sourceReadBytes,
                              .takeIdentity = move.consumeAfterProof,
                              .reportProving =
                                  [&](const std::string& rel, std::int64_t bytes) {
                                      report(copyReport(counters(), rel, bytes, copyMeter, remainingMeter, ledger));
                                  },
                              .copyMeter = &copyMeter,
                              .copiedBytes = copiedBytes};
        const LandingContext context{
            file, dest, shouldCancel,
            [&](std::string_view rel, const ScanFile& f) { return skipProof(rel, f, proofRun, sourceProof, identity); },
            [&](std::string_view rel, std::string_view digest) { return earlier.vouch(rel, digest); }};
        LandingDecision decision = placeFile(plannedRels[index], layout.base, context, placement);
        if (decision.kind == LandingDecision::Kind::failed && sourceGone()) {
            failDisconnected(index);
            break;
        }

        // Anything but a small file's write is acted upon after every earlier file is accounted for.
        const bool windowed = window && decision.kind == LandingDecision::Kind::write && !decision.failure &&
                              decision.warnings.empty() && !renames && file.size < windowFileBytes;
        if (!windowed) settleAll();
        if (decision.failure) ledger.fail(decision.failure->file, decision.failure->text, decision.failure->phase);
        for (EngineText& warning : decision.warnings) ledger.warn(std::move(warning));
        if (decision.kind == LandingDecision::Kind::canceled) {
            canceled = true;
            break;
        }
        if (decision.kind == LandingDecision::Kind::failed) continue;
        if (decision.kind == LandingDecision::Kind::present) {
            PresentRun present{.mode = mode,
                               .legacyListKept = runHashing.legacyEnabled,
                               .sameVolumeMoveActive = renames,
                               .layoutBase = layout.base,
                               .perFile = layout.perFile,
                               .destination = &dest,
                               .ledger = &ledger,
                               .presentEntries = &presentEntries,
                               .skipped = &skipped,
                               .skippedDestinationRels = &skippedDestinationRels,
                               .consumedSource = &move.consumed,
                               .takenKeys = &takenKeys,
                               .landed = &landed,
                               .provenBytes = &provenBytes,
                               .report = fileReport};
            acceptPresent(decision.rel, decision.proof, file, identity, present);
            continue;
        }

        const std::string& chosen = decision.rel;
        const std::string manifestPath = manifestRel(chosen, layout.base, layout.perFile);
        if (renames) {
            std::optional<Placed> record =
                renameIntoPlace(file, order, chosen, manifestPath, dest, move, ledger);
            if (!record) continue;
            ++copiedFiles;
            copiedBytes += file.size;
            placement.recordDelivery(std::move(*record));
            report(copyReport(counters(), file.rel, file.size, copyMeter, remainingMeter, ledger));
            if (file.size == 0) ledger.warn(EngineText("0-byte file: %@", {Bidi::isolated(file.rel)}));
        } else {
            const std::optional<std::string> listed =
                sourceHashes.empty() ? std::nullopt : listedDigest(sourceHashes, file);
            PendingWrite write{.index = index,
                               .chosen = chosen,
                               .manifestPath = manifestPath,
                               .replaced = decision.replaced,
                               .hashers = FileHashers::make(runHashing, listed),
                               .identity = std::move(identity)};
            if (move.consumeAfterProof && !write.identity) write.identity = SourceIdentity::read(file.src);
            const ByteCallback onBytes = [&](std::int64_t bytes) {
                copiedBytes += bytes;
                report(copyReport(counters(), file.rel, file.size, copyMeter, remainingMeter, ledger));
            };
            if (windowed) {
                while (window->inFlight() >= window->width()) settleOldest();
                std::function<void()> commit;
                try {
                    commit = writeUncommitted(chosen, file, write.hashers.forWrite(), onBytes);
                } catch (const CopyCancelled&) {
                    canceled = true;
                    break;
                } catch (const std::exception& error) {
                    if (sourceGone()) {
                        failDisconnected(index);
                        break;
                    }
                    settleAll();
                    ledger.failError(file.rel, error, std::string(CopyError::Phase::copy));
                    continue;
                }
                // The flush to the medium and the rename overlap the next files; the file is
                // accounted for in order.
                window->submit(std::move(commit));
                pending.push_back(std::move(write));
                continue;
            }
            try {
                dest.writeFile(chosen, file.src, file.size, file.mtimeMs, write.hashers.forWrite(), shouldCancel,
                               onBytes);
            } catch (const CopyCancelled&) {
                canceled = true;
                break;
            } catch (const std::exception& error) {
                if (sourceGone()) {
                    failDisconnected(index);
                    break;
                }
                ledger.failError(file.rel, error, std::string(CopyError::Phase::copy));
                continue;
            }
            delivered(write);
        }
    }
    settleAll();
    window.reset();

    // ---- folder flush ----
    const FlushOutcome flush = flushFolders(dest, landed, created, ledger);
    const Moment copyEnd = now();

    // ---- verification ----
    const bool nothingWritten = sameVolumeMoveAtSetUp && copiedRecords(placement.placed).empty();
    const bool canceledBeforeVerification = canceled;
    const VerifyRun verifyRun{.mode = mode,
                              .algo = request.algo,
                              .hashing = hashing,
                              .legacyEnabled = runHashing.legacyEnabled,
                              .doubleReadback = request.doubleReadback,
                              .readBytes = runHashing.sourceReadBytes,
                              .destination = &dest,
                              .fingerprints = runHashing.fingerprintLedger.get(),
                              .ledger = &ledger};
    bool verified = false;
    if (verifier) {
        ProgressCounters drainCounters = counters();
        const bool drainCanceled = verifier->drain(canceled, drainCounters, shouldCancel, report);
        verified = !canceled && !nothingWritten;
        if (drainCanceled) canceled = true;
    } else if (!canceled && !nothingWritten) {
        verified = true;
        if (verifyInline(placement.placed, sameVolumeMoveAtSetUp, verifyRun, counters(), shouldCancel, report))
            canceled = true;
    }
    if (verified && !canceled && shouldCancel()) canceled = true;

    std::vector<ChecksumEntry> checksumEntries;
    std::vector<ChecksumEntry> legacyEntries;
    std::vector<CopyLedger::ContentProven> proven;
    // After a move by rename alone nothing was read, so there is nothing to list or prove.
    if (!canceledBeforeVerification && !nothingWritten) {
        checksumEntries = ledger.orderedChecksums();
        legacyEntries = ledger.orderedLegacy();
        proven = ledger.orderedContentProven();
        if (!canceled) {
            if (hashing) checksumEntries = withPresentChecksums(std::move(checksumEntries), presentEntries);
            if (mode == CopyMode::pro) {
                std::vector<std::string> placedManifestRels;
                for (const Placed& p : placement.placed) placedManifestRels.push_back(p.manifestRel);
                const ProvenPresent more = provenPresentFiles(
                    presentEntries, placedManifestRels,
                    {mode, move.consumeAfterProof, request.doubleReadback, request.algo,
                     runHashing.sourceReadBytes, shouldCancel, &ledger});
                proven.insert(proven.end(), more.proven.begin(), more.proven.end());
                if (more.canceled) canceled = true;
            }
            if (runHashing.legacyEnabled) legacyEntries = withPresentLegacy(std::move(legacyEntries), presentEntries);
        }
    }
    const Moment verifyEnd = now();

    // ---- earlier copies that no longer match the card ----
    // An earlier run's lists vouch for the clip at its placed path, which now holds other content:
    // the wrangler is told where the verified copy went, and no list carries the old entry on.
    std::vector<std::string> droppedManifestRels;
    if (hashing && !canceled) {
        const CopyLedger::Snapshot sofar = ledger.snapshot();
        const std::set<std::string> failed(sofar.failedFiles.begin(), sofar.failedFiles.end());
        const auto digestOf = [&](const DisplacedFile& d) -> std::optional<std::string> {
            for (const Placed& p : placement.placed)
                if (p.srcRel == d.srcRel && p.destRel == d.landed) return p.srcHash;
            for (const PresentEntry& p : presentEntries)
                if (p.srcRel == d.srcRel) return p.hash;
            return std::nullopt;
        };
        for (const DisplacedFile& d : placement.displaced) {
            if (failed.contains(d.srcRel)) continue;
            const std::optional<std::string> digest = digestOf(d);
            if (!digest || !earlier.vouch(d.occupied, *digest)) continue;
            ledger.warn(earlierCopyMismatchText(d.occupied, d.landed));
            droppedManifestRels.push_back(manifestRel(d.occupied, layout.base, layout.perFile));
        }
    }

    // ---- manifests and removal after proof ----
    ManifestOutcome manifests;
    manifests.manifestRequested = manifestRequested(mode, request.algo, request.writeHashFile,
                                                    request.writeClassicMHL, request.writeASCMHL);
    if (canceled) {
        if (move.consumeAfterProof)
            removeOriginalsAfterProof(move, {.canceled = true, .proven = {}}, ledger);
    } else {
        ManifestPhaseInputs inputs;
        inputs.mode = mode;
        inputs.algo = request.algo;
        inputs.writeHashFile = request.writeHashFile;
        inputs.writeClassicMHL = request.writeClassicMHL;
        inputs.writeASCMHL = request.writeASCMHL;
        inputs.canceled = false;
        inputs.manifestBase = listBaseName;
        inputs.base = layout.base;
        inputs.startDate = start;
        inputs.legacyKind = runHashing.legacyKind;
        inputs.legacyEnabled = runHashing.legacyEnabled;
        inputs.checksumEntries = checksumEntries;
        inputs.droppedManifestRels = droppedManifestRels;
        inputs.legacyEntries = legacyEntries;
        inputs.transferred = placement.transferred;
        inputs.skippedDestinationRels = skippedDestinationRels;
        for (const PresentEntry& p : presentEntries) inputs.presentEntries.push_back({p.manifestRel, p.hash});
        for (const Placed& p : placement.placed) inputs.placedManifestRels.push_back(p.manifestRel);
        RunManifests phase(dest, ledger, std::move(inputs));
        manifests = phase.run();
        if (move.consumeAfterProof)
            removeOriginalsAfterProof(move,
                                      {.canceled = false,
                                       .proven = proven,
                                       .shouldCancel = shouldCancel,
                                       .mayConsumeSource = request.mayConsumeSource},
                                      ledger);
    }

    // ---- result ----
    const Moment finish = now();
    const Fingerprint::Ledger::Snapshot fingerprints =
        runHashing.fingerprintLedger ? runHashing.fingerprintLedger->snapshot() : Fingerprint::Ledger::Snapshot{};
    for (const EngineText& line : fingerprints.warningLines()) ledger.warn(line);
    if (xattrWarnings)
        for (const EngineText& line : xattrWarnings->warningLines()) ledger.warn(line);
    for (const EngineText& line : dest.warningLines()) ledger.warn(line);

    const CopyLedger::Snapshot snap = ledger.snapshot();
    const Settlement settled =
        settle(placement, {.failedFiles = {snap.failedFiles.begin(), snap.failedFiles.end()},
                           .flushFailed = flush.flushFailed,
                           .flushFailedTrees = flush.flushFailedTrees,
                           .canceled = canceled,
                           .verifiedOrders = ledger.verifiedOrderSet()});

    CopyResult result = baseResult();
    result.success = snap.errors == 0 && !canceled;
    result.canceled = canceled;
    result.copiedFiles = copiedFiles;
    result.copiedBytes = copiedBytes;
    result.errors = snap.errors;
    result.errorList = snap.errorList;
    result.failedFiles = snap.failedFiles;
    result.skipped = skipped;
    result.skippedDestinationRels = skippedDestinationRels;
    result.renamed = placement.renamed;
    result.transferred = settled.transferred;
    result.warningTexts = snap.warnings;
    result.reused = static_cast<std::int64_t>(reusedRels.size());
    result.reusedRels = reusedRels;
    for (const UnstableSource& u : snap.unstable) result.unstable.push_back(u.rel);
    result.unstableDetail = snap.unstable;
    if (hashing && !(sameVolumeMoveAtSetUp && copiedRecords(placement.placed).empty()))
        result.algorithm = request.algo;
    result.checksumEntries = checksumEntries;
    result.deliveredNames = settled.deliveredNames;
    manifests.applyTo(result, runHashing.legacyKind);
    fillMoveResult(move, result);
    result.fingerprintsWritten = fingerprints.written;
    result.fingerprintFailures = fingerprints.failed;
    result.fingerprintsSkipped = fingerprints.skipped;
    result.fingerprintVolumeNoteText = fingerprints.volumeRefusal ? fingerprints.volumeRefusal : fingerprints.notApplicable;
    if (fingerprints.written >= 1) result.fingerprintKind = fingerprints.kind;
    result.legacyChecksumEntries = legacyEntries;
    result.copyMs = msBetween(start, copyEnd);
    result.verifyMs = msBetween(copyEnd, verifyEnd);
    result.durationMs = msBetween(start, finish);
    return result;
}

}  // namespace marlox::CopyEngine
