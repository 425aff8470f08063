#pragma once
// Where one file of a copy run lands when its path may be occupied: at its placed path, under
// the next free numbered sibling, nowhere because an identical earlier copy is proven present,
// or nowhere because the destination would not say what is there. What occupies a path is
// never replaced, except an earlier copy of this very file that the run's earlier hash lists
// vouch for (same size and modification second on a destination with reliable times).
//
// Runs on the copy run's own thread; the decisions read and claim names in the run's
// PlacementState and hand back every warning and failure for the run's ledger, in order.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/Placement.h"
#include "copy/ReuseProof.h"
#include "destinations/DestinationFS.h"
#include "model/CopyError.h"
#include "text/EngineText.h"

namespace marlox::CopyEngine {

// Proves `file` against the destination file at `rel`. Supplied by the run: it keeps the file's
// source digests so the source is read once however many paths are proven. Never throws.
using SkipProofAt = std::function<SkipProof(std::string_view rel, const ScanFile& file)>;
// Whether the hash lists earlier runs left in the transfer folder record `digest` for the file
// at destination path `rel`.
using EarlierDigestsVouch = std::function<bool(std::string_view rel, std::string_view digest)>;

// What one file's landing needs from the run.
struct LandingContext {
    const ScanFile& file;
    DestinationFS& dest;
    CancelCheck shouldCancel;
    SkipProofAt skipProof;
    EarlierDigestsVouch earlierDigestsVouch;
};

// The file failed because the destination could not say what is at a path; both go to the
// ledger, failure first.
struct UnknownOccupant {
    CopyError failure;
    EngineText warning;
};
UnknownOccupant failUnknownOccupant(const EngineText& errorText, const ScanFile& file);

// The outcome of a numbered-name search.
struct Landing {
    enum class Kind { present, free, failed, canceled };
    Kind kind = Kind::canceled;
    std::string rel;                         // present, free: the candidate path
    SkipProof proof;                         // present
    std::optional<UnknownOccupant> failure;  // failed

    static Landing present(std::string rel, SkipProof proof) { return {Kind::present, std::move(rel), std::move(proof), {}}; }
    static Landing free(std::string rel) { return {Kind::free, std::move(rel), {}, {}}; }
    static Landing failed(UnknownOccupant why) { return {Kind::failed, {}, {}, std::move(why)}; }
    static Landing canceled() { return {}; }
};

// Proofs one search makes at most; further same-size candidates are passed over unread.
inline constexpr int maxProofsPerSearch = 16;

// Counts "<stem> n.<ext>" up from 2, built from `placed` itself, passing over names the run has
// taken and occupants that are not a proven copy. No limit but cancellation.
Landing searchNumberedName(std::string_view placed, const LandingContext& ctx, const PlacementState& state);

// Where one file lands, and what the run reports about it. A file sent to a numbered name
// because its placed path holds other content is noted in `state.displaced`.
struct LandingDecision {
    enum class Kind {
        write,     // write (or move) the file at `rel`
        present,   // an identical copy is at `rel`; the run accepts it as present with `proof`
        failed,    // nothing is written; `failure` names why
        canceled,  // the run stops as canceled; the file is neither written nor failed
    };
    Kind kind = Kind::canceled;
    std::string rel;
    SkipProof proof;
    // The occupant of `rel` that the write replaces; its warning follows a successful write.
    std::optional<std::string> replaced;
    std::optional<CopyError> failure;
    std::vector<EngineText> warnings;  // to add to the ledger in this order, after `failure`
};

// The decision for a file at its placed path `placed`. Claims the chosen or proven path in
// `state` and lists each numbered name in `state.renamed`.
LandingDecision decideLanding(std::string_view placed, const LandingContext& ctx, PlacementState& state);

// The whole placement of one file of the scan list: a source gone or changed since the scan fails,
// a path inside the reserved ASC MHL folder is redirected, then the landing decision.
LandingDecision placeFile(std::string_view plannedRel, std::string_view base, const LandingContext& ctx,
                          PlacementState& state);

// What a wrangler relinking by clip name must hear: the file at `occupied`, which the hash lists
// of earlier runs record as this very clip, no longer matches it, and `verifiedCopy` does.
EngineText earlierCopyMismatchText(std::string_view occupied, std::string_view verifiedCopy);

// The warning a successful write over an occupant owes; none when nothing was replaced.
std::optional<EngineText> warnReplaced(const std::optional<std::string>& replaced);

}  // namespace marlox::CopyEngine
