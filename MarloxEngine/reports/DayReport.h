#pragma once
// What a transfer or day report shows, aggregated from the records of a day: totals, one
// section per source card with one entry per destination record, element groups, the
// production fields every record shares and the records that could not be read. Plain values
// and pure functions; any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ClipMeta.h"
#include "model/CopyProgress.h"
#include "model/Volume.h"
#include "records/TransferLog.h"
#include "reports/ReportBranding.h"
#include "text/Language.h"

namespace marlox {

struct DayReport {
    // Day totals count sources and distinct destinations; a section's leave those 0.
    struct Totals {
        std::int64_t sources = 0;
        std::int64_t destinations = 0;
        std::int64_t transfers = 0;
        std::int64_t files = 0;
        std::int64_t bytes = 0;
        std::int64_t transferred = 0;
        std::int64_t skipped = 0;
        std::int64_t renamed = 0;
        std::int64_t failed = 0;
        std::int64_t warnings = 0;
        std::int64_t reused = 0;
        std::int64_t excluded = 0;
        std::int64_t excludedBytes = 0;
        std::int64_t scanIncomplete = 0;
        friend bool operator==(const Totals&, const Totals&) = default;
    };

    // One transfer to one destination, as its record tells it.
    struct Entry {
        std::string id;
        std::string destName;
        std::string destPath;
        std::string mode;  // stored code
        std::optional<std::string> algo;
        std::string state;  // stored code
        std::string startedAt;
        std::string finishedAt;
        double durationMs = 0;
        std::int64_t files = 0;  // the record's totalFiles
        std::int64_t transferred = 0;
        std::int64_t skipped = 0;
        std::int64_t renamed = 0;
        std::int64_t failed = 0;
        std::int64_t warnings = 0;
        std::int64_t reused = 0;
        std::int64_t bytes = 0;  // the record's totalBytes
        std::optional<std::string> cascadeVia;
        std::map<std::string, std::string> elements;
        std::vector<ClipInfo> clips;
        bool scanIncomplete = false;
        std::optional<std::int64_t> ingestNumber;  // continuation's prior ingests + 1
        std::string destRoot;
        std::optional<DestinationVolume> destVolume;
        std::int64_t excluded = 0;
        std::int64_t excludedBytes = 0;
        std::vector<std::string> transferredRels;
        std::vector<ChecksumEntry> checksums;
        std::vector<std::string> logFiles;
        std::optional<std::string> reportLanguage;
        std::vector<DeliveredName> deliveredNames;
        std::optional<std::string> checksumFile;  // none when empty
        bool clipsPending = false;

        static Entry from(const TransferLog& log);
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // One source card of the day.
    struct SourceSection {
        std::string name;
        std::string path;
        std::vector<Entry> entries;
        Totals totals;
        std::string label;
        std::optional<std::string> volumeUUID;

        // The sanitized label, else the name.
        std::string displayName() const;
        friend bool operator==(const SourceSection&, const SourceSection&) = default;
    };

    struct ElementValueGroup {
        std::string value;
        std::int64_t transfers = 0;
        std::int64_t files = 0;
        std::int64_t bytes = 0;
        friend bool operator==(const ElementValueGroup&, const ElementValueGroup&) = default;
    };

    struct ElementGroup {
        std::string key;
        std::vector<ElementValueGroup> groups;
        friend bool operator==(const ElementGroup&, const ElementGroup&) = default;
    };

    std::string day;
    Totals totals;
    std::vector<SourceSection> sources;
    std::vector<ElementGroup> elements;
    std::vector<ProductionField> production;
    std::vector<std::string> unreadableRecords;

    // The one language every entry was written in; none when they differ or there are none.
    std::optional<ReportLanguage> recordedLanguage() const;
    // The record file names the entries list, each once, first occurrence kept.
    std::vector<std::string> logFileNames() const;

    friend bool operator==(const DayReport&, const DayReport&) = default;
};

namespace Report {

// The model of records in the order given. A card offloaded in several passes into one
// folder is counted once, at its largest pass.
DayReport aggregateDay(const std::vector<TransferLog>& logs, std::string_view day,
                       std::vector<std::string> unreadableRecords = {});
// One local day read from the logs root and aggregated, unreadable records named.
DayReport aggregateDay(const std::filesystem::path& logsRoot, std::string_view day);

}  // namespace Report

}  // namespace marlox
