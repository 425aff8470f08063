#pragma once
// The check every written file passes at the destination before it counts as delivered: present
// with its size (Fast, Source), read back from the medium with an equal digest (Pro), and, with
// the double read-back, the source read a second time past the page cache to prove the card
// gives the same bytes twice. Findings go to the run's ledger; nothing here throws.
// Functions run on the calling thread; the ledgers guard themselves.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/CopyLedger.h"
#include "copy/RateMeter.h"
#include "destinations/DestinationFS.h"
#include "io/Fingerprint.h"
#include "model/CopyMode.h"
#include "model/CopyProgress.h"
#include "model/HashAlgorithm.h"
#include "text/EngineText.h"

namespace marlox::CopyEngine {

// A failed check, its text travelling with it.
class SimpleError : public std::exception, public EngineTextError {
public:
    explicit SimpleError(EngineText text) : text_(std::move(text)) {}
    EngineText engineText() const override { return text_; }
    const char* what() const noexcept override { return text_.app().c_str(); }

private:
    EngineText text_;
};

// What one verification of a run needs; the pointers are not owned and outlive the checks.
struct VerifyRun {
    CopyMode mode = CopyMode::verified;
    HashAlgorithm algo = HashAlgorithm::xxh128;
    bool hashing = false;  // Source and Pro
    bool legacyEnabled = false;
    bool doubleReadback = false;  // the run's setting as given, whatever the mode
    std::int64_t readBytes = 16 << 20;  // the run's source read size
    DestinationFS* destination = nullptr;
    Fingerprint::Ledger* fingerprints = nullptr;  // Pro with fingerprints only
    CopyLedger* ledger = nullptr;
};

// Inline checks read the source a second time (double read-back) and split Pro's passed files
// into proven and stability-unproven; the trailing verifier does neither.
enum class VerifyWay { inlineAfterLoop, trailing };

// The shared per-file rule: the destination check, then what a passed file records, then the
// file's bytes added to the verified bytes (failed files count as handled too).
void checkPlaced(const Placed& placed, const VerifyRun& run, VerifyWay way);

// Checks one written file inline and records the outcome. Never throws.
void verifyPlaced(const Placed& placed, CopyMode mode, HashAlgorithm algo, bool hashing, bool legacyEnabled,
                  bool doubleReadback, DestinationFS& destination, std::int64_t readBytes,
                  Fingerprint::Ledger* fingerprints, CopyLedger& ledger);

// Whether the run checks files on a trailing verifier while it copies: only where the
// destination can be read during a write, and never with the double read-back asked for.
bool usesTrailingVerifier(const DestinationFS& destination, bool doubleReadback);

// The double read-back's second read of a source file, past the page cache, compared with the
// digest of its first read. When the card gives other bytes, or none, the file is marked unstable
// and warned of in the ledger (when there is one), and the sentence that fails it comes back; none when it read the
// same twice.
std::optional<EngineText> secondSourceReadDiffers(const std::filesystem::path& src, const std::string& srcRel,
                                                  const std::string& firstDigest, HashAlgorithm algo,
                                                  std::int64_t readBytes, std::int64_t size, CopyLedger* ledger);

// The bytes the second read of a `size`-byte source takes at a time: the run's read size cut
// to the file, never below 1 MiB; an empty file uses the full read size.
std::int64_t doubleReadbackBytes(std::int64_t readBytes, std::int64_t size);

// The warning a run adds once when its destination cannot keep the copy's first read of the
// card out of memory while the double read-back is on.
EngineText uncachedFirstReadUnavailableWarning();

// The destination the run copies through: with hashing and the double read-back, its variant that
// reads sources past the page cache, so the second read must come from the card; where there is
// none, the destination as given and the warning above, once.
std::shared_ptr<DestinationFS> destinationForCopy(std::shared_ptr<DestinationFS> destination, bool hashing,
                                                  bool doubleReadback, CopyLedger& ledger);

using ShouldCancel = std::function<bool()>;
using ProgressSink = std::function<void(const CopyProgress&)>;

// Inline verification after the copy loop (the caller does not start it after a canceled loop):
// every record not renamed into place, in order, with a progress report after each. Skipped
// when a same-volume move was set up and nothing was written. `counters` are the run's, their
// verify total replaced by the bytes to check. Answers true when `shouldCancel` stopped it; the
// files left are neither failed nor verified.
bool verifyInline(const std::vector<Placed>& placed, bool sameVolumeMoveAtSetUp, const VerifyRun& run,
                  ProgressCounters counters, const ShouldCancel& shouldCancel, const ProgressSink& onProgress);

}  // namespace marlox::CopyEngine
