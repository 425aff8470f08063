#pragma once
// The digests one copy run takes while it reads its sources: the run-wide hashing settings,
// the hashers of each copied file (the run's algorithm, and a legacy checksum kind beside it),
// and the paired proof read that hashes a source file and the copy already at the destination
// at the same time.
// Settings are plain values fixed at the run's set-up; any thread may read them. The hashers of
// one file are fed by one writer at a time and read only after the write returned.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "destinations/DestinationFS.h"
#include "hashing/Hashing.h"
#include "hashing/SourceStreamHasher.h"
#include "io/Fingerprint.h"
#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "volumes/ChunkSizing.h"

namespace marlox::CopyEngine {

// The run's arguments that decide how it hashes.
struct RunHashingArgs {
    CopyMode mode = CopyMode::source;
    HashAlgorithm algo = HashAlgorithm::xxh128;
    bool doubleReadback = false;
    bool alsoLegacyChecksum = false;
    HashAlgorithm legacyAlgo = HashAlgorithm::md5;  // the legacy digest when no kind is given
    std::optional<ChecksumKind> legacyChecksum = std::nullopt;  // may be c4, which no copy hashes with
    bool writeFingerprints = false;
    bool movesByRename = false;           // the run moves its files on one volume and reads none
    ChunkSizing::Mount sourceMount = {};  // the volume of the source root
};

// How the run hashes, fixed at set-up.
struct RunHashing {
    HashAlgorithm algo = HashAlgorithm::xxh128;
    bool hashing = false;  // Source and Pro
    ChecksumKind legacyKind = ChecksumKind::md5;
    // A second list in the legacy kind is kept: it differs from the run's own digest.
    bool legacyEnabled = false;
    // Pro with fingerprints asked for; otherwise none and no fingerprints are written.
    std::shared_ptr<Fingerprint::Ledger> fingerprintLedger;
    // Bytes per source read: 8 MiB on a resolved local volume, 16 MiB otherwise.
    std::int64_t sourceReadBytes = ChunkSizing::ceilingBytes;
    // Hashing with the double read-back: the copy's own source reads must stay out of memory
    // so that the second read comes from the card.
    bool uncachedSourceReads = false;

    static RunHashing make(const RunHashingArgs& args);

    // The read size of a paired proof read of a file of `fileSize` bytes: the source read size
    // cut to the file, never below 1 MiB.
    std::int64_t proofReadBytes(std::int64_t fileSize) const {
        return ChunkSizing::clamped(sourceReadBytes, fileSize);
    }
};

// The hashers of one file the run writes (not one it renames into place).
class FileHashers {
public:
    // `listDigest`: the digest the source's own hash list gives for this file (same size and
    // second), which spares the primary hasher.
    static FileHashers make(const RunHashing& run, std::optional<std::string> listDigest = std::nullopt);

    // What the destination's writeFile is handed: the stream of primary and companion, else the
    // companion alone, else nothing (Fast, or a listed digest with no legacy list).
    HasherPtr forWrite() const;
    // After a successful write: the listed digest, else the primary's; none in Fast mode.
    std::optional<std::string> sourceDigest() const;
    // After a successful write: the companion's digest when there is a legacy list.
    std::optional<std::string> legacyDigest() const;
    bool digestFromList() const { return listDigest_.has_value(); }

private:
    std::optional<std::string> listDigest_;
    std::shared_ptr<SourceStreamHasher> stream_;
    HasherPtr companion_;
};

// Keeps the copy's source reads past the page cache when asked: the destination's
// uncached-source-reads variant, or the destination itself (then `uncached` is false and the
// run warns that its second reads may come from memory).
struct SourceReadingDestination {
    std::shared_ptr<DestinationFS> destination;
    bool uncached = false;
};
SourceReadingDestination destinationForSourceReads(std::shared_ptr<DestinationFS> destination, bool uncachedAsked);

// The digests a paired proof read produced; an empty slot is a half that could not finish.
struct ProofBox {
    std::optional<std::string> source;       // the source file in the run's algorithm
    std::optional<std::string> companion;    // the source file in the legacy kind
    std::optional<std::string> destination;  // the copy at the destination in the run's algorithm
};

// One file's source digests for proofs: read at most once per file, however many destination
// files it is compared with; an unreadable source stays unreadable for that file. Reset (a
// fresh value) when the run takes up the next file.
struct SourceProof {
    bool computed = false;
    std::optional<std::string> source;
    std::optional<std::string> companion;
};

struct ProofRead {
    HashAlgorithm algo = HashAlgorithm::xxh128;
    std::optional<ChecksumKind> legacyKind = std::nullopt;  // when the run keeps a legacy list
    std::string src = {};                                   // absolute source path
    bool uncached = false;                  // the run's uncached-source-reads setting
    std::int64_t readBytes = 0;             // RunHashing::proofReadBytes of the file
    DestinationFS* destination = nullptr;   // not owned; outlives the read
    std::string destRel = {};

    // One half: 0 hashes the source, any other value reads the destination back. Fills only
    // that half's slots; open and read failures leave them empty. Never throws.
    void half(int which, ProofBox& into) const;
    // Both halves at once, the destination's on a second thread; answers when both are done.
    ProofBox both() const;
    // The proof against `destRel` with the file's source digests: both halves the first time,
    // afterwards only the destination, and nothing at all when the source could not be read.
    ProofBox prove(SourceProof& proof) const;
};

}  // namespace marlox::CopyEngine
