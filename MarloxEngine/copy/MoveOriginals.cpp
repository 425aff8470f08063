#include "copy/MoveOriginals.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

#include "base/ErrorText.h"
#include "text/Bidi.h"
#include "volumes/MoveDecision.h"

namespace marlox::CopyEngine {

namespace {

// unlink(2) rather than a general remove: a folder that took the file's place is refused, never removed.
std::error_code removeOneFile(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

std::optional<std::int64_t> widened(std::optional<dev_t> device) {
    if (!device) return std::nullopt;
    return static_cast<std::int64_t>(*device);
}

void refuse(CopyLedger& ledger, const char* failure, const char* warning) {
    ledger.fail(".", EngineText(failure, {}), "move");
    ledger.warn(EngineText(warning, {}));
}

}  // namespace

MoveFacts gatherMoveFacts(const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                          const DestinationFS& destination) {
    MoveFacts facts;
    facts.sourceReadOnly = MoveDecision::isReadOnly(sourceRoot);
    facts.sourceDevice = widened(MoveDecision::deviceIDOfNearestExisting(sourceRoot));
    facts.destinationDevice = widened(MoveDecision::deviceIDOfNearestExisting(destinationRoot));
    facts.destinationRenames = destination.supportsMove();
    return facts;
}

MoveState setUpMove(bool moveWhenSameVolume, bool crossVolumeMove, CopyMode mode, const MoveFacts& facts,
                    CopyLedger& ledger) {
    MoveState state;
    state.sourceReadOnly = facts.sourceReadOnly;
    state.sameVolumeMove = (moveWhenSameVolume || crossVolumeMove) && facts.destinationRenames && facts.sourceDevice &&
                           facts.destinationDevice && !facts.sourceReadOnly &&
                           *facts.sourceDevice == *facts.destinationDevice;
    if (!crossVolumeMove || state.sameVolumeMove) return state;

    if (mode == CopyMode::pro) {
        if (!facts.sourceReadOnly)
            state.consumeAfterProof = true;
        else
            refuse(ledger,
                   "Move refused: the source is read-only, so its originals could not be deleted after the copy",
                   "Move REFUSED and nothing was deleted: the source is read-only. The files were copied; the "
                   "source still holds them.");
    } else if (mode == CopyMode::source) {
        refuse(ledger,
               "Move refused: SOURCE does not read the destination back and compare it to the source, so there is "
               "no content proof on the strength of which the originals could be deleted. Use Pro to Move across "
               "volumes.",
               "Move REFUSED and nothing was deleted: SOURCE cannot prove the destination by content. The files "
               "were copied; the source still holds them.");
    } else {
        refuse(ledger,
               "Move refused: FAST does not read the destination back and compare it to the source, so there is no "
               "content proof on the strength of which the originals could be deleted. Use Pro to Move across "
               "volumes.",
               "Move REFUSED and nothing was deleted: FAST cannot prove the destination by content. The files were "
               "copied; the source still holds them.");
    }
    return state;
}

bool consumptionGate(const Permission& mayConsumeSource, bool& halted, const std::vector<std::string>& consumed,
                     CopyLedger& ledger) {
    if (!mayConsumeSource || mayConsumeSource()) return true;
    if (!halted) {
        halted = true;
        if (consumed.empty())
            ledger.warn(EngineText(
                "Nothing was removed from the source: another transfer in this session has to read it, so the files "
                "were COPIED rather than moved. The source still holds every one of them.",
                {}));
        else
            ledger.warn(EngineText(
                "Stopped removing files from the source part-way through: another transfer in this session now has "
                "to read it. Everything still on the source was COPIED, not moved, so nothing is lost, but the "
                "source is now partly relocated.",
                {}));
    }
    return false;
}

bool renamesThisFile(MoveState& state, const Permission& mayConsumeSource, CopyLedger& ledger) {
    if (!state.sameVolumeMove) return false;
    if (consumptionGate(mayConsumeSource, state.halted, state.consumed, ledger)) return true;
    state.sameVolumeMove = false;
    return false;
}

std::optional<Placed> renameIntoPlace(const ScanFile& file, std::int64_t order, const std::string& destRel,
                                      const std::string& manifestRel, DestinationFS& destination, MoveState& state,
                                      CopyLedger& ledger) {
    try {
        destination.moveFile(destRel, file.src(), file.mtimeMs);
    } catch (const std::exception& error) {
        ledger.failError(file.rel, error, "move");
        return std::nullopt;
    }
    state.consumed.push_back(file.rel);
    Placed placed;
    placed.order = order;
    placed.srcRel = file.rel;
    placed.destRel = destRel;
    placed.setManifestRel(manifestRel);
    placed.src = file.src();
    placed.size = file.size;
    placed.mtimeMs = file.mtimeMs;
    placed.viaMove = true;
    return placed;
}

void removeOriginalsAfterProof(MoveState& state, const RemovalRun& run, CopyLedger& ledger) {
    if (run.canceled) {
        ledger.warn(
            EngineText("Move did not remove anything from the source: the transfer was canceled before the "
                       "whole delivery could be proven. The source still holds every file.",
                       {}));
        return;
    }
    if (const std::int64_t errors = ledger.errorCount(); errors >= 1) {
        ledger.warn(
            EngineText("Move did not remove anything from the source: the transfer finished with %lld "
                       "error(s), so the delivery is not proven. The source still holds every file.",
                       {errors}));
        return;
    }
    for (const std::string& rel : ledger.stabilityUnprovenRels())
        ledger.warn(EngineText(
            "Move copied and verified this file but did not remove the original, because the double read-back could "
            "not prove the card returns the same bytes twice, so it is not known which read was right and the "
            "original is the only copy that could settle it. The source still holds it: %@",
            {Bidi::isolated(rel)}));

    for (const CopyLedger::ContentProven& entry : run.proven) {
        const std::string rel = Bidi::isolated(entry.rel);
        if (run.shouldCancel && run.shouldCancel()) {
            state.halted = true;
            if (state.consumed.empty())
                ledger.warn(EngineText(
                    "Nothing was removed from the source: the transfer was canceled after the delivery was proven "
                    "but before any original was deleted. Everything was copied and verified, and the source still "
                    "holds every file.",
                    {}));
            else
                ledger.warn(EngineText(
                    "Stopped removing files from the source part-way through: the transfer was canceled during the "
                    "clean-up. Everything was copied and verified, so nothing is lost, but the source is now partly "
                    "relocated.",
                    {}));
            return;
        }
        if (!consumptionGate(run.mayConsumeSource, state.halted, state.consumed, ledger)) return;

        // One lstat: the very file that was copied, not one put in its place since.
        const std::optional<SourceIdentity> now = SourceIdentity::read(entry.src);
        if (!entry.identity || !now || *now != *entry.identity) {
            ledger.warn(EngineText(
                "Move copied and verified this file but did not remove the original, because the file at that path "
                "on the source has changed since it was copied (or could not be checked), so it is not the file "
                "that was proven. The source still holds it: %@",
                {rel}));
            continue;
        }
        const std::error_code error = run.removeFile ? run.removeFile(entry.src) : removeOneFile(entry.src);
        if (!error)
            state.consumed.push_back(entry.rel);
        else
            ledger.warn(EngineText(
                "Move copied and verified this file but could not remove the original, so the source still holds "
                "it: %@ (%@)",
                {rel, errnoText(error)}));
    }
}

void fillMoveResult(const MoveState& state, CopyResult& result) {
    result.moved = !state.consumed.empty();
    result.consumedSource = state.consumed;
    result.sourceConsumptionHalted = state.halted;
    result.movedAcrossVolumes = state.consumeAfterProof && !state.consumed.empty();
}

}  // namespace marlox::CopyEngine
