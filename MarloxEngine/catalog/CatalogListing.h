#pragma once
// What the catalog browser works out over a list of entries: the totals, the all-drives order,
// the facets worth offering, the timecode column hooks, and the restore wants of files picked
// by hand. Pure functions over values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogCopies.h"
#include "catalog/CatalogFacets.h"
#include "catalog/CatalogRecords.h"
#include "model/TimelineWants.h"

namespace marlox {

struct CatalogSummary {
    std::int64_t clips = 0;
    double seconds = 0;  // recorded durations that are finite and not negative
    std::int64_t timedClips = 0;
    std::int64_t bytes = 0;
    std::int64_t sizedClips = 0;

    // Whether the byte total covers every listed file.
    bool sizeIsComplete() const { return sizedClips == clips; }
    friend bool operator==(const CatalogSummary&, const CatalogSummary&) = default;
};

namespace Catalog {

CatalogSummary summary(const std::vector<CatalogEntry>& entries);
// Newest day first, then drive name and path in file-manager order.
std::vector<CatalogEntry> allDrivesEntries(const CatalogIndex& index);
// An entry holds no timecode, so no list offers a timecode column.
inline std::optional<std::string> timecode(const CatalogEntry&) { return std::nullopt; }
inline bool carriesTimecode(const std::vector<CatalogEntry>&) { return false; }
// Day, reel, codec, production, and copies only with a copy index.
std::vector<CatalogFacet> shownFacets(const std::vector<CatalogEntry>& entries, const CatalogCopyIndex* copies);
// One event per distinct name, in file-manager order: what a restore of these files asks for.
TimelineWants restoreWants(const std::vector<CatalogEntry>& entries);

}  // namespace Catalog
}  // namespace marlox
