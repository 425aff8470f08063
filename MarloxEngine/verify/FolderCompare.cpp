#include "verify/FolderCompare.h"

#include <chrono>

#include "verify/FolderWalk.h"
#include "volumes/FailureDomains.h"

namespace marlox::VerifyFolder {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Side by side only where no one device seeks between the two copies.
bool readsPairsInParallel(const fs::path& reference, const fs::path& candidate) {
    const StorageMedium a = storageMedium(reference);
    const StorageMedium b = storageMedium(candidate);
    if (a == StorageMedium::network || b == StorageMedium::network) return false;
    if (a == StorageMedium::solidState && b == StorageMedium::solidState) return true;
    const auto ka = FailureDomains::reading(reference.string()).key;
    const auto kb = FailureDomains::reading(candidate.string()).key;
    return ka && kb && *ka != *kb;
}

std::string sizeSentence(std::int64_t reference, std::int64_t candidate) {
    return EngineText("reference %lld B · candidate %lld B", {reference, candidate}).app();
}

}  // namespace

std::string CompareMode::displayName() const {
    if (!kind_) return EngineText("name + size", {}).app();
    return EngineText("content (%@)", {kind_->displayName()}).app();
}

bool CompareResult::passed() const {
    return !canceled && !incomplete() && differing.empty() && missing.empty() && unreadable.empty();
}

std::int64_t CompareResult::comparedFiles() const {
    return static_cast<std::int64_t>(matched.size() + differing.size() + missing.size() + unreadable.size());
}

CompareResult compare(const fs::path& reference, const fs::path& candidate, CompareMode mode,
                      const ShouldCancel& shouldCancel, const OnProgress& onProgress) {
    const auto clockStart = std::chrono::steady_clock::now();
    if (!isFolder(reference)) throw Failure(Failure::NotADirectory{reference.string()});
    if (!isFolder(candidate)) throw Failure(Failure::NotADirectory{candidate.string()});

    CompareResult result;
    result.reference = reference.string();
    result.candidate = candidate.string();
    result.mode = mode;
    FolderWalk ref = walkFolder(reference);
    FolderWalk cand = walkFolder(candidate);
    result.referenceScanFailures = std::move(ref.failures);
    result.candidateScanFailures = std::move(cand.failures);
    const bool parallel = mode.provesContent() && readsPairsInParallel(reference, candidate);

    Progress progress;
    progress.filesTotal = static_cast<std::int64_t>(ref.files.size());
    for (const auto& [key, file] : ref.files) progress.bytesTotal = addSize(progress.bytesTotal, file.size);

    for (const auto& [key, file] : ref.files) {
        if (shouldCancel && shouldCancel()) {
            result.canceled = true;
            break;
        }
        progress.currentFile = file.rel;
        if (onProgress) onProgress(progress);
        ++progress.filesDone;
        progress.bytesDone = addSize(progress.bytesDone, file.size);

        const auto found = cand.files.find(key);
        if (found == cand.files.end()) {
            result.missing.push_back({file.rel, {}, {}, file.size, {}});
            continue;
        }
        const WalkedFile other = found->second;
        cand.files.erase(found);
        // Links and other non-files are listed, never opened: such a pair cannot be proven equal.
        if (file.kind != EntryKind::regularFile || other.kind != EntryKind::regularFile) {
            const bool referenceSide = file.kind != EntryKind::regularFile;
            const std::string why = notReadSentence(referenceSide ? file.kind : other.kind);
            result.unreadable.push_back(
                {file.rel, {}, {}, file.size,
                 EngineText(referenceSide ? "the reference copy was not read: %@" : "the candidate copy was not read: %@",
                            {why})
                     .app()});
            continue;
        }
        if (file.size != other.size) {
            result.differing.push_back({file.rel, {}, {}, file.size, sizeSentence(file.size, other.size)});
            continue;
        }
        if (!mode.provesContent()) {
            result.matched.push_back({file.rel, {}, {}, file.size, {}});
            continue;
        }
        const ChecksumKind kind = *mode.kind();
        std::vector<HashOutcome> outcomes;
        if (parallel) {
            outcomes = hashBatch({{reference / file.rel, kind}, {candidate / other.rel, kind}}, true);
        } else {
            outcomes.push_back(hashOne(reference / file.rel, kind, true));
            outcomes.push_back(hashOne(candidate / other.rel, kind, true));
        }
        if (!outcomes[0].ok()) {
            result.unreadable.push_back({file.rel, {}, outcomes[1].digest, file.size,
                                         EngineText("the reference copy could not be read", {}).app()});
        } else if (!outcomes[1].ok()) {
            result.unreadable.push_back({file.rel, outcomes[0].digest, {}, file.size,
                                         EngineText("the candidate copy could not be read", {}).app()});
        } else if (sameDigest(kind, *outcomes[0].digest, *outcomes[1].digest)) {
            result.matched.push_back({file.rel, outcomes[0].digest, outcomes[1].digest, file.size, {}});
        } else {
            result.differing.push_back({file.rel, outcomes[0].digest, outcomes[1].digest, file.size, {}});
        }
    }
    if (!result.canceled)
        for (const auto& [key, file] : cand.files) result.extra.push_back({file.rel, {}, {}, file.size, {}});
    result.durationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count();
    return result;
}

}  // namespace marlox::VerifyFolder
