#include "copy/RunHashers.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "io/FileHashing.h"

namespace marlox::CopyEngine {

RunHashing RunHashing::make(const RunHashingArgs& args) {
    RunHashing run;
    run.algo = args.algo;
    run.hashing = args.mode.hashes();
    run.legacyKind = args.legacyChecksum.value_or(ChecksumKind(args.legacyAlgo));
    // C4 has no copy algorithm, so it never coincides with the run's own digest.
    const std::optional<HashAlgorithm> legacyAlgorithm = run.legacyKind.hashAlgorithm();
    run.legacyEnabled = run.hashing && !args.movesByRename && args.alsoLegacyChecksum &&
                        (!legacyAlgorithm || *legacyAlgorithm != args.algo);
    if (args.writeFingerprints && args.mode == CopyMode::pro)
        run.fingerprintLedger = std::make_shared<Fingerprint::Ledger>();
    run.sourceReadBytes = ChunkSizing::readBytes(args.sourceMount, std::nullopt);
    run.uncachedSourceReads = run.hashing && args.doubleReadback;
    return run;
}

FileHashers FileHashers::make(const RunHashing& run, std::optional<std::string> listDigest) {
    FileHashers hashers;
    if (!run.hashing) return hashers;
    hashers.listDigest_ = std::move(listDigest);
    if (run.legacyEnabled) hashers.companion_ = Hashing::makeHasher(run.legacyKind);
    if (!hashers.listDigest_)
        hashers.stream_ = std::make_shared<SourceStreamHasher>(run.algo, Hashing::makeHasher(run.algo),
                                                               hashers.companion_);
    return hashers;
}

HasherPtr FileHashers::forWrite() const {
    if (stream_) return stream_;
    return companion_;
}

std::optional<std::string> FileHashers::sourceDigest() const {
    if (listDigest_) return listDigest_;
    if (stream_) return stream_->primaryDigest();
    return std::nullopt;
}

std::optional<std::string> FileHashers::legacyDigest() const {
    if (!companion_) return std::nullopt;
    return companion_->finalizeHex();
}

SourceReadingDestination destinationForSourceReads(std::shared_ptr<DestinationFS> destination, bool uncachedAsked) {
    if (!uncachedAsked || !destination) return {std::move(destination), false};
    if (auto variant = destination->withUncachedSourceReads()) return {std::move(variant), true};
    return {std::move(destination), false};
}

void ProofRead::half(int which, ProofBox& into) const {
    if (which != 0) {
        if (!destination) return;
        try {
            // Read from the medium by the destination itself (past the page cache where it can).
            into.destination = destination->readBackHash(destRel, algo);
        } catch (...) {
            // No digest is no proof; the caller goes on without one.
        }
        return;
    }
    try {
        const HasherPtr companionHasher = legacyKind ? Hashing::makeHasher(*legacyKind) : nullptr;
        SourceStreamHasher hasher(algo, Hashing::makeHasher(algo), companionHasher);
        // Small files are hashed from one buffer sized to them, larger ones through the
        // read-ahead thread; `uncached` drops the file's cached pages and reads past the cache.
        const Hashing::DigestResult result =
            Hashing::digestFile(src, hasher, uncached, std::max<std::int64_t>(readBytes, 1));
        if (!result.ok()) return;
        into.source = result.digest;
        if (companionHasher) into.companion = companionHasher->finalizeHex();
    } catch (...) {
        // Allocation failure: the half simply has no digest.
    }
}

ProofBox ProofRead::both() const {
    ProofBox box;
    std::thread destinationHalf;
    try {
        destinationHalf = std::thread([this, &box] {
            ::pthread_setname_np(::pthread_self(), "Copy.proofRead");
            half(1, box);
        });
    } catch (const std::system_error&) {
        // No second thread to be had: the halves run one after the other.
        half(1, box);
    }
    // Each half writes only its own slots, so sharing the box needs no lock.
    half(0, box);
    if (destinationHalf.joinable()) destinationHalf.join();
    return box;
}

ProofBox ProofRead::prove(SourceProof& proof) const {
    if (!proof.computed) {
        ProofBox box = both();
        proof = {true, box.source, box.companion};
        return box;
    }
    if (!proof.source) return {};
    ProofBox box{proof.source, proof.companion, std::nullopt};
    half(1, box);
    return box;
}

}  // namespace marlox::CopyEngine
