#include "copy/Verification.h"

#include "copy/RunHashers.h"
#include "io/FileHashing.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox::CopyEngine {

namespace {

// What the destination check found for a file that passed: its size there, and in Pro the
// digest read back from the medium.
struct Passed {
    DestStat stat;
    std::optional<std::string> destDigest;
};

// The destination check; throws SimpleError (or the destination's own error) for a failure.
Passed checkDestination(const Placed& placed, const VerifyRun& run) {
    const std::optional<DestStat> st = run.destination->statChecked(placed.destRel);
    if (!st) throw SimpleError(EngineText("destination file is missing", {}));
    if (st->size != placed.size)
        throw SimpleError(EngineText("size mismatch: expected %lld bytes, destination has %lld",
                                     {placed.size, st->size}));
    if (run.mode != CopyMode::pro) return {*st, std::nullopt};

    std::string dest = run.destination->readBackHash(placed.destRel, run.algo);
    if (dest != placed.srcHash.value_or(std::string())) {
        const std::string source = placed.srcHash ? Bidi::isolated(*placed.srcHash) : std::string("<none>");
        throw SimpleError(EngineText("checksum mismatch: source %@ vs destination %@", {source, Bidi::isolated(dest)}));
    }
    return {*st, std::move(dest)};
}

// The second read of the source, from the card and not from memory. True when it gave the
// same digest; otherwise the file is recorded as unstable with a warning.
bool sourceReadsTheSameTwice(const Placed& placed, const VerifyRun& run) {
    const Hashing::DigestResult again =
        Hashing::hashFile(placed.src, run.algo, true, doubleReadbackBytes(run.readBytes, placed.size));
    const std::string rel = Bidi::isolated(placed.srcRel);
    if (again.failure) {
        const std::string error = again.failure->description();
        run.ledger->markUnstable(placed.srcRel, "the card would not give the bytes back a second time (" + error + ")");
        run.ledger->warn(EngineText(
            "Source could NOT be re-read for the double read-back, so this file's stability is UNPROVEN. The copy "
            "was verified against the first read, but the card would not give the bytes back a second time: %@ (%@)",
            {rel, error}));
        return false;
    }
    if (again.digest != *placed.srcHash) {
        run.ledger->markUnstable(placed.srcRel, "the card returned DIFFERENT bytes on a second read");
        run.ledger->warn(EngineText("Source unstable (re-read differs): %@", {rel}));
        return false;
    }
    return true;
}

void recordPassed(const Placed& placed, const VerifyRun& run, VerifyWay way, const Passed& passed) {
    CopyLedger& ledger = *run.ledger;
    bool stable = true;
    if (way == VerifyWay::inlineAfterLoop && run.hashing && run.doubleReadback && placed.srcHash)
        stable = sourceReadsTheSameTwice(placed, run);

    if (run.hashing && placed.srcHash)
        ledger.addChecksum(placed.order, {std::string(placed.manifestRel()), *placed.srcHash, passed.stat.size, placed.mtimeMs});
    if (run.legacyEnabled && placed.legacyHash)
        ledger.addLegacy(placed.order, {std::string(placed.manifestRel()), *placed.legacyHash, placed.size, placed.mtimeMs});

    if (run.fingerprints && passed.destDigest) {
        const ChecksumKind kind(run.algo);
        if (run.fingerprints->shouldAttempt()) {
            const Fingerprint::WriteOutcome outcome =
                run.destination->writeFingerprint(placed.destRel, kind, *passed.destDigest, run.mode);
            run.fingerprints->record(placed.destRel, kind, outcome);
        } else {
            run.fingerprints->recordSkipped();
        }
    }

    if (run.mode == CopyMode::pro) {
        if (stable)
            ledger.addContentProven(placed.order, placed.srcRel, placed.src, placed.srcIdentity);
        else
            ledger.markStabilityUnproven(placed.srcRel);
    }
    ledger.markVerified(placed.order);
}

}  // namespace

void checkPlaced(const Placed& placed, const VerifyRun& run, VerifyWay way) {
    std::optional<Passed> passed;
    try {
        passed = checkDestination(placed, run);
    } catch (const std::exception& error) {
        run.ledger->failError(placed.srcRel, error, "verify");
    } catch (...) {
        run.ledger->fail(placed.srcRel, EngineText::verbatim("unknown error"), "verify");
    }
    if (passed) recordPassed(placed, run, way, *passed);
    run.ledger->addVerifiedBytes(placed.size);
}

void verifyPlaced(const Placed& placed, CopyMode mode, HashAlgorithm algo, bool hashing, bool legacyEnabled,
                  bool doubleReadback, DestinationFS& destination, std::int64_t readBytes,
                  Fingerprint::Ledger* fingerprints, CopyLedger& ledger) {
    const VerifyRun run{mode, algo, hashing, legacyEnabled, doubleReadback, readBytes, &destination, fingerprints, &ledger};
    checkPlaced(placed, run, VerifyWay::inlineAfterLoop);
}

bool usesTrailingVerifier(const DestinationFS& destination, bool doubleReadback) {
    return destination.supportsConcurrentVerify() && !doubleReadback;
}

std::int64_t doubleReadbackBytes(std::int64_t readBytes, std::int64_t size) {
    return ChunkSizing::clamped(readBytes, size);
}

EngineText uncachedFirstReadUnavailableWarning() {
    return EngineText(
        "The double source read-back could not keep the copy's first read of the card out of memory on this "
        "destination, so its second read may have been answered from memory rather than from the card. Its "
        "stability findings are weaker than they read.",
        {});
}

std::shared_ptr<DestinationFS> destinationForCopy(std::shared_ptr<DestinationFS> destination, bool hashing,
                                                  bool doubleReadback, CopyLedger& ledger) {
    const bool asked = hashing && doubleReadback;
    SourceReadingDestination chosen = destinationForSourceReads(std::move(destination), asked);
    if (asked && !chosen.uncached) ledger.warn(uncachedFirstReadUnavailableWarning());
    return std::move(chosen.destination);
}

bool verifyInline(const std::vector<Placed>& placed, bool sameVolumeMoveAtSetUp, const VerifyRun& run,
                  ProgressCounters counters, const ShouldCancel& shouldCancel, const ProgressSink& onProgress) {
    std::vector<const Placed*> written;
    std::int64_t total = 0;
    for (const Placed& p : placed) {
        if (p.viaMove) continue;
        written.push_back(&p);
        total += p.size;
    }
    if (sameVolumeMoveAtSetUp && written.empty()) return false;

    counters.verifyTotalBytes = total;
    RateMeter meter;
    meter.restart(run.ledger->verifiedByteCount());
    for (const Placed* p : written) {
        if (shouldCancel && shouldCancel()) return true;
        checkPlaced(*p, run, VerifyWay::inlineAfterLoop);
        if (onProgress) onProgress(verifyReport(counters, p->srcRel, p->size, meter, *run.ledger));
    }
    return false;
}

}  // namespace marlox::CopyEngine
