#include "catalog/CatalogListing.h"

#include <algorithm>
#include <cmath>

#include "model/Transfer.h"
#include "text/NaturalOrder.h"

namespace marlox::Catalog {

CatalogSummary summary(const std::vector<CatalogEntry>& entries) {
    CatalogSummary s;
    s.clips = static_cast<std::int64_t>(entries.size());
    for (const CatalogEntry& e : entries) {
        if (e.durationSec && std::isfinite(*e.durationSec) && *e.durationSec >= 0) {
            s.seconds += *e.durationSec;
            ++s.timedClips;
        }
        if (e.sizeBytes) {
            s.bytes = saturatingAdd(s.bytes, *e.sizeBytes);
            ++s.sizedClips;
        }
    }
    return s;
}

std::vector<CatalogEntry> allDrivesEntries(const CatalogIndex& index) {
    std::vector<CatalogEntry> out = index.entries;
    std::stable_sort(out.begin(), out.end(), [](const CatalogEntry& a, const CatalogEntry& b) {
        if (a.location.day != b.location.day) return a.location.day > b.location.day;
        if (const int c = NaturalOrder::standardCompare(a.location.destName, b.location.destName)) return c < 0;
        return NaturalOrder::standardCompare(a.rel, b.rel) < 0;
    });
    return out;
}

std::vector<CatalogFacet> shownFacets(const std::vector<CatalogEntry>&, const CatalogCopyIndex* copies) {
    std::vector<CatalogFacet> facets{CatalogFacet::day, CatalogFacet::reel, CatalogFacet::codec,
                                     CatalogFacet::production};
    if (copies) facets.push_back(CatalogFacet::copies);
    return facets;
}

TimelineWants restoreWants(const std::vector<CatalogEntry>& entries) {
    TimelineWants wants;
    for (const CatalogEntry& e : entries) wants.names.insert(e.name);
    std::vector<std::string> ordered(wants.names.begin(), wants.names.end());
    std::stable_sort(ordered.begin(), ordered.end(), NaturalOrder::standardLess);
    for (std::string& name : ordered) wants.events.push_back({std::nullopt, std::move(name)});
    return wants;
}

}  // namespace marlox::Catalog
