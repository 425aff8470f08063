#include "catalog/CatalogDrives.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "catalog/CatalogBuild.h"
#include "model/Transfer.h"
#include "text/NaturalOrder.h"

namespace marlox::Catalog {

std::vector<DriveSummary> drives(const CatalogIndex& index) {
    struct Drive {
        DriveSummary summary;
        std::set<std::string, std::less<>> days;
        std::string newest;  // finishedAt of the delivery that names the drive
    };
    std::vector<Drive> found;
    std::unordered_map<std::string, std::size_t> at;
    for (const CatalogEntry& entry : index.entries) {
        const CatalogLocation& l = entry.location;
        std::string key = driveKey(l);
        const auto [it, isNew] = at.try_emplace(key, found.size());
        if (isNew) {
            found.push_back(
                {DriveSummary{l.destName, l.destKind, l.destVolumeUUID, 0, 0, l.day, l.day, 0, std::move(key)},
                 {},
                 l.finishedAt});
        }
        Drive& drive = found[it->second];
        DriveSummary& s = drive.summary;
        drive.days.insert(l.day);
        ++s.fileCount;
        s.totalBytes = saturatingAdd(s.totalBytes, entry.sizeBytes.value_or(0));
        if (l.day < s.firstDay) s.firstDay = l.day;
        if (s.lastDay < l.day) s.lastDay = l.day;
        if (drive.newest < l.finishedAt) {
            drive.newest = l.finishedAt;
            s.name = l.destName;
            s.kind = l.destKind;
        }
    }
    std::vector<DriveSummary> out;
    out.reserve(found.size());
    for (Drive& drive : found) {
        drive.summary.dayCount = static_cast<std::int64_t>(drive.days.size());
        out.push_back(std::move(drive.summary));
    }
    std::stable_sort(out.begin(), out.end(), [](const DriveSummary& a, const DriveSummary& b) {
        if (a.lastDay != b.lastDay) return a.lastDay > b.lastDay;
        return NaturalOrder::standardCompare(a.name, b.name) < 0;
    });
    return out;
}

std::vector<CatalogEntry> entries(const CatalogIndex& index, std::string_view onDriveKey) {
    std::vector<CatalogEntry> out;
    for (const CatalogEntry& entry : index.entries)
        if (driveKey(entry.location) == onDriveKey) out.push_back(entry);
    return out;
}

std::string pathInTransfer(const CatalogEntry& entry) {
    if (!entry.location.destRoot) return entry.rel;
    const std::string folder = folderPrefix(*entry.location.destRoot, entry.location.destPath, "");
    if (!folder.empty() && entry.rel.starts_with(folder)) return entry.rel.substr(folder.size());
    return entry.rel;
}

}  // namespace marlox::Catalog
