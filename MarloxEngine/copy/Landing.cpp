#include "copy/Landing.h"

#include <utility>

#include "naming/CopyEngine.h"
#include "text/Bidi.h"

namespace marlox::CopyEngine {
namespace {

// What is at `rel`, or the failure when the destination cannot say.
struct Occupant {
    std::optional<DestStat> stat;
    std::optional<EngineText> error;
};

Occupant lookUp(DestinationFS& dest, std::string_view rel) {
    try {
        return {dest.statChecked(rel), std::nullopt};
    } catch (const std::exception& e) {
        return {std::nullopt, EngineText::fromError(e)};
    } catch (...) {
        return {std::nullopt, EngineText::verbatim("unknown error")};
    }
}

bool canceled(const LandingContext& ctx) { return ctx.shouldCancel && ctx.shouldCancel(); }

// Without a proof function nothing can be proven present.
SkipProof prove(const LandingContext& ctx, std::string_view rel) {
    return ctx.skipProof ? ctx.skipProof(rel, ctx.file) : SkipProof{};
}

// Whole seconds, truncated toward zero as the stored times are.
std::int64_t second(std::int64_t ms) { return ms / 1000; }

LandingDecision failedWith(UnknownOccupant why) {
    LandingDecision d;
    d.kind = LandingDecision::Kind::failed;
    d.failure = std::move(why.failure);
    d.warnings.push_back(std::move(why.warning));
    return d;
}

LandingDecision writeAt(std::string rel, PlacementState& state) {
    state.claim(rel);
    LandingDecision d;
    d.kind = LandingDecision::Kind::write;
    d.rel = std::move(rel);
    return d;
}

LandingDecision presentAt(std::string rel, SkipProof proof, PlacementState& state) {
    state.claim(rel);
    LandingDecision d;
    d.kind = LandingDecision::Kind::present;
    d.rel = std::move(rel);
    d.proof = std::move(proof);
    return d;
}

// Runs the search and settles its outcome; `onFree` words the warning for a numbered name.
// `otherContent`: the placed path holds a file whose content is not the source's.
template <typename OnFree>
LandingDecision landNumbered(std::string_view placed, const LandingContext& ctx, PlacementState& state, OnFree onFree,
                             bool otherContent = false) {
    Landing found = searchNumberedName(placed, ctx, state);
    if (otherContent && (found.kind == Landing::Kind::free || found.kind == Landing::Kind::present))
        state.displaced.push_back({ctx.file.rel, std::string(placed), found.rel});
    switch (found.kind) {
    case Landing::Kind::free: {
        state.renamed.push_back(found.rel);
        std::optional<EngineText> warning = onFree(found.rel);
        LandingDecision d = writeAt(std::move(found.rel), state);
        if (warning) d.warnings.push_back(std::move(*warning));
        return d;
    }
    case Landing::Kind::present: return presentAt(std::move(found.rel), std::move(found.proof), state);
    case Landing::Kind::failed: return failedWith(std::move(*found.failure));
    case Landing::Kind::canceled: break;
    }
    return LandingDecision{};
}

}  // namespace

UnknownOccupant failUnknownOccupant(const EngineText& errorText, const ScanFile& file) {
    return UnknownOccupant{
        CopyError(file.rel, errorText, std::string(CopyError::Phase::copy)),
        EngineText("Nothing was written for this file, because the destination would not say whether something is "
                   "already at its path. Writing without knowing could have replaced it: %@ (%@)",
                   {Bidi::isolated(file.rel), errorText}),
    };
}

Landing searchNumberedName(std::string_view placed, const LandingContext& ctx, const PlacementState& state) {
    if (canceled(ctx)) return Landing::canceled();
    int proofs = 0;
    for (std::int64_t n = 2;; ++n) {
        std::string candidate = numberedName(placed, n);
        if (!state.isTaken(candidate)) {
            Occupant at = lookUp(ctx.dest, candidate);
            if (at.error) return Landing::failed(failUnknownOccupant(*at.error, ctx.file));
            if (!at.stat) return Landing::free(std::move(candidate));
            if (at.stat->isRegular && at.stat->size == ctx.file.size && proofs < maxProofsPerSearch) {
                ++proofs;
                SkipProof proof = prove(ctx, candidate);
                if (proof.holds()) return Landing::present(std::move(candidate), std::move(proof));
            }
        }
        if (canceled(ctx)) return Landing::canceled();
    }
}

LandingDecision decideLanding(std::string_view placed, const LandingContext& ctx, PlacementState& state) {
    const std::string P(placed);
    if (state.isTaken(P)) {
        const bool reserved = state.isReservedManifest(P);
        return landNumbered(P, ctx, state, [&](const std::string& n) -> std::optional<EngineText> {
            if (reserved) return reservedManifestNameWarning(P, n);
            return std::nullopt;
        });
    }

    Occupant at = lookUp(ctx.dest, P);
    if (at.error) return failedWith(failUnknownOccupant(*at.error, ctx.file));
    if (!at.stat) return writeAt(P, state);

    if (!at.stat->isRegular)
        return landNumbered(P, ctx, state, [&](const std::string& n) -> std::optional<EngineText> {
            return EngineText("Something that is not a file already occupies \u201c%@\u201d (it was not replaced, and "
                              "nothing there was removed). This clip was delivered as \u201c%@\u201d instead.",
                              {Bidi::isolated(P), Bidi::isolated(n)});
        });

    if (at.stat->size != ctx.file.size)
        return landNumbered(
            P, ctx, state, [](const std::string&) -> std::optional<EngineText> { return std::nullopt; }, true);

    SkipProof proof = prove(ctx, P);
    if (proof.holds()) return presentAt(P, std::move(proof), state);

    const bool reliable = ctx.dest.mtimeReliable();
    // An earlier copy of this very file that no longer matches: the run's own earlier lists
    // vouch for the source's digest at this path, with the same size and second.
    if (reliable && second(at.stat->mtimeMs) == second(ctx.file.mtimeMs) && proof.source && ctx.earlierDigestsVouch &&
        ctx.earlierDigestsVouch(P, *proof.source)) {
        LandingDecision d = writeAt(P, state);
        d.replaced = P;
        return d;
    }

    return landNumbered(
        P, ctx, state,
        [&](const std::string& n) -> std::optional<EngineText> {
            if (reliable) return std::nullopt;
            return EngineText(
                "An object already at \u201c%@\u201d has this file's size but different content, and this "
                "destination keeps no modification time to tell an earlier copy from a different file, so "
                "it was left untouched and this clip was delivered as \u201c%@\u201d instead.",
                {Bidi::isolated(P), Bidi::isolated(n)});
        },
        true);
}

LandingDecision placeFile(std::string_view plannedRel, std::string_view base, const LandingContext& ctx,
                          PlacementState& state) {
    if (auto gone = checkVanished(ctx.file)) {
        LandingDecision d;
        d.kind = LandingDecision::Kind::failed;
        d.failure = std::move(gone->failure);
        d.warnings.push_back(std::move(gone->warning));
        return d;
    }
    if (auto changed = checkChangedSinceListed(ctx.file)) {
        LandingDecision d;
        d.kind = LandingDecision::Kind::failed;
        d.failure = std::move(*changed);
        return d;
    }
    ReservedFolderRedirect redirect = redirectPlanned(plannedRel, base, state.chainFolderAlternate);
    LandingDecision d = decideLanding(redirect.rel, ctx, state);
    if (redirect.warning) d.warnings.insert(d.warnings.begin(), std::move(*redirect.warning));
    return d;
}

EngineText earlierCopyMismatchText(std::string_view occupied, std::string_view verifiedCopy) {
    return EngineText("an earlier copy at %@ does not match the card; the verified copy is %@",
                      {Bidi::isolated(occupied), Bidi::isolated(verifiedCopy)});
}

std::optional<EngineText> warnReplaced(const std::optional<std::string>& replaced) {
    if (!replaced) return std::nullopt;
    return EngineText("Replaced a file that already occupied this path with different content of the same size and "
                      "modification time: %@",
                      {Bidi::isolated(*replaced)});
}

}  // namespace marlox::CopyEngine
