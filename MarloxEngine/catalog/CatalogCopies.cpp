#include "catalog/CatalogCopies.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "text/UnicodeText.h"

namespace marlox {

namespace {

// Present only with a digest and the name of its algorithm: a digest without one compares with nothing.
std::optional<std::string> algorithmKey(const CatalogEntry& e) {
    if (!e.digest || e.digest->empty() || !e.digestAlgorithm || e.digestAlgorithm->empty()) return std::nullopt;
    return UnicodeText::lowercased(*e.digestAlgorithm);
}

std::optional<std::string> contentKey(const CatalogEntry& e) {
    auto algorithm = algorithmKey(e);
    if (!algorithm) return std::nullopt;
    return *algorithm + ":" + UnicodeText::lowercased(*e.digest);
}

// Newest delivery first, then drive name, then rel; texts by scalar value once composed.
bool listedBefore(const CatalogEntry& a, const CatalogEntry& b) {
    const auto compare = [](const std::string& x, const std::string& y) {
        return x == y ? 0 : UnicodeText::nfc(x).compare(UnicodeText::nfc(y));
    };
    if (const int c = compare(a.location.finishedAt, b.location.finishedAt)) return c > 0;
    if (const int c = compare(a.location.destName, b.location.destName)) return c < 0;
    return compare(a.rel, b.rel) < 0;
}

}  // namespace

std::optional<std::int64_t> CatalogCopyIndex::driveCount(const CatalogEntry& entry) const {
    const auto it = counts.find(Catalog::entryID(entry));
    if (it == counts.end()) return std::nullopt;
    return it->second;
}

namespace Catalog {

std::string entryID(const CatalogEntry& entry) {
    std::string id = entry.location.transferId;
    id += '\0';
    id += entry.rel;
    return id;
}

std::string nameKey(std::string_view name) { return UnicodeText::lowercased(UnicodeText::nfc(name)); }

CatalogCopyMatch copyMatch(const CatalogEntry& a, const CatalogEntry& b) {
    if (entryID(a) == entryID(b)) return CatalogCopyMatch::thisOne;
    const auto algorithmA = algorithmKey(a), algorithmB = algorithmKey(b);
    if (algorithmA && algorithmB && *algorithmA == *algorithmB)
        return contentKey(a) == contentKey(b) ? CatalogCopyMatch::sameContent : CatalogCopyMatch::differentFile;
    if (!a.sizeBytes || !b.sizeBytes) return CatalogCopyMatch::couldNotCompare;
    return *a.sizeBytes == *b.sizeBytes ? CatalogCopyMatch::sameNameAndSize : CatalogCopyMatch::differentFile;
}

CatalogCopies copies(const CatalogEntry& target, const std::vector<CatalogEntry>& among) {
    std::optional<CatalogEntry> head;
    std::vector<CatalogEntry> sameContent, sameSize, different, notCompared;
    for (const CatalogEntry& candidate : among) {
        switch (copyMatch(candidate, target)) {
        case CatalogCopyMatch::thisOne:
            if (!head) head = candidate;
            break;
        case CatalogCopyMatch::sameContent: sameContent.push_back(candidate); break;
        case CatalogCopyMatch::sameNameAndSize: sameSize.push_back(candidate); break;
        case CatalogCopyMatch::differentFile: different.push_back(candidate); break;
        case CatalogCopyMatch::couldNotCompare: notCompared.push_back(candidate); break;
        }
    }
    for (auto* list : {&sameContent, &sameSize, &different, &notCompared})
        std::stable_sort(list->begin(), list->end(), listedBefore);

    CatalogCopies out;
    out.copies.push_back({head ? std::move(*head) : target, CatalogCopyMatch::thisOne});
    for (auto& e : sameContent) out.copies.push_back({std::move(e), CatalogCopyMatch::sameContent});
    for (auto& e : sameSize) out.copies.push_back({std::move(e), CatalogCopyMatch::sameNameAndSize});
    out.differentFiles = std::move(different);
    out.notCompared = std::move(notCompared);
    std::unordered_set<std::string> drives;
    for (const CatalogCopy& copy : out.copies) drives.insert(driveKey(copy.entry.location));
    out.driveCount = std::max<std::int64_t>(1, static_cast<std::int64_t>(drives.size()));
    return out;
}

CatalogCopies copies(const CatalogEntry& target, const CatalogIndex& in) {
    const std::string key = nameKey(target.name);
    std::vector<CatalogEntry> among;
    for (const CatalogEntry& entry : in.entries)
        if (nameKey(entry.name) == key) among.push_back(entry);
    return copies(target, among);
}

CatalogCopies copies(const CatalogEntry& target, const CatalogCopyIndex& in) {
    std::vector<CatalogEntry> among;
    if (const auto it = in.groups.find(nameKey(target.name)); it != in.groups.end())
        for (const std::int32_t at : it->second) among.push_back(in.entries[static_cast<std::size_t>(at)]);
    return copies(target, among);
}

CatalogCopyIndex copyIndex(const CatalogIndex& index) {
    CatalogCopyIndex out;
    out.entries = index.entries;
    for (std::size_t i = 0; i < out.entries.size(); ++i)
        out.groups[nameKey(out.entries[i].name)].push_back(static_cast<std::int32_t>(i));
    out.counts.reserve(out.entries.size());

    using Drives = std::set<std::string>;
    for (const auto& [name, members] : out.groups) {
        if (members.size() == 1) {
            out.counts[entryID(out.entries[static_cast<std::size_t>(members.front())])] = 1;
            continue;
        }
        // The tables mirror the classification: same algorithm means equal digests, otherwise equal sizes.
        std::map<std::string, Drives> byContent;
        std::map<std::int64_t, std::map<std::string, Drives>> bySize;  // size → algorithm key ("" for none)
        for (const std::int32_t at : members) {
            const CatalogEntry& e = out.entries[static_cast<std::size_t>(at)];
            const std::string drive = driveKey(e.location);
            if (const auto content = contentKey(e)) byContent[*content].insert(drive);
            if (e.sizeBytes) bySize[*e.sizeBytes][algorithmKey(e).value_or("")].insert(drive);
        }
        std::map<std::string, Drives> unions;
        for (const std::int32_t at : members) {
            const CatalogEntry& e = out.entries[static_cast<std::size_t>(at)];
            const auto content = contentKey(e);
            const auto algorithm = algorithmKey(e);
            const std::string cacheKey =
                content.value_or("") + "|" + (e.sizeBytes ? std::to_string(*e.sizeBytes) : std::string());
            auto [cached, isNew] = unions.try_emplace(cacheKey);
            if (isNew) {
                if (content) cached->second = byContent[*content];
                if (e.sizeBytes)
                    for (const auto& [other, drives] : bySize[*e.sizeBytes])
                        if (!algorithm || other != *algorithm) cached->second.insert(drives.begin(), drives.end());
            }
            const Drives& drives = cached->second;
            const bool own = drives.contains(driveKey(e.location));
            out.counts[entryID(e)] = static_cast<std::int32_t>(drives.size() + (own ? 0 : 1));
        }
    }
    return out;
}

}  // namespace Catalog
}  // namespace marlox
