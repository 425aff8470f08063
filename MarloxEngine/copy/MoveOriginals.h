#pragma once
// A run that consumes its source: renaming each file into place when source and destination
// share a volume, or deleting the originals at the very end of an error-free run, each only when
// it was proven by content and is still the very file that was copied. The caller may withdraw
// its permission at any time; every outcome is told in warnings.
// Everything here runs on the run's own thread; the caller's closures are asked afresh at every
// decision. The copy ledger guards itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "copy/CopyEngineTypes.h"
#include "copy/CopyLedger.h"
#include "destinations/DestinationFS.h"
#include "model/CopyMode.h"
#include "model/CopyResult.h"

namespace marlox::CopyEngine {

// What a move's set-up looks at, gathered apart so the decision can be tested with tables.
struct MoveFacts {
    bool sourceReadOnly = false;
    std::optional<std::int64_t> sourceDevice;  // of the nearest existing ancestor of each root
    std::optional<std::int64_t> destinationDevice;
    bool destinationRenames = false;  // the destination's supportsMove
};
MoveFacts gatherMoveFacts(const std::filesystem::path& sourceRoot, const std::filesystem::path& destinationRoot,
                          const DestinationFS& destination);

// The run's move state; `consumed` lists source-relative paths in the order they went.
struct MoveState {
    bool sourceReadOnly = false;
    bool sameVolumeMove = false;     // switched off for good by the consumption gate
    bool consumeAfterProof = false;  // cross-volume Pro move on a writable source
    std::vector<std::string> consumed;
    bool halted = false;  // set once, by the gate or by cancellation during removal
};

// The set-up before copying. A cross-volume move the mode or the source cannot prove is refused:
// one failure on "." and one warning, and the run copies as without a move.
MoveState setUpMove(bool moveWhenSameVolume, bool crossVolumeMove, CopyMode mode, const MoveFacts& facts,
                    CopyLedger& ledger);

using Permission = std::function<bool()>;

// Asks `mayConsumeSource` (none answers yes). A no halts consumption, warning the first time only.
bool consumptionGate(const Permission& mayConsumeSource, bool& halted, const std::vector<std::string>& consumed,
                     CopyLedger& ledger);

// For each file while the same-volume move is on: whether this file is renamed. A no from the
// gate ends renaming for this file and every later one.
bool renamesThisFile(MoveState& state, const Permission& mayConsumeSource, CopyLedger& ledger);

// Renames `file` to `destRel`. Success: the source path joins `consumed` and the record of the
// file comes back (renamed, no digests, no identity); the caller counts it as copied. Failure: a
// "move" failure of the file, which is then neither moved nor copied.
std::optional<Placed> renameIntoPlace(const ScanFile& file, std::int64_t order, const std::string& destRel,
                                      const std::string& manifestRel, DestinationFS& destination, MoveState& state,
                                      CopyLedger& ledger);

struct RemovalRun {
    bool canceled = false;  // the run ended canceled
    // The run's proven files (sorted by order), then the present files proven in Pro.
    std::vector<CopyLedger::ContentProven> proven;
    std::function<bool()> shouldCancel = {};
    Permission mayConsumeSource = {};
    // Removes one file; by default the file system's remove.
    std::function<std::error_code(const std::filesystem::path&)> removeFile = {};
};

// The removal after proof, after the run's hash lists are written (consume after proof only).
// Deletes only files, never a folder, and only while their identity is the one taken before.
void removeOriginalsAfterProof(MoveState& state, const RemovalRun& run, CopyLedger& ledger);

// The move's fields of the run's result.
void fillMoveResult(const MoveState& state, CopyResult& result);

}  // namespace marlox::CopyEngine
