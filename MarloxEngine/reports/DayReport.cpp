#include "reports/DayReport.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "model/TransferSource.h"
#include "reports/ReportRecords.h"
#include "text/UnicodeText.h"

namespace marlox {

DayReport::Entry DayReport::Entry::from(const TransferLog& log) {
    Entry e;
    e.id = log.id;
    e.destName = log.destFolder;
    e.destPath = log.destPath;
    e.mode = log.mode;
    e.algo = log.checksumAlgo;
    e.state = log.state;
    e.startedAt = log.startedAt;
    e.finishedAt = log.finishedAt;
    e.durationMs = log.durationMs;
    e.files = log.totalFiles;
    e.transferred = log.copiedFiles;
    e.skipped = static_cast<std::int64_t>(log.skipped.size());
    e.renamed = static_cast<std::int64_t>(log.renamed.size());
    e.failed = static_cast<std::int64_t>(log.failed.size());
    e.warnings = static_cast<std::int64_t>(log.warnings.size());
    e.reused = log.reused.value_or(0);
    e.bytes = log.totalBytes;
    e.cascadeVia = log.cascadeVia;
    e.elements = log.elements;
    e.clips = log.clips.value_or(std::vector<ClipInfo>{});
    e.scanIncomplete = log.scanIncomplete.value_or(false);
    if (log.continuation) e.ingestNumber = log.continuation->priorIngests + 1;
    e.destRoot = log.destRoot;
    e.destVolume = log.destinationVolume();
    e.excluded = log.excludedFiles.value_or(0);
    e.excludedBytes = log.excludedBytes.value_or(0);
    e.transferredRels = log.transferred;
    e.checksums = log.checksums.value_or(std::vector<ChecksumEntry>{});
    e.logFiles = log.logFiles.value_or(std::vector<std::string>{});
    e.reportLanguage = log.reportLanguage;
    e.deliveredNames = log.deliveredNames.value_or(std::vector<DeliveredName>{});
    if (log.checksumFile && !log.checksumFile->empty()) e.checksumFile = log.checksumFile;
    e.clipsPending = log.clipsPending.value_or(false);
    return e;
}

std::string DayReport::SourceSection::displayName() const {
    std::string shown = SourceLabel::sanitize(label);
    return shown.empty() ? name : shown;
}

std::optional<ReportLanguage> DayReport::recordedLanguage() const {
    std::optional<ReportLanguage> found;
    bool any = false;
    for (const SourceSection& section : sources)
        for (const Entry& entry : section.entries) {
            const ReportLanguage language = ReportLanguage::fromLproj(entry.reportLanguage);
            if (any && found != language) return std::nullopt;
            found = language;
            any = true;
        }
    return found;
}

std::vector<std::string> DayReport::logFileNames() const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const SourceSection& section : sources)
        for (const Entry& entry : section.entries)
            for (const std::string& name : entry.logFiles)
                if (!name.empty() && seen.insert(name).second) out.push_back(name);
    return out;
}

namespace Report {

namespace {

// The keys made for one source path: each remembers its card's volume UUID and labels.
struct SourceKey {
    std::string key;
    std::optional<std::string> uuid;
    std::set<std::string> labels;
};

// Records of one physical card share a key: the same path with the same volume UUID, or,
// without UUIDs, the same label; a record with neither joins the first key of its path.
class SourceKeys {
public:
    std::string keyFor(const TransferLog& log) {
        const std::string base = log.sourcePath.empty() ? log.sourceName : log.sourcePath;
        std::optional<std::string> label;
        if (log.sourceLabel && !UnicodeText::trimHorizontal(*log.sourceLabel).empty()) label = log.sourceLabel;
        const std::optional<std::string>& uuid = log.sourceVolumeUUID;

        std::vector<SourceKey>& keys = byBase_[base];
        SourceKey* chosen = nullptr;
        SourceKey* fallback = nullptr;
        for (SourceKey& candidate : keys) {
            if (uuid && candidate.uuid) {
                if (*uuid == *candidate.uuid) {
                    chosen = &candidate;
                    break;
                }
                continue;
            }
            if (label && !candidate.labels.empty()) {
                if (candidate.labels.contains(*label)) {
                    chosen = &candidate;
                    break;
                }
                continue;
            }
            if (!fallback) fallback = &candidate;
        }
        if (!chosen) chosen = fallback;
        if (!chosen) {
            std::string key = keys.empty() ? base : base + std::string(1, '\0') + std::to_string(keys.size());
            keys.push_back({std::move(key), std::nullopt, {}});
            chosen = &keys.back();
        }
        if (!chosen->uuid) chosen->uuid = uuid;
        if (label) chosen->labels.insert(*label);
        return chosen->key;
    }

private:
    std::unordered_map<std::string, std::vector<SourceKey>> byBase_;
};

std::pair<std::int64_t, std::int64_t> ownFilesAndBytes(const TransferLog& log) {
    if (log.state == "canceled") return {log.copiedFiles, log.copiedBytes};
    return {log.totalFiles, log.totalBytes};
}

void addCounters(DayReport::Totals& totals, const TransferLog& log, std::int64_t files, std::int64_t bytes) {
    totals.files += files;
    totals.bytes += bytes;
    totals.transferred += log.copiedFiles;
    totals.skipped += static_cast<std::int64_t>(log.skipped.size());
    totals.renamed += static_cast<std::int64_t>(log.renamed.size());
    totals.failed += static_cast<std::int64_t>(log.failed.size());
    totals.warnings += static_cast<std::int64_t>(log.warnings.size());
    totals.reused += log.reused.value_or(0);
    totals.excluded += log.excludedFiles.value_or(0);
    totals.excludedBytes += log.excludedBytes.value_or(0);
    if (log.scanIncomplete.value_or(false)) totals.scanIncomplete += 1;
}

}  // namespace

DayReport aggregateDay(const std::vector<TransferLog>& logs, std::string_view day,
                       std::vector<std::string> unreadableRecords) {
    DayReport report;
    report.day = std::string(day);
    report.unreadableRecords = std::move(unreadableRecords);

    SourceKeys sourceKeys;
    std::vector<std::string> keys;
    keys.reserve(logs.size());
    for (const TransferLog& log : logs) keys.push_back(sourceKeys.keyFor(log));

    // A pass that continued into an existing folder of the same card repeats the earlier pass's
    // files: every record of such a pair counts once, at the pair's largest pass.
    const auto pairOf = [&](std::size_t i) { return keys[i] + std::string(1, '\0') + logs[i].destPath; };
    std::unordered_set<std::string> continuedPairs;
    for (std::size_t i = 0; i < logs.size(); ++i)
        if (logs[i].continuation) continuedPairs.insert(pairOf(i));
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> pairLargest;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const std::string pair = pairOf(i);
        if (!continuedPairs.contains(pair)) continue;
        const auto [files, bytes] = ownFilesAndBytes(logs[i]);
        auto& largest = pairLargest[pair];
        largest.first = std::max(largest.first, files);
        largest.second = std::max(largest.second, bytes);
    }

    std::unordered_map<std::string, std::size_t> sectionOf;
    std::unordered_set<std::string> pairsCounted;
    std::unordered_set<std::string> destinationRoots;
    std::unordered_map<std::string, std::size_t> elementIndex;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const TransferLog& log = logs[i];
        const std::string pair = pairOf(i);
        const bool continued = continuedPairs.contains(pair);
        auto [files, bytes] = ownFilesAndBytes(log);
        if (continued) {
            if (pairsCounted.insert(pair).second)
                std::tie(files, bytes) = pairLargest[pair];
            else
                files = bytes = 0;
        }

        addCounters(report.totals, log, files, bytes);
        destinationRoots.insert(log.destRoot);

        auto [where, made] = sectionOf.try_emplace(keys[i], report.sources.size());
        if (made) {
            DayReport::SourceSection section;
            section.name = log.sourceName;
            section.path = log.sourcePath;
            section.label = log.sourceLabel.value_or("");
            report.sources.push_back(std::move(section));
        }
        DayReport::SourceSection& section = report.sources[where->second];
        if (!section.volumeUUID) section.volumeUUID = log.sourceVolumeUUID;
        if (section.label.empty() && log.sourceLabel && !log.sourceLabel->empty()) section.label = *log.sourceLabel;
        section.entries.push_back(DayReport::Entry::from(log));
        section.totals.transfers += 1;
        addCounters(section.totals, log, files, bytes);

        for (const auto& element : log.elements) {
            const std::string& name = element.first;
            const std::string& value = element.second;
            if (value.empty()) continue;
            auto [group, newName] = elementIndex.try_emplace(name, report.elements.size());
            if (newName) report.elements.push_back({name, {}});
            auto& values = report.elements[group->second].groups;
            auto found = std::find_if(values.begin(), values.end(), [&](const auto& g) { return g.value == value; });
            if (found == values.end()) {
                values.push_back({value, 0, 0, 0});
                found = values.end() - 1;
            }
            found->transfers += 1;
            found->files += log.copiedFiles;
            found->bytes += continued ? bytes : log.totalBytes;
        }
    }
    report.totals.transfers = static_cast<std::int64_t>(logs.size());
    report.totals.destinations = static_cast<std::int64_t>(destinationRoots.size());
    report.totals.sources = static_cast<std::int64_t>(report.sources.size());
    report.production = sharedProductionFields(logs);
    return report;
}

DayReport aggregateDay(const std::filesystem::path& logsRoot, std::string_view day) {
    RecordRead read = readDayRecords(logsRoot, day);
    return aggregateDay(read.logs, day, std::move(read.unreadable));
}

}  // namespace Report

}  // namespace marlox
