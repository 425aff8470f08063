#pragma once
// The catalog's values: where and when one transfer delivered files, one file at one such
// place, the result of one build with the counts that say how complete it is, and one
// destination drive. Plain values rebuilt from the transfer records on demand; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Clock.h"

namespace marlox {

// The delivery of one transfer record.
struct CatalogLocation {
    std::string day;  // the day the record is catalogued under, "yyyy-MM-dd"
    std::string transferId;
    std::optional<std::string> zidodevGroupId = std::nullopt;
    std::string destName;                                // the drive's display name
    std::optional<std::string> destKind = std::nullopt;  // a VolumeKind raw value as recorded
    std::string destPath;                                // the transfer's folder
    std::optional<std::string> destRoot = std::nullopt;
    std::optional<std::string> destVolumeUUID = std::nullopt;
    std::string label;
    std::string sourceName;
    std::string finishedAt;  // ISO-8601 as recorded; ordered as text
    std::string state;
    std::optional<std::string> mode = std::nullopt;  // a CopyMode or retired mode name as recorded
    std::optional<std::string> production = std::nullopt;

    friend bool operator==(const CatalogLocation&, const CatalogLocation&) = default;
    // Every field under its own name; absent optionals left out.
    nlohmann::ordered_json toJson() const;
    // None when a required field is missing or a field has the wrong type; null optionals are absent.
    static std::optional<CatalogLocation> fromJson(const nlohmann::json& json);
};

// One file at one delivery location.
struct CatalogEntry {
    std::string name;                                     // the last component of rel
    std::string rel;                                      // as the record lists it, "/" between components
    std::optional<std::string> sourceRel = std::nullopt;  // the path on the card before renaming
    std::optional<std::int64_t> sizeBytes = std::nullopt;
    std::optional<std::string> digest = std::nullopt;
    std::optional<std::string> digestAlgorithm = std::nullopt;  // none whenever digest is none
    std::optional<double> durationSec = std::nullopt;
    CatalogLocation location;
    std::optional<std::string> codec = std::nullopt;
    std::optional<std::int64_t> width = std::nullopt;
    std::optional<std::int64_t> height = std::nullopt;
    std::optional<std::string> thumbnailPath = std::nullopt;
    // Not copied: already at the destination and proven identical.
    bool provenPresent = false;

    friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
    nlohmann::ordered_json toJson() const;
    // `provenPresent` may be absent (false).
    static std::optional<CatalogEntry> fromJson(const nlohmann::json& json);
};

// The result of one build.
struct CatalogIndex {
    // What an empty search result can be said to cover.
    struct EveryRecordButUnplaced {
        std::int64_t count = 0;  // skipped files without a known place
        friend bool operator==(const EveryRecordButUnplaced&, const EveryRecordButUnplaced&) = default;
    };
    struct EveryRecord {
        friend bool operator==(const EveryRecord&, const EveryRecord&) = default;
    };
    struct PartOfRecords {
        friend bool operator==(const PartOfRecords&, const PartOfRecords&) = default;
    };
    using NotFoundReach = std::variant<EveryRecordButUnplaced, EveryRecord, PartOfRecords>;

    std::vector<CatalogEntry> entries;   // in build order
    std::int64_t logCount = 0;           // records read and placed on a day
    std::int64_t daysCovered = 0;        // day folders visited
    std::int64_t skippedUnreadable = 0;  // record files that could not be read or decoded
    std::int64_t unlistedDays = 0;       // day folders (or the root) that could not be listed
    bool cancelled = false;
    Moment builtAt{};
    std::int64_t unplacedRecords = 0;  // read but placed on no day
    std::int64_t unplacedSkipped = 0;  // skipped files whose place the record does not give

    bool isComplete() const {
        return skippedUnreadable == 0 && unlistedDays == 0 && unplacedRecords == 0 && !cancelled;
    }
    NotFoundReach notFoundReach() const;

    friend bool operator==(const CatalogIndex&, const CatalogIndex&) = default;
};

// One destination drive of the catalog.
struct DriveSummary {
    std::string name;
    std::optional<std::string> kind = std::nullopt;
    std::optional<std::string> volumeUUID = std::nullopt;
    std::int64_t fileCount = 0;
    std::int64_t totalBytes = 0;  // unknown sizes count 0
    std::string firstDay;
    std::string lastDay;
    std::int64_t dayCount = 0;
    std::string key;  // "uuid:<uuid>" or "name:<name>"

    // With no key, the key follows from the UUID (even an empty one), else the name.
    static DriveSummary make(std::string name, std::optional<std::string> kind, std::optional<std::string> volumeUUID,
                             std::int64_t fileCount, std::int64_t totalBytes, std::string firstDay, std::string lastDay,
                             std::int64_t dayCount, std::optional<std::string> key = std::nullopt);

    bool identifiedByNameOnly() const { return !volumeUUID.has_value(); }
    friend bool operator==(const DriveSummary&, const DriveSummary&) = default;
};

namespace Catalog {

// The drive key of a delivery: "uuid:" and the recorded UUID (even an empty one), else "name:"
// and the destination name; exact text, letter case counts.
std::string driveKey(const CatalogLocation& location);
// The name without its last extension (".mov"); a name that starts with its only dot keeps it.
std::string withoutExtension(std::string_view name);
// The camera reel of an entry, from the card name when the file was renamed at delivery.
std::optional<std::string> reel(const CatalogEntry& entry);

}  // namespace Catalog
}  // namespace marlox
