#include "catalog/CatalogFacets.h"

#include <algorithm>
#include <unordered_map>

#include "media/CodecName.h"
#include "text/EngineText.h"
#include "text/NaturalOrder.h"
#include "text/UnicodeText.h"

namespace marlox {

std::string_view CatalogFacet::rawValue() const {
    switch (value_) {
    case day: return "day";
    case camera: return "camera";
    case reel: return "reel";
    case codec: return "codec";
    case production: return "production";
    case copies: break;
    }
    return "copies";
}

std::optional<CatalogFacet> CatalogFacet::fromRawValue(std::string_view raw) {
    for (const CatalogFacet facet : allCases())
        if (facet.rawValue() == raw) return facet;
    return std::nullopt;
}

std::string CatalogFacet::label() const {
    switch (value_) {
    case day: return appText("Day");
    case camera: return appText("Camera");
    case reel: return appText("Reel");
    case codec: return appText("Codec");
    case production: return appText("Production");
    case copies: break;
    }
    return appText("Copies");
}

std::string CatalogFacetOption::id() const { return value ? *value : std::string("\0unknown", 8); }

namespace Catalog {

std::optional<std::string> facetValue(const CatalogEntry& entry, CatalogFacet facet, const CatalogCopyIndex* copies) {
    switch (facet.value()) {
    case CatalogFacet::day: return entry.location.day;
    case CatalogFacet::camera: return std::nullopt;
    case CatalogFacet::reel: return reel(entry);
    case CatalogFacet::codec: {
        if (!entry.codec) return std::nullopt;
        auto name = CodecName::display(*entry.codec);
        if (name.empty()) return std::nullopt;
        return name;
    }
    case CatalogFacet::production: return entry.location.production;
    case CatalogFacet::copies: break;
    }
    if (!copies) return std::nullopt;
    const auto count = copies->driveCount(entry);
    if (!count) return std::nullopt;
    return *count >= 3 ? std::string("3+") : std::to_string(*count);
}

std::vector<CatalogFacetOption> facetOptions(const std::vector<CatalogEntry>& entries, CatalogFacet facet,
                                             const CatalogCopyIndex* copies) {
    std::unordered_map<std::string, std::int64_t> counts;
    std::int64_t unknown = 0;
    for (const CatalogEntry& entry : entries) {
        if (auto value = facetValue(entry, facet, copies))
            ++counts[std::move(*value)];
        else
            ++unknown;
    }
    std::vector<CatalogFacetOption> options;
    options.reserve(counts.size() + 1);
    for (auto& [value, count] : counts) options.push_back({value, count});
    std::sort(options.begin(), options.end(), [&](const CatalogFacetOption& a, const CatalogFacetOption& b) {
        if (facet == CatalogFacet::day) return *a.value > *b.value;
        const int c = NaturalOrder::standardCompare(*a.value, *b.value);
        return c != 0 ? c < 0 : *a.value < *b.value;
    });
    if (unknown > 0) options.push_back({std::nullopt, unknown});
    return options;
}

std::vector<CatalogEntry> apply(const CatalogFilter& filter, const std::vector<CatalogEntry>& entries,
                                const CatalogCopyIndex* copies) {
    if (filter.isEmpty()) return entries;
    std::vector<CatalogEntry> out;
    for (const CatalogEntry& entry : entries) {
        const bool passes = std::all_of(filter.selected.begin(), filter.selected.end(), [&](const auto& picked) {
            const auto value = facetValue(entry, picked.first, copies);
            if (!value || !picked.second) return !value && !picked.second;
            return UnicodeText::canonicallyEqual(*value, *picked.second);
        });
        if (passes) out.push_back(entry);
    }
    return out;
}

std::string facetValueLabel(const std::optional<std::string>& value) { return value ? *value : appText("unknown"); }

std::string facetValueLabel(const std::optional<std::string>& value, CatalogFacet facet) {
    if (facet != CatalogFacet::copies || !value) return facetValueLabel(value);
    if (*value == "1" || *value == "2") return appText("%lld drives", {static_cast<std::int64_t>((*value)[0] - '0')});
    if (*value == "3+") return appText("3 or more drives");
    return *value;
}

}  // namespace Catalog
}  // namespace marlox
