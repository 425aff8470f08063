#include "copy/RunASCMHL.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <set>

#include "copy/FileNaming.h"
#include "copy/Placement.h"
#include "hashlists/ASCMHL.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLHistory.h"
#include "hashlists/ASCMHLIgnore.h"
#include "text/Bidi.h"

namespace marlox::CopyEngine {
namespace {

// The chain to extend; none after a refusal.
struct ChainToExtend {
    std::vector<ASCMHL::ChainRef> refs;
};

std::optional<ChainToExtend> chainOnRoots(RunManifests& manifests, const std::vector<std::filesystem::path>& roots,
                                          const std::string& chainRel) {
    std::vector<std::vector<ASCMHL::ChainRef>> chains;
    std::size_t absent = 0;
    bool unreadable = false;
    for (const auto& root : roots) {
        const ASCMHL::ChainLoad load = ASCMHL::loadChain(root / chainRel);
        if (const auto* refs = load.refs()) {
            chains.push_back(*refs);
        } else if (const auto* failure = load.failure()) {
            // Said once for the pass, however many destinations hold such a file.
            if (!unreadable)
                manifests.recordManifestFailure(
                    chainRel,
                    EngineText("an existing chain is present but could not be read (%@); refusing to overwrite it, "
                               "which would orphan every earlier generation",
                               {failure->reason}),
                    ManifestTarget::ascMHLChain());
            unreadable = true;
        } else {
            ++absent;
        }
    }
    if (unreadable) return std::nullopt;
    if (absent == roots.size()) return ChainToExtend{};
    if (absent > 0 || !chainsAgree(chains, chains.front())) {
        manifests.recordManifestFailure(
            chainRel,
            EngineText("the destinations of this pass do not hold the same ASC MHL chain, so one new generation cannot "
                       "extend them all; no ASC MHL was written rather than replace any of them",
                       {}),
            ManifestTarget::ascMHLChain());
        return std::nullopt;
    }
    return ChainToExtend{chains.front()};
}

// A destination that cannot be read back: only a folder without a chain can start one.
std::optional<ChainToExtend> chainWithoutRoots(RunManifests& manifests, const std::string& chainRel) {
    bool present = false;
    try {
        present = manifests.destination().existsChecked(chainRel);
    } catch (const std::exception& error) {
        manifests.recordManifestFailure(
            chainRel,
            EngineText("the destination would not say whether an ASC MHL chain is already in this folder (%@), so none "
                       "was written rather than risk replacing it",
                       {EngineText::fromError(error)}),
            ManifestTarget::ascMHLChain());
        return std::nullopt;
    }
    if (present) {
        manifests.recordManifestFailure(
            chainRel,
            EngineText("an ASC MHL chain is already in this folder on a destination this run cannot read it back from, "
                       "so a new generation would replace it and orphan every earlier one; no ASC MHL was written",
                       {}),
            ManifestTarget::ascMHLChain());
        return std::nullopt;
    }
    return ChainToExtend{};
}

// The history is left exactly as it is: a generation added to it would vouch for a chain that
// no longer proves itself, and would hide the damage from the next check.
EngineText damagedHistoryText(std::string_view generationRel) {
    return EngineText(
        "The ASC MHL history of this folder is damaged: the generation %@ no longer matches the C4 ID its chain "
        "records, so no generation was added to it. The copy and its checksum lists are not affected.",
        {Bidi::isolated(generationRel)});
}

// Files found present that an earlier generation of this chain already lists with the same
// digest are recorded as verified rather than as new originals.
std::map<std::string, ASCMHL::EntryAction> entryActions(const ManifestPhaseInputs& inputs,
                                                        const ASCMHL::HistoryReading& earlier) {
    const std::set<std::string> written(inputs.placedManifestRels.begin(), inputs.placedManifestRels.end());
    std::map<std::string, ASCMHL::EntryAction> actions;
    for (const auto& present : inputs.presentEntries)
        if (!written.contains(present.manifestRel) &&
            earlier.recordedDigest(inputs.algo, present.manifestRel) == present.hash)
            actions.insert_or_assign(present.manifestRel, ASCMHL::EntryAction::verified);
    return actions;
}

// The run's own lists, which lie at the top of the folder the history covers, and the names they
// are kept aside under when an earlier one cannot be read.
std::vector<std::string> ownListPatterns(const ManifestListPaths& paths, const std::string& base) {
    std::vector<std::string> patterns;
    for (const auto& rel : {paths.list, paths.mhl, paths.legacy}) {
        if (!rel) continue;
        const std::string name = manifestRel(*rel, base, false);
        patterns.push_back(ASCMHL::namePattern(name));
        patterns.push_back(ASCMHL::namePattern(name + ".unreadable-") + "*");
    }
    return patterns;
}

}  // namespace

bool chainsAgree(const std::vector<std::vector<ASCMHL::ChainRef>>& chains,
                 const std::vector<ASCMHL::ChainRef>& reference) {
    return std::all_of(chains.begin(), chains.end(), [&](const std::vector<ASCMHL::ChainRef>& chain) {
        return chain.size() == reference.size() &&
               std::equal(chain.begin(), chain.end(), reference.begin(), [](const auto& a, const auto& b) {
                   return a.sequencenr == b.sequencenr && a.path == b.path && a.c4 == b.c4;
               });
    });
}

std::optional<std::string> writeRunASCMHL(RunManifests& manifests) {
    const ManifestPhaseInputs& inputs = manifests.inputs();
    if (inputs.mode != CopyMode::pro || !inputs.writeASCMHL || inputs.checksumEntries.empty()) return std::nullopt;
    const Moment finish = std::chrono::system_clock::now();

    const std::string chainFolder = joinPath({inputs.base, ASCMHL::dirName});
    const std::string chainRel = joinPath({chainFolder, ASCMHL::chainFileName});
    const auto roots = manifests.destination().readableSidecarRoots();
    const bool readable = roots && !roots->empty();
    const auto chain = readable ? chainOnRoots(manifests, *roots, chainRel) : chainWithoutRoots(manifests, chainRel);
    if (!chain) return std::nullopt;

    ASCMHL::HistoryReading earlier;
    if (!chain->refs.empty() && readable) {
        for (std::size_t i = 0; i < roots->size(); ++i) {
            ASCMHL::HistoryReading reading = ASCMHL::readHistory((*roots)[i] / chainFolder, chain->refs);
            if (reading.damaged) {
                manifests.warn(damagedHistoryText(joinPath({chainFolder, reading.damaged->path})));
                return std::nullopt;
            }
            if (i == 0) earlier = std::move(reading);
        }
    }
    // Numbered past every generation file on any destination, listed or not: one a crash left
    // unlisted keeps its number. A destination that cannot be read back holds no chain.
    std::int64_t nextNumber = 1;
    for (std::size_t i = 0; readable && i < roots->size(); ++i) {
        const auto next = ASCMHL::nextGenerationNumber((*roots)[i] / chainFolder, chain->refs);
        if (!next) {
            manifests.recordManifestFailure(
                chainRel, EngineText("the chain leaves no sequence number for a new generation", {}),
                ManifestTarget::ascMHLChain());
            return std::nullopt;
        }
        nextNumber = std::max(nextNumber, *next);
    }

    std::set<std::string> recorded = earlier.recordedRels;
    for (const auto& entry : inputs.checksumEntries) recorded.insert(entry.rel);
    const std::vector<std::string> ignore = ASCMHL::generationIgnorePatterns(
        earlier.newestIgnorePatterns, ownListPatterns(manifests.listPaths(), inputs.base), recorded);

    // A generation is named by the moment its operation began.
    const std::string fileName = ASCMHL::generationFileName(nextNumber, inputs.manifestBase, inputs.startDate);
    const ManifestBody body = ASCMHL::makeGenerationBody(
        inputs.algo, inputs.checksumEntries, inputs.startDate, finish, std::nullopt, ASCMHL::ProcessKind::transfer,
        ASCMHL::EntryAction::original, entryActions(inputs, earlier), ignore);
    const auto written = manifests.writeManifest(joinPath({chainFolder, fileName}), body.text, body.escapedPaths,
                                                 ManifestTarget::ascMHLGeneration());
    // Without its generation the chain must not name one.
    if (!written) return std::nullopt;

    std::vector<ASCMHL::ChainRef> refs = chain->refs;
    refs.push_back({nextNumber, fileName, ASCMHL::c4id(*written)});
    manifests.writeChainFile(chainRel, ASCMHL::chainBody(refs), ManifestTarget::ascMHLChain());
    return fileName;
}

}  // namespace marlox::CopyEngine
