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

void recordPassed(const Placed& placed, const VerifyRun& run, VerifyWay way, const Passed& passed) {
    CopyLedger& ledger = *run.ledger;
    if (way == VerifyWay::inlineAfterLoop && run.hashing && run.doubleReadback && placed.srcHash) {
        // A card that does not give the same bytes twice proves nothing about the copy: the file
        // fails, so no list, fingerprint or proof vouches for it and a re-run copies it again.
        if (auto unstable = secondSourceReadDiffers(placed.src, std::string(placed.srcRel()), *placed.srcHash,
                                                    run.algo, run.readBytes, placed.size, &ledger)) {
            ledger.fail(std::string(placed.srcRel()), std::move(*unstable), std::string(CopyError::Phase::stability));
            return;
        }
    }

    if (run.hashing && placed.srcHash)
        ledger.addChecksum(placed.order,
                           {std::string(placed.manifestRel()), *placed.srcHash, passed.stat.size, placed.mtimeMs});
    if (run.legacyEnabled && placed.legacyHash)
        ledger.addLegacy(placed.order,
                         {std::string(placed.manifestRel()), *placed.legacyHash, placed.size, placed.mtimeMs});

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

    if (run.mode == CopyMode::pro)
        ledger.addContentProven(placed.order, std::string(placed.srcRel()), placed.src,
                                placed.srcIdentity ? std::optional(*placed.srcIdentity) : std::nullopt);
    ledger.markVerified(placed.order);
}

}  // namespace

void checkPlaced(const Placed& placed, const VerifyRun& run, VerifyWay way) {
    std::optional<Passed> passed;
    try {
        passed = checkDestination(placed, run);
    } catch (const std::exception& error) {
        run.ledger->failError(std::string(placed.srcRel()), error, "verify");
    } catch (...) {
        run.ledger->fail(std::string(placed.srcRel()), EngineText::verbatim("unknown error"), "verify");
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

std::optional<EngineText> secondSourceReadDiffers(const std::filesystem::path& src, const std::string& srcRel,
                                                  const std::string& firstDigest, HashAlgorithm algo,
                                                  std::int64_t readBytes, std::int64_t size, CopyLedger* ledger) {
    const Hashing::DigestResult again = Hashing::hashFile(src, algo, true, doubleReadbackBytes(readBytes, size));
    const std::string rel = Bidi::isolated(srcRel);
    if (again.failure) {
        const std::string error = again.failure->description();
        EngineText sentence(
            "Source could NOT be re-read for the double read-back, so this file's stability is UNPROVEN. The copy "
            "was verified against the first read, but the card would not give the bytes back a second time: %@ (%@)",
            {rel, error});
        if (ledger) {
            ledger->markUnstable(srcRel, "the card would not give the bytes back a second time (" + error + ")");
            ledger->warn(sentence);
        }
        return sentence;
    }
    if (again.digest == firstDigest) return std::nullopt;
    EngineText sentence("Source unstable (re-read differs): %@", {rel});
    if (ledger) {
        ledger->markUnstable(srcRel, "the card returned DIFFERENT bytes on a second read");
        ledger->warn(sentence);
    }
    return sentence;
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
        if (onProgress) onProgress(verifyReport(counters, std::string(p->srcRel()), p->size, meter, *run.ledger));
    }
    return false;
}

}  // namespace marlox::CopyEngine
