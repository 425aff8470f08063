#pragma once
// Finding delivered files by a typed text across every drive and day. The search index is built
// once per catalog (every key folded, composed and packed as UTF-8 bytes, entries grouped by
// name); each keystroke then compares raw bytes, tests each distinct name once and keeps only
// the best `limit` name groups. Immutable values; pure functions; any thread, in parallel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogRecords.h"

namespace marlox::Catalog {

// One file name (letter case ignored) with every matching delivery of it, newest first.
struct Hit {
    std::string name;  // the first entry's name, in its own letter case
    std::vector<CatalogEntry> entries;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// Byte keys one after another, with a start and a length per slot (-1: no key).
struct KeyStore {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> start;
    std::vector<std::int32_t> length;

    // The key's NFC form; none gives a missing key. Stores cap at 2^31 bytes: a key that would
    // pass it is kept as missing rather than wrapping an offset.
    void append(const std::optional<std::string>& key);
    std::string_view at(std::size_t slot) const;
    bool has(std::size_t slot) const { return length[slot] >= 0; }
};

class SearchIndex {
public:
    const CatalogIndex& index() const { return index_; }
    // Built from a catalog of the same build: same time, entry count and record count.
    bool matches(const CatalogIndex& index) const;

private:
    friend SearchIndex searchIndex(CatalogIndex index);
    friend std::vector<Hit> query(const SearchIndex& search, std::string_view text, int limit);

    CatalogIndex index_;
    std::vector<std::int32_t> nameOf_;   // per entry: id of its exact name
    std::vector<std::int32_t> groupOf_;  // per entry: id of its case-folded name
    std::int32_t groupCount_ = 0;
    KeyStore names_;                                 // per name id: lower-cased
    KeyStore stems_;                                 // per name id: lower-cased, without the extension
    std::vector<std::optional<std::string>> reels_;  // per name id
    std::vector<std::string> nameOrder_;             // per name id: its collation key in file-manager order
    KeyStore sourceRels_;                            // per entry: lower-cased card path
    KeyStore rels_;                                  // per entry: lower-cased destination path
};

SearchIndex searchIndex(CatalogIndex index);
// At most `limit` hits, strongest match first, then the newest delivery; empty for a blank text
// or a limit below 1.
std::vector<Hit> query(const SearchIndex& search, std::string_view text, int limit);
// One query without keeping the search index.
std::vector<Hit> query(const CatalogIndex& index, std::string_view text, int limit);

// Delivery order: later finishedAt first, then drive name, then rel (plain text order).
bool deliveredBefore(const CatalogEntry& a, const CatalogEntry& b);

}  // namespace marlox::Catalog
