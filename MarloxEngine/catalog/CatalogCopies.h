#pragma once
// Where else one delivered file lies and on how many distinct drives it exists, told apart by
// name, recorded digest and recorded size only, so it works with every drive disconnected; and
// the copy index that gives every entry's drive count at once. Pure functions over values; a
// copy index is immutable and may be handed between threads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/CatalogRecords.h"

namespace marlox {

enum class CatalogCopyMatch : std::uint8_t {
    thisOne,          // the same delivery
    sameContent,      // equal digests made with the same algorithm
    sameNameAndSize,  // digests not comparable, equal recorded sizes
    differentFile,    // same algorithm and different digests, or different sizes
    couldNotCompare,  // digests not comparable and a size not recorded
};

inline bool isCopy(CatalogCopyMatch match) {
    return match == CatalogCopyMatch::thisOne || match == CatalogCopyMatch::sameContent ||
           match == CatalogCopyMatch::sameNameAndSize;
}

struct CatalogCopy {
    CatalogEntry entry;
    CatalogCopyMatch match = CatalogCopyMatch::thisOne;
    friend bool operator==(const CatalogCopy&, const CatalogCopy&) = default;
};

struct CatalogCopies {
    std::vector<CatalogCopy> copies;  // the entry first, then same content, then same name and size
    std::vector<CatalogEntry> differentFiles;
    std::vector<CatalogEntry> notCompared;
    std::int64_t driveCount = 1;  // distinct drives among copies
    friend bool operator==(const CatalogCopies&, const CatalogCopies&) = default;
};

// Prepared once per catalog index: entries grouped by name key, and every entry's drive count.
struct CatalogCopyIndex {
    std::vector<CatalogEntry> entries;
    std::unordered_map<std::string, std::vector<std::int32_t>> groups;  // name key → positions, ascending
    std::unordered_map<std::string, std::int32_t> counts;               // entry ID → drive count

    // None for an entry of another catalog index.
    std::optional<std::int64_t> driveCount(const CatalogEntry& entry) const;
};

namespace Catalog {

// The transfer id, U+0000, rel: two entries with one ID are one delivery.
std::string entryID(const CatalogEntry& entry);
// NFC, lower-cased without a locale: the key under which names are one file name.
std::string nameKey(std::string_view name);

// How `a` stands to `b`; names are not compared (callers pass entries of one name key).
CatalogCopyMatch copyMatch(const CatalogEntry& a, const CatalogEntry& b);
CatalogCopies copies(const CatalogEntry& target, const std::vector<CatalogEntry>& among);
CatalogCopies copies(const CatalogEntry& target, const CatalogIndex& in);
CatalogCopies copies(const CatalogEntry& target, const CatalogCopyIndex& in);
CatalogCopyIndex copyIndex(const CatalogIndex& index);

}  // namespace Catalog
}  // namespace marlox
