#include "catalog/CatalogSearch.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "media/MediaScan.h"
#include "text/NaturalOrder.h"
#include "text/UnicodeText.h"

namespace marlox::Catalog {

namespace {

constexpr std::uint8_t notWorkedOut = 254;
constexpr std::uint8_t noMatch = 255;
constexpr std::uint8_t noRank = 127;

bool startsWith(std::string_view key, std::string_view needle) { return key.starts_with(needle); }
bool contains(std::string_view key, std::string_view needle) { return key.find(needle) != std::string_view::npos; }

}  // namespace

void KeyStore::append(const std::optional<std::string>& key) {
    constexpr std::size_t cap = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (key) {
        const std::string composed = UnicodeText::nfc(*key);
        if (bytes.size() < cap && composed.size() < cap - bytes.size()) {
            start.push_back(static_cast<std::int32_t>(bytes.size()));
            length.push_back(static_cast<std::int32_t>(composed.size()));
            bytes.insert(bytes.end(), composed.begin(), composed.end());
            return;
        }
    }
    start.push_back(0);
    length.push_back(-1);
}

std::string_view KeyStore::at(std::size_t slot) const {
    if (length[slot] < 0) return {};
    return {reinterpret_cast<const char*>(bytes.data()) + start[slot], static_cast<std::size_t>(length[slot])};
}

bool SearchIndex::matches(const CatalogIndex& index) const {
    return index.builtAt == index_.builtAt && index.entries.size() == index_.entries.size() &&
           index.logCount == index_.logCount;
}

bool deliveredBefore(const CatalogEntry& a, const CatalogEntry& b) {
    if (a.location.finishedAt != b.location.finishedAt) return a.location.finishedAt > b.location.finishedAt;
    if (a.location.destName != b.location.destName) return a.location.destName < b.location.destName;
    return a.rel < b.rel;
}

SearchIndex searchIndex(CatalogIndex index) {
    SearchIndex s;
    const std::size_t count = index.entries.size();
    s.nameOf_.reserve(count);
    s.groupOf_.reserve(count);
    s.sourceRels_.start.reserve(count);
    s.sourceRels_.length.reserve(count);
    s.rels_.start.reserve(count);
    s.rels_.length.reserve(count);
    // Exact names are equal as text when their NFC forms are.
    std::unordered_map<std::string, std::int32_t> nameIds;
    std::unordered_map<std::string, std::int32_t> groupIds;
    for (const CatalogEntry& entry : index.entries) {
        const std::string lower = UnicodeText::lowercased(entry.name);
        const auto [name, newName] = nameIds.try_emplace(UnicodeText::nfc(entry.name), 0);
        if (newName) {
            name->second = static_cast<std::int32_t>(nameIds.size() - 1);
            const std::string stem = withoutExtension(entry.name);
            s.names_.append(lower);
            s.stems_.append(UnicodeText::lowercased(stem));
            s.reels_.push_back(MediaScan::reelToken(stem));
            s.nameOrder_.push_back(NaturalOrder::standardSortKey(entry.name));
        }
        s.nameOf_.push_back(name->second);
        const auto [group, newGroup] = groupIds.try_emplace(lower, static_cast<std::int32_t>(groupIds.size()));
        s.groupOf_.push_back(group->second);
        s.sourceRels_.append(entry.sourceRel ? std::optional(UnicodeText::lowercased(*entry.sourceRel)) : std::nullopt);
        s.rels_.append(UnicodeText::lowercased(entry.rel));
    }
    s.groupCount_ = static_cast<std::int32_t>(groupIds.size());
    s.index_ = std::move(index);
    return s;
}

std::vector<Hit> query(const SearchIndex& s, std::string_view text, int limit) {
    const std::string trimmed = UnicodeText::trimmingWhitespace(text);
    const std::string needle = UnicodeText::lowercased(trimmed);
    if (needle.empty() || limit < 1) return {};
    const std::optional<std::string> queryReel = MediaScan::reelToken(trimmed);
    const std::vector<CatalogEntry>& entries = s.index_.entries;

    std::vector<std::uint8_t> nameRank(s.reels_.size(), notWorkedOut);
    const auto rankOfName = [&](std::size_t n) -> std::uint8_t {
        std::uint8_t& rank = nameRank[n];
        if (rank != notWorkedOut) return rank;
        const std::string_view name = s.names_.at(n), stem = s.stems_.at(n);
        const bool hasName = s.names_.has(n), hasStem = s.stems_.has(n);
        if ((hasName && name == needle) || (hasStem && stem == needle))
            rank = 0;
        else if ((hasName && startsWith(name, needle)) || (hasStem && startsWith(stem, needle)))
            rank = 1;
        else if (queryReel && s.reels_[n] && UnicodeText::canonicallyEqual(*queryReel, *s.reels_[n]))
            rank = 2;
        else if (hasName && contains(name, needle))
            rank = 3;
        else
            rank = noMatch;
        return rank;
    };
    const auto rankOf = [&](std::size_t i) -> std::uint8_t {
        const std::uint8_t byName = rankOfName(static_cast<std::size_t>(s.nameOf_[i]));
        if (byName != noMatch) return byName;
        for (const KeyStore* keys : {&s.sourceRels_, &s.rels_}) {
            if (!keys->has(i)) continue;
            const std::string_view key = keys->at(i);
            if (startsWith(key, needle)) return 4;
            if (contains(key, needle)) return 5;
        }
        return noMatch;
    };

    // Each name group's best rank and representative, in order of first match.
    std::vector<std::uint8_t> best(static_cast<std::size_t>(s.groupCount_), noRank);
    std::vector<std::int32_t> representative(static_cast<std::size_t>(s.groupCount_), -1);
    std::vector<std::int32_t> matched;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint8_t rank = rankOf(i);
        if (rank == noMatch) continue;
        const auto g = static_cast<std::size_t>(s.groupOf_[i]);
        if (representative[g] < 0) {
            matched.push_back(static_cast<std::int32_t>(g));
            best[g] = rank;
            representative[g] = static_cast<std::int32_t>(i);
        } else {
            best[g] = std::min(best[g], rank);
            if (deliveredBefore(entries[i], entries[static_cast<std::size_t>(representative[g])]))
                representative[g] = static_cast<std::int32_t>(i);
        }
    }

    const auto comesBefore = [&](std::int32_t a, std::int32_t b) {
        const auto ga = static_cast<std::size_t>(a), gb = static_cast<std::size_t>(b);
        if (best[ga] != best[gb]) return best[ga] < best[gb];
        const auto ia = static_cast<std::size_t>(representative[ga]), ib = static_cast<std::size_t>(representative[gb]);
        const std::string& fa = entries[ia].location.finishedAt;
        const std::string& fb = entries[ib].location.finishedAt;
        if (fa != fb) return fa > fb;
        // Keys made once per name: ranking thousands of ties collates no pair again.
        return s.nameOrder_[static_cast<std::size_t>(s.nameOf_[ia])] <
               s.nameOrder_[static_cast<std::size_t>(s.nameOf_[ib])];
    };
    // The best `limit` groups by bounded insertion; ties keep their order of first match.
    const auto wanted = static_cast<std::size_t>(limit);
    std::vector<std::int32_t> held;
    held.reserve(std::min(wanted, matched.size()));
    for (const std::int32_t g : matched) {
        if (held.size() == wanted) {
            if (!comesBefore(g, held.back())) continue;
            held.pop_back();
        }
        held.insert(std::upper_bound(held.begin(), held.end(), g, comesBefore), g);
    }

    std::vector<std::int32_t> slotOf(static_cast<std::size_t>(s.groupCount_), -1);
    for (std::size_t k = 0; k < held.size(); ++k)
        slotOf[static_cast<std::size_t>(held[k])] = static_cast<std::int32_t>(k);
    std::vector<std::vector<std::size_t>> positions(held.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int32_t slot = slotOf[static_cast<std::size_t>(s.groupOf_[i])];
        if (slot >= 0 && rankOf(i) != noMatch) positions[static_cast<std::size_t>(slot)].push_back(i);
    }
    std::vector<Hit> hits;
    hits.reserve(held.size());
    for (auto& list : positions) {
        std::stable_sort(list.begin(), list.end(),
                         [&](std::size_t a, std::size_t b) { return deliveredBefore(entries[a], entries[b]); });
        Hit hit;
        hit.entries.reserve(list.size());
        for (const std::size_t i : list) hit.entries.push_back(entries[i]);
        hit.name = hit.entries.front().name;
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::vector<Hit> query(const CatalogIndex& index, std::string_view text, int limit) {
    if (UnicodeText::trimmingWhitespace(text).empty() || limit < 1) return {};
    return query(searchIndex(index), text, limit);
}

}  // namespace marlox::Catalog
