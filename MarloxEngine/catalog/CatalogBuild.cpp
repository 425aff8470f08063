#include "catalog/CatalogBuild.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/PathText.h"
#include "reports/ReportRecords.h"

namespace marlox::Catalog {

namespace {

// Where on which drive an entry lies: two entries with one key are one file at one place.
std::string placementKey(const CatalogEntry& entry) {
    std::string key = driveKey(entry.location);
    key += '\0';
    key += entry.location.destRoot.value_or(entry.location.destPath);
    key += '\0';
    key += entry.rel;
    return key;
}

CatalogLocation locationOf(const TransferLog& log, const std::string& day) {
    CatalogLocation l;
    l.day = day;
    l.transferId = log.id;
    if (log.zidodev) l.zidodevGroupId = log.zidodev->id;
    const auto volume = log.destinationVolume();
    l.destName = volume ? volume->displayName() : log.destRoot;
    l.destKind = log.destVolumeKind;
    l.destPath = log.destPath;
    if (!log.destRoot.empty()) l.destRoot = log.destRoot;
    l.destVolumeUUID = log.destVolumeUUID;
    l.label = log.label;
    l.sourceName = log.sourceLabel.value_or(log.sourceName);
    l.finishedAt = log.finishedAt;
    l.state = log.state;
    l.mode = log.mode;
    if (log.production) {
        const auto it = log.production->find("Production");
        if (it != log.production->end() && !it->second.empty()) l.production = it->second;
    }
    return l;
}

// First item per rel wins.
template <class T>
std::unordered_map<std::string_view, const T*> byRel(const std::optional<std::vector<T>>& list) {
    std::unordered_map<std::string_view, const T*> out;
    if (list) {
        out.reserve(list->size());
        for (const T& item : *list) out.emplace(item.rel, &item);
    }
    return out;
}

bool skippedArePlaced(const TransferLog& log) {
    return log.skippedDestinations && log.skippedDestinations->size() == log.skipped.size();
}

// The record's copied files, then the files it found already at the destination.
std::vector<CatalogEntry> entriesOf(const TransferLog& log, const std::string& day) {
    const CatalogLocation location = locationOf(log, day);
    const auto checksums = byRel(log.checksums);
    const auto clips = byRel(log.clips);
    const auto delivered = byRel(log.deliveredNames);
    const std::string prefix = folderPrefix(log.destRoot, log.destPath, log.destFolder);

    const auto checksumOf = [&](std::string_view rel) -> const ChecksumEntry* {
        const std::string_view key = !prefix.empty() && rel.starts_with(prefix) ? rel.substr(prefix.size()) : rel;
        const auto it = checksums.find(key);
        return it == checksums.end() ? nullptr : it->second;
    };
    const auto prove = [&](CatalogEntry& entry, const ChecksumEntry* checksum) {
        if (!checksum) return;
        entry.digest = checksum->hash;
        entry.digestAlgorithm = log.checksumAlgo;
        if (checksum->size >= 1) entry.sizeBytes = checksum->size;
    };

    std::vector<CatalogEntry> out;
    out.reserve(log.transferred.size());
    for (const std::string& rel : log.transferred) {
        CatalogEntry entry;
        entry.name = PathText::lastComponent(rel);
        entry.rel = rel;
        if (const auto it = delivered.find(rel); it != delivered.end()) entry.sourceRel = it->second->sourceRel;
        prove(entry, checksumOf(rel));
        if (const auto it = clips.find(rel); it != clips.end()) {
            const ClipInfo& clip = *it->second;
            if (!entry.sizeBytes) entry.sizeBytes = clip.sizeBytes;
            entry.durationSec = clip.durationSec;
            entry.codec = clip.codec;
            entry.width = clip.width;
            entry.height = clip.height;
            entry.thumbnailPath = clip.thumbnailPath;
        }
        entry.location = location;
        out.push_back(std::move(entry));
    }

    if (skippedArePlaced(log)) {
        const std::unordered_set<std::string_view> copied(log.transferred.begin(), log.transferred.end());
        for (std::size_t i = 0; i < log.skipped.size(); ++i) {
            const std::string& destRel = (*log.skippedDestinations)[i];
            if (copied.contains(destRel)) continue;
            CatalogEntry entry;
            entry.name = PathText::lastComponent(destRel);
            entry.rel = destRel;
            entry.sourceRel = log.skipped[i];
            prove(entry, checksumOf(destRel));
            entry.location = location;
            entry.provenPresent = true;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

}  // namespace

std::string folderPrefix(std::string_view root, std::string_view path, std::string_view fallback) {
    std::string r = PathText::withoutTrailingSlashes(root);
    const std::string p = PathText::withoutTrailingSlashes(path);
    if (r == p) return {};
    if (!r.ends_with('/')) r += '/';
    if (p.starts_with(r)) {
        std::string rest = p.substr(r.size());
        return rest.empty() ? rest : rest + '/';
    }
    return fallback.empty() ? std::string() : std::string(fallback) + '/';
}

CatalogIndex build(const std::filesystem::path& logsRoot, const std::function<bool()>& shouldCancel,
                   const std::function<void(int, int)>& onProgress) {
    const Report::LogScan scan = Report::scanLogs(logsRoot, shouldCancel, onProgress);

    CatalogIndex index;
    std::vector<CatalogEntry> proven;
    std::unordered_set<std::string> placed;
    std::unordered_set<std::string> taken;
    for (const std::string& day : scan.days()) {
        for (const TransferLog& log : scan.logs(day)) {
            if (!placed.insert(log.id).second) continue;
            ++index.logCount;
            if (!skippedArePlaced(log)) index.unplacedSkipped += static_cast<std::int64_t>(log.skipped.size());
            for (CatalogEntry& entry : entriesOf(log, day)) {
                if (entry.provenPresent) {
                    proven.push_back(std::move(entry));
                } else {
                    taken.insert(placementKey(entry));
                    index.entries.push_back(std::move(entry));
                }
            }
        }
    }
    // A file found present is listed once, at its newest finding, and never beside a copy of it.
    std::stable_sort(proven.begin(), proven.end(), [](const CatalogEntry& a, const CatalogEntry& b) {
        return a.location.finishedAt > b.location.finishedAt;
    });
    for (CatalogEntry& entry : proven)
        if (taken.insert(placementKey(entry)).second) index.entries.push_back(std::move(entry));

    index.daysCovered = static_cast<std::int64_t>(scan.folders.size());
    for (const auto& [folder, count] : scan.undecodable) index.skippedUnreadable += count;
    index.unlistedDays = static_cast<std::int64_t>(scan.unlistable.size());
    index.cancelled = scan.cancelled;
    for (const std::string& id : scan.recordIDs())
        if (!placed.contains(id)) ++index.unplacedRecords;
    index.builtAt = std::chrono::time_point_cast<Moment::duration>(std::chrono::system_clock::now());
    return index;
}

}  // namespace marlox::Catalog
