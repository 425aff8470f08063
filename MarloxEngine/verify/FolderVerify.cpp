#include "verify/FolderVerify.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_map>

#include "base/PathText.h"
#include "naming/ForeignZidodevMarkers.h"
#include "text/Bidi.h"
#include "verify/FolderWalk.h"
#include "verify/RecordDiscovery.h"

namespace marlox::VerifyFolder {

namespace fs = std::filesystem;

namespace {

struct Pending {
    const ChecksumEntry* entry;
    WalkedFile file;
    ChecksumKind kind;
};

struct RenameSearch {
    std::vector<RenameVerdict> renames;
    bool skipped = false;
    bool canceled = false;
};

void sortByKey(std::vector<FileVerdict>& verdicts) {
    std::stable_sort(verdicts.begin(), verdicts.end(),
                     [](const FileVerdict& a, const FileVerdict& b) { return pathKey(a.rel) < pathKey(b.rel); });
}


void settleBatch(std::vector<Pending>& batch, const fs::path& folder, bool noCache, Result& result) {
    std::vector<std::pair<fs::path, ChecksumKind>> files;
    files.reserve(batch.size());
    for (const Pending& p : batch) files.emplace_back(folder / p.file.rel, p.kind);
    const auto outcomes = hashBatch(files, noCache);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Pending& p = batch[i];
        const HashOutcome& outcome = outcomes[i];
        if (!outcome.ok()) {
            result.unreadable.push_back({p.entry->rel, p.entry->hash, std::nullopt, p.file.size, outcome.error});
        } else if (sameDigest(p.kind, p.entry->hash, *outcome.digest)) {
            result.matched.push_back({p.entry->rel, p.entry->hash, outcome.digest, p.file.size, std::nullopt});
        } else {
            result.corrupted.push_back({p.entry->rel, p.entry->hash, outcome.digest, p.file.size, std::nullopt});
        }
    }
    batch.clear();
}

RenameSearch searchRenames(const fs::path& folder, ChecksumKind kind, const std::vector<const ChecksumEntry*>& candidates,
                           std::vector<FileVerdict>& missing, std::vector<FileVerdict>& extra,
                           const WalkedFiles& extraFiles, bool noCache, const ShouldCancel& shouldCancel) {
    RenameSearch search;
    std::set<std::string> candidateKeys;
    std::unordered_map<std::string, int> census;
    for (const ChecksumEntry* entry : candidates) {
        candidateKeys.insert(pathKey(entry->rel));
        ++census[digestKey(kind, entry->hash)];
    }
    std::map<std::string, const FileVerdict*> eligible;  // normalized digest → searched missing verdict
    std::set<std::int64_t> sizes;
    for (const FileVerdict& v : missing) {
        if (!candidateKeys.contains(pathKey(v.rel))) continue;
        if (v.size > 0) sizes.insert(v.size);
        if (v.expected && census[digestKey(kind, *v.expected)] == 1) eligible.emplace(digestKey(kind, *v.expected), &v);
    }
    if (eligible.empty()) return search;
    std::vector<const FileVerdict*> toHash;
    for (const FileVerdict& v : extra) {
        const auto it = extraFiles.find(pathKey(v.rel));
        if (it == extraFiles.end() || it->second.kind != EntryKind::regularFile) continue;
        if (sizes.empty() || sizes.contains(v.size)) toHash.push_back(&v);
    }
    if (toHash.empty()) return search;
    if (toHash.size() > renameSearchCap) {
        search.skipped = true;
        return search;
    }
    std::map<std::string, std::vector<std::string>> foundAt;  // normalized digest → extra paths
    std::map<std::string, std::string> digestOf;
    for (const FileVerdict* v : toHash) {
        if (shouldCancel && shouldCancel()) {
            search.canceled = true;
            return search;
        }
        const HashOutcome outcome = hashOne(folder / v->rel, kind, noCache);
        if (!outcome.ok()) continue;
        foundAt[digestKey(kind, *outcome.digest)].push_back(v->rel);
        digestOf[v->rel] = *outcome.digest;
    }
    std::set<std::string> from, to;
    for (const auto& [digest, verdict] : eligible) {
        const auto it = foundAt.find(digest);
        if (it == foundAt.end() || it->second.size() != 1) continue;
        const std::string& found = it->second.front();
        search.renames.push_back({verdict->rel, found, digestOf[found], verdict->size});
        from.insert(verdict->rel);
        to.insert(found);
    }
    std::erase_if(missing, [&](const FileVerdict& v) { return from.contains(v.rel); });
    std::erase_if(extra, [&](const FileVerdict& v) { return to.contains(v.rel); });
    std::stable_sort(search.renames.begin(), search.renames.end(),
                     [](const RenameVerdict& a, const RenameVerdict& b) { return pathKey(a.from) < pathKey(b.from); });
    return search;
}

}  // namespace

Result verify(const fs::path& folder, const std::optional<DiscoveredManifest>& given, bool noCache,
              std::optional<int> hashWidthAsked, const ShouldCancel& shouldCancel, const OnProgress& onProgress) {
    const Moment startedAt = std::chrono::system_clock::now();
    const auto clockStart = std::chrono::steady_clock::now();
    const DiscoveredManifest manifest = given ? *given : discoverManifest(folder);
    const int width = hashWidthAsked ? std::clamp(*hashWidthAsked, 1, maxHashWidth) : hashWidth(storageMedium(folder));

    Result result;
    result.folder = folder.string();
    result.manifestPath = manifest.path;
    result.manifestKind = manifest.kind;
    result.algorithm = manifest.kindOfChecksum;
    result.algorithms = manifest.kinds();
    result.recordCount = static_cast<std::int64_t>(manifest.recordPaths.size());
    result.recordsSetAside = manifest.setAsideRecords;
    result.unlistedGenerations = manifest.unlistedGenerations;
    result.recordSelfConsistent = manifest.recordSelfConsistent;
    result.evidence = Evidence::manifest;
    result.startedAt = startedAt;

    FolderWalk walk = walkFolder(folder);
    WalkedFiles& onDisk = walk.files;
    result.scanFailures = std::move(walk.failures);

    // Record files: the record itself, the ASC MHL folder and top-level hash lists nothing lists.
    std::set<std::string> listed;
    for (const auto& e : manifest.entries) listed.insert(pathKey(e.rel));
    for (const auto& [rel, sentence] : manifest.recordedFailures) listed.insert(pathKey(rel));
    // Our own receipts and records are no footage, unless the record lists one as such.
    for (auto& [key, file] : walk.sideFiles)
        if (listed.contains(key)) onDisk.emplace(key, std::move(file));
    const std::string recordKey = pathKey(relativePath(manifest.path, folder));
    for (auto it = onDisk.begin(); it != onDisk.end();) {
        const std::string& key = it->first;
        const bool sidecar = !listed.contains(key) &&
                             (key == recordKey || key == "ascmhl" || key.starts_with("ascmhl/") ||
                              (key.find('/') == std::string::npos && isRecordFileName(key)));
        if (sidecar) {
            result.sidecars.push_back(it->second.rel);
            it = onDisk.erase(it);
        } else {
            ++it;
        }
    }

    // One expected digest per path; a second, different digest of one path is a broken record.
    std::vector<const ChecksumEntry*> sorted;
    for (const auto& e : manifest.entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChecksumEntry* a, const ChecksumEntry* b) { return pathKey(a->rel) < pathKey(b->rel); });
    const auto kindOf = [&](const std::string& rel) {
        const auto it = manifest.entryKinds.find(rel);
        return it == manifest.entryKinds.end() ? manifest.kindOfChecksum : it->second;
    };
    std::unordered_map<std::string, std::string> expected;
    std::vector<const ChecksumEntry*> unique;
    for (const ChecksumEntry* e : sorted) {
        const std::string key = pathKey(e->rel);
        const ChecksumKind kind = kindOf(e->rel);
        if (const auto it = expected.find(key); it != expected.end()) {
            if (!sameDigest(kind, it->second, e->hash)) {
                const std::string name = Bidi::isolated(fs::path(manifest.path).filename().string());
                throw Failure(Failure::ManifestUnreadable{
                    manifest.path, contradictionSentence(e->rel, kind, it->second, name, e->hash, name)});
            }
            continue;
        }
        expected.emplace(key, e->hash);
        unique.push_back(e);
    }
    std::vector<std::pair<std::string, std::string>> recordOnly;  // rel, sentence
    for (const auto& [rel, sentence] : manifest.recordedFailures)
        if (!expected.contains(pathKey(rel))) recordOnly.emplace_back(rel, sentence);
    std::stable_sort(recordOnly.begin(), recordOnly.end(),
                     [](const auto& a, const auto& b) { return pathKey(a.first) < pathKey(b.first); });

    Progress progress;
    progress.filesTotal = static_cast<std::int64_t>(unique.size() + recordOnly.size());
    for (const ChecksumEntry* e : unique) {
        const auto it = onDisk.find(pathKey(e->rel));
        progress.bytesTotal = addSize(progress.bytesTotal, it == onDisk.end() ? e->size : std::max(e->size, it->second.size));
    }
    for (const auto& [rel, sentence] : recordOnly)
        if (const auto it = onDisk.find(pathKey(rel)); it != onDisk.end())
            progress.bytesTotal = addSize(progress.bytesTotal, it->second.size);

    const auto report = [&](const std::string& rel) {
        progress.currentFile = rel;
        if (onProgress) onProgress(progress);
        ++progress.filesDone;
    };
    const auto cancel = [&] { return shouldCancel && shouldCancel(); };

    for (const auto& [rel, sentence] : recordOnly) {
        if ((result.canceled = cancel())) break;
        report(rel);
        if (const auto it = onDisk.find(pathKey(rel)); it != onDisk.end()) {
            result.corrupted.push_back({rel, std::nullopt, std::nullopt, it->second.size, sentence});
            progress.bytesDone = addSize(progress.bytesDone, it->second.size);
            onDisk.erase(it);
        } else {
            result.missing.push_back({rel, std::nullopt, std::nullopt, 0, sentence});
        }
    }
    std::vector<Pending> batch;
    batch.reserve(static_cast<std::size_t>(width));
    if (!result.canceled) {
        for (const ChecksumEntry* e : unique) {
            if ((result.canceled = cancel())) break;
            report(e->rel);
            const auto it = onDisk.find(pathKey(e->rel));
            if (it == onDisk.end()) {
                result.missing.push_back({e->rel, e->hash, std::nullopt, std::max<std::int64_t>(e->size, 0), std::nullopt});
                progress.bytesDone = addSize(progress.bytesDone, e->size);
                continue;
            }
            const WalkedFile file = it->second;
            onDisk.erase(it);
            progress.bytesDone = addSize(progress.bytesDone, file.size);
            if (file.kind != EntryKind::regularFile) {
                result.unreadable.push_back({e->rel, e->hash, std::nullopt, file.size, notReadSentence(file.kind)});
                continue;
            }
            batch.push_back({e, file, kindOf(e->rel)});
            if (static_cast<int>(batch.size()) >= width) settleBatch(batch, folder, noCache, result);
        }
    }
    settleBatch(batch, folder, noCache, result);

    const auto finish = [&] {
        sortByKey(result.missing);
        sortByKey(result.corrupted);
        sortByKey(result.matched);
        sortByKey(result.unreadable);
        result.durationMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count();
        return result;
    };
    if (result.canceled) return finish();

    for (const auto& [key, file] : onDisk)
        if (!ForeignZidodevMarkers::isMarker(PathText::lastComponent(file.rel)))
            result.extra.push_back({file.rel, std::nullopt, std::nullopt, file.size, std::nullopt});
    if (!result.missing.empty() && !result.extra.empty()) {
        std::vector<const ChecksumEntry*> candidates;
        for (const ChecksumEntry* e : unique)
            if (kindOf(e->rel) == manifest.kindOfChecksum) candidates.push_back(e);
        const RenameSearch search = searchRenames(folder, manifest.kindOfChecksum, candidates, result.missing,
                                                  result.extra, onDisk, noCache, shouldCancel);
        result.renamed = search.renames;
        result.renameSearchSkipped = search.skipped;
        result.canceled = search.canceled;
    }
    return finish();
}

}  // namespace marlox::VerifyFolder
