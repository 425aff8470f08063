#pragma once
// Narrowing a list of catalogued files by facets: day, camera, reel, codec, production and on
// how many drives a file exists. The value of each facet for one entry, the counted options of
// a facet over a list, the filter and its application, and the display texts of values. Pure
// functions over values; any thread.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogCopies.h"
#include "catalog/CatalogRecords.h"

namespace marlox {

class CatalogFacet {
public:
    enum Value : std::uint8_t { day, camera, reel, codec, production, copies };

    constexpr CatalogFacet(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(CatalogFacet a, CatalogFacet b) { return a.value_ == b.value_; }
    friend constexpr bool operator<(CatalogFacet a, CatalogFacet b) { return a.value_ < b.value_; }

    static constexpr std::array<CatalogFacet, 6> allCases() { return {day, camera, reel, codec, production, copies}; }
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    static std::optional<CatalogFacet> fromRawValue(std::string_view raw);
    // "Day", … in the interface language.
    std::string label() const;

private:
    Value value_;
};

struct CatalogFacetOption {
    std::optional<std::string> value = std::nullopt;  // none: the entries without a value
    std::int64_t count = 0;

    // The value, or U+0000 "unknown" for the bucket without one.
    std::string id() const;
    friend bool operator==(const CatalogFacetOption&, const CatalogFacetOption&) = default;
};

// The value picked per facet; a facet present with no value picks the entries without one.
struct CatalogFilter {
    std::map<CatalogFacet, std::optional<std::string>> selected;

    bool isEmpty() const { return selected.empty(); }
    friend bool operator==(const CatalogFilter&, const CatalogFilter&) = default;
};

namespace Catalog {

std::optional<std::string> facetValue(const CatalogEntry& entry, CatalogFacet facet, const CatalogCopyIndex* copies);
// Present values with their counts (days newest first, the others in file-manager order), then
// the entries without a value.
std::vector<CatalogFacetOption> facetOptions(const std::vector<CatalogEntry>& entries, CatalogFacet facet,
                                             const CatalogCopyIndex* copies);
// The entries with every picked value, in their order.
std::vector<CatalogEntry> apply(const CatalogFilter& filter, const std::vector<CatalogEntry>& entries,
                                const CatalogCopyIndex* copies);
// The value, or "unknown", in the interface language.
std::string facetValueLabel(const std::optional<std::string>& value);
// As above; copies values read "1 drive", "2 drives", "3 or more drives".
std::string facetValueLabel(const std::optional<std::string>& value, CatalogFacet facet);

}  // namespace Catalog
}  // namespace marlox
