#include "copy/Reuse.h"

#include <cerrno>
#include <system_error>

#include <unistd.h>

#include "base/ErrorText.h"
#include "base/PathText.h"
#include "copy/Placement.h"
#include "copy/Verification.h"
#include "hashlists/Manifest.h"
#include "io/FileHashing.h"
#include "text/Bidi.h"
#include "volumes/ChunkSizing.h"

namespace marlox::CopyEngine {

namespace {

// unlink(2) rather than a general remove: a folder that took the file's place is refused, never removed.
std::error_code removeFile(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

}  // namespace

SkipProof skipProof(std::string_view destRel, const ScanFile& file, const SkipProofRun& run, SourceProof& proof,
                    std::optional<SourceIdentity>& identitySlot) {
    if (!proof.computed) {
        // Taken before anything is read, so a later change of the file shows.
        if (run.takeIdentity) identitySlot = SourceIdentity::read(file.src());
        if (run.reportProving) run.reportProving(file.rel, file.size);
    }
    const ProofRead read{run.algo,
                         run.legacyKind,
                         file.src(),
                         run.uncached,
                         ChunkSizing::clamped(run.sourceReadBytes, file.size),
                         run.destination,
                         std::string(destRel)};
    const ProofBox box = read.prove(proof);
    if (run.copyMeter) run.copyMeter->restart(run.copiedBytes);
    return {box.source, box.companion, box.destination};
}

void LandedFolders::sync(const std::string& folder, DestinationFS& destination) {
    try {
        destination.syncDirectory(folder);
    } catch (...) {
        if (failed_.insert(folder).second) failedInOrder_.push_back(folder);
    }
}

void LandedFolders::note(std::string_view destRel, DestinationFS& destination) {
    std::string folder = PathText::folderOf(destRel);
    landed_.insert(folder);
    if (last_ && *last_ != folder) sync(*last_, destination);
    last_ = std::move(folder);
}

std::vector<std::string> LandedFolders::finish(DestinationFS& destination) {
    std::vector<std::string> again = failedInOrder_;
    if (last_ && !failed_.contains(*last_)) again.push_back(*last_);
    std::vector<std::string> stillFailing;
    for (const std::string& folder : again) {
        try {
            destination.syncDirectory(folder);
        } catch (...) { stillFailing.push_back(folder); }
    }
    return stillFailing;
}

void acceptPresent(std::string_view destRel, const SkipProof& proof, const ScanFile& file,
                   const std::optional<SourceIdentity>& identity, const PresentRun& run) {
    if (run.mode.hashes() && run.presentEntries)
        run.presentEntries->push_back({manifestRel(destRel, run.layoutBase, run.perFile), file.size, file.mtimeMs,
                                       proof.source.value_or(std::string()),
                                       run.legacyListKept ? proof.companion : std::nullopt, file.src(), file.rel,
                                       identity});
    if (run.skipped) run.skipped->push_back(file.rel);
    if (run.skippedDestinationRels) run.skippedDestinationRels->emplace_back(destRel);

    if (run.sameVolumeMoveActive) {
        // A proven copy already holds the content, so the original may go now.
        const std::error_code error = run.removeSource ? run.removeSource(file.src()) : removeFile(file.src());
        if (!error) {
            if (run.consumedSource) run.consumedSource->push_back(file.rel);
        } else if (run.ledger) {
            run.ledger->warn(EngineText(
                "This file was already at the destination and proven identical, but the original could not be "
                "removed, so the source still holds it: %@ (%@)",
                {Bidi::isolated(file.rel), errnoText(error)}));
        }
    }

    if (run.landed && run.destination) run.landed->note(destRel, *run.destination);
    if (run.provenBytes) *run.provenBytes += file.size;
    if (run.report) run.report(file.rel, file.size);
}

namespace {

std::vector<ChecksumEntry> withPresent(std::vector<ChecksumEntry> runEntries, const std::vector<PresentEntry>& present,
                                       bool legacy) {
    std::set<std::string> keys;
    for (const ChecksumEntry& e : runEntries) keys.insert(nameKey(e.rel));
    for (const PresentEntry& p : present) {
        if (keys.contains(nameKey(p.manifestRel))) continue;
        if (legacy) {
            if (!p.legacyHash) continue;
            runEntries.push_back({p.manifestRel, *p.legacyHash, p.size, p.mtimeMs});
        } else {
            runEntries.push_back({p.manifestRel, p.hash, p.size, p.mtimeMs});
        }
    }
    return runEntries;
}

}  // namespace

std::vector<ChecksumEntry> withPresentChecksums(std::vector<ChecksumEntry> runEntries,
                                                const std::vector<PresentEntry>& present) {
    return withPresent(std::move(runEntries), present, false);
}

std::vector<ChecksumEntry> withPresentLegacy(std::vector<ChecksumEntry> runEntries,
                                             const std::vector<PresentEntry>& present) {
    return withPresent(std::move(runEntries), present, true);
}

ProvenPresent provenPresentFiles(const std::vector<PresentEntry>& present,
                                 const std::vector<std::string>& placedManifestRels, const PresentProofRun& run) {
    ProvenPresent out;
    if (!run.mode.provesDestinationContent()) return out;
    std::set<std::string> placedKeys;
    for (const std::string& rel : placedManifestRels) placedKeys.insert(nameKey(rel));
    CopyLedger* ledger = run.ledger;

    for (const PresentEntry& entry : present) {
        const std::string rel = Bidi::isolated(entry.srcRel);
        if (placedKeys.contains(nameKey(entry.manifestRel))) {
            if (run.consumeAfterProof && ledger)
                ledger->warn(EngineText(
                    "Move did not remove this original: it was already at the destination and proven identical, but "
                    "another file in this run was then written to the same name, so that proof no longer holds. The "
                    "source still holds it: %@",
                    {rel}));
            continue;
        }
        if (run.consumeAfterProof && run.mode.hashes() && run.doubleReadback) {
            if (run.shouldCancel && run.shouldCancel()) {
                out.canceled = true;
                return out;
            }
            // The copy at the destination stays listed: it matched the first read. Only the
            // original is kept, since the card would not give the same bytes twice.
            if (secondSourceReadDiffers(entry.src, entry.srcRel, entry.hash, run.algo, run.sourceReadBytes, entry.size,
                                        ledger)) {
                if (ledger) ledger->markStabilityUnproven(entry.srcRel);
                continue;
            }
        }
        out.proven.push_back({entry.srcRel, entry.src, entry.identity});
    }
    return out;
}

bool reusesSourceHashList(CopyMode mode, bool reuseManifest, bool legacyListKept, bool movesByRename,
                          const DestinationFS& destination) {
    return mode.hashes() && reuseManifest && !legacyListKept && mode.mayReuseSourceManifest() && !movesByRename &&
           destination.reusesManifest();
}

SourceHashTable loadSourceHashTable(const std::filesystem::path& sourceRoot, HashAlgorithm algo) {
    SourceHashTable table;
    const std::optional<ManifestContents> list = Manifest::loadFingerprints(sourceRoot);
    if (!list || list->algorithm != algo) return table;
    for (const ChecksumEntry& e : list->entries) table[e.rel] = {e.hash, e.size, e.mtimeMs};
    return table;
}

std::optional<std::string> listedDigest(const SourceHashTable& table, const ScanFile& file) {
    const auto found = table.find(file.rel);
    if (found == table.end()) return std::nullopt;
    // Integer division truncates toward zero, as the whole second is meant.
    if (found->second.size != file.size || found->second.mtimeMs / 1000 != file.mtimeMs / 1000) return std::nullopt;
    return found->second.digest;
}

}  // namespace marlox::CopyEngine
