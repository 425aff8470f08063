#include "copy/Placement.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "base/PathText.h"
#include "base/Utf8.h"
#include "copy/FileNaming.h"
#include "copy/SourceScan.h"
#include "hashlists/Manifest.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox::CopyEngine {
namespace {

// Non-empty "/"-separated components.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

// Whether the first `count` components of `path` name the same folders as `base`.
bool sameLeadingKeys(const std::vector<std::string_view>& path, const std::vector<std::string>& baseKeys) {
    for (std::size_t i = 0; i < baseKeys.size(); ++i)
        if (nameKey(path[i]) != baseKeys[i]) return false;
    return true;
}

std::vector<std::string> keysOf(const std::vector<std::string_view>& parts) {
    std::vector<std::string> keys;
    keys.reserve(parts.size());
    for (auto part : parts) keys.push_back(nameKey(part));
    return keys;
}

std::set<std::string> composed(const std::set<std::string>& values) {
    std::set<std::string> out;
    for (const auto& v : values) out.insert(UnicodeText::nfc(v));
    return out;
}

}  // namespace

std::string nameKey(std::string_view name) { return UnicodeText::foldedKey(name); }

std::vector<std::string> entryKeys(const std::vector<ChecksumEntry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries) keys.push_back(nameKey(e.rel));
    return keys;
}

std::vector<std::string> manifestRelKeys(const std::vector<Placed>& placed) {
    std::vector<std::string> keys;
    keys.reserve(placed.size());
    for (const auto& p : placed) keys.push_back(nameKey(p.manifestRel()));
    return keys;
}

std::string manifestRel(std::string_view destRel, std::string_view base, bool perFile) {
    if (!perFile && !base.empty() && destRel.size() > base.size() && destRel.starts_with(base) &&
        destRel[base.size()] == '/')
        return std::string(destRel.substr(base.size() + 1));
    return std::string(destRel);
}

std::string manifestBase(const ManifestReservation& r) {
    return r.organizeManifestName ? *r.organizeManifestName : PathText::lastComponent(r.folderName);
}

std::vector<std::string> reservedManifestRels(const ManifestReservation& r) {
    if (!r.mode.hashes()) return {};
    const std::string name = manifestBase(r);
    const bool pro = r.mode == CopyMode::pro;
    std::vector<std::string> rels;
    if (!(pro && !r.writeHashFile)) rels.push_back(joinPath({r.base, Manifest::checksumListName(name, r.algorithm)}));
    if (pro && r.writeClassicMHL && r.algorithm.supportsClassicMHL()) rels.push_back(joinPath({r.base, name + ".mhl"}));
    if (r.legacyKind) rels.push_back(joinPath({r.base, fmt::format("{}.{}", name, r.legacyKind->checksumExtension())}));
    return rels;
}

std::string reservedFolderAlternate(const std::vector<std::string>& plannedRels, std::string_view base) {
    const std::vector<std::string> baseKeys = keysOf(components(base));
    const std::size_t a = baseKeys.size();
    std::unordered_set<std::string> firstLevel;
    for (const auto& rel : plannedRels) {
        const auto parts = components(rel);
        if (parts.size() > a && sameLeadingKeys(parts, baseKeys)) firstLevel.insert(nameKey(parts[a]));
    }
    for (std::int64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}", ascmhlFolderName, n);
        if (!firstLevel.contains(nameKey(candidate))) return candidate;
    }
}

std::string redirectOutOfReservedFolder(std::string_view planned, std::string_view base, std::string_view alternate) {
    const auto parts = components(planned);
    const std::vector<std::string> baseKeys = keysOf(components(base));
    const std::size_t a = baseKeys.size();
    if (parts.size() <= a + 1) return std::string(planned);
    if (nameKey(parts[a]) != nameKey(ascmhlFolderName)) return std::string(planned);
    if (!sameLeadingKeys(parts, baseKeys)) return std::string(planned);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += i == a ? alternate : parts[i];
    }
    return out;
}

std::string relativePath(std::string_view path, std::string_view root) {
    std::string p = std::filesystem::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string_view r = root;
    while (r.size() > 1 && r.back() == '/') r.remove_suffix(1);
    if (p == r) return "";
    const std::string prefix = r.ends_with('/') ? std::string(r) : fmt::format("{}/", r);
    if (p.starts_with(prefix)) return p.substr(prefix.size());
    return PathText::lastComponent(path);
}

bool pathOrder(std::string_view a, std::string_view b) {
    const std::size_t ca = components(a).size();
    const std::size_t cb = components(b).size();
    if (ca != cb) return ca < cb;
    // UTF-8 byte order is Unicode scalar order.
    return UnicodeText::nfc(a) < UnicodeText::nfc(b);
}

std::vector<std::string> sortedByPathOrder(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return pathOrder(a, b); });
    return paths;
}

bool isInUnflushedFolder(const Placed& record, const std::set<std::string>& flushFailed,
                         const std::set<std::string>& flushFailedTrees) {
    if (record.viaMove) return false;
    const std::string folder = UnicodeText::nfc(PathText::folderOf(record.destRel));
    for (const auto& f : flushFailed)
        if (UnicodeText::nfc(f) == folder) return true;
    for (const auto& t : flushFailedTrees) {
        const std::string tree = UnicodeText::nfc(t);
        if (tree.empty() || folder == tree || (folder.size() > tree.size() && folder.starts_with(tree) && folder[tree.size()] == '/'))
            return true;
    }
    return false;
}

PlacementState PlacementState::make(const std::vector<std::string>& reservedRels,
                                    const std::vector<std::string>& plannedRels, std::string_view base) {
    PlacementState s;
    for (const auto& rel : reservedRels) s.reservedManifestKeys.insert(nameKey(rel));
    for (const auto& key : s.reservedManifestKeys) s.takenKeys.intern(key);
    s.chainFolderAlternate = reservedFolderAlternate(plannedRels, base);
    return s;
}

bool PlacementState::isTaken(std::string_view rel) const { return takenKeys.find(nameKey(rel)).has_value(); }

bool PlacementState::isReservedManifest(std::string_view rel) const { return reservedManifestKeys.contains(nameKey(rel)); }

void PlacementState::claim(std::string_view rel) { takenKeys.intern(nameKey(rel)); }

void PlacementState::recordDelivery(Placed record) { placed.push_back(std::move(record)); }

std::vector<std::string> PlacementState::transferred() const {
    std::vector<std::string> rels;
    rels.reserve(placed.size());
    for (const Placed& p : placed) rels.push_back(p.destRel);
    return rels;
}

std::optional<VanishedSource> checkVanished(const ScanFile& file) {
    struct stat st {};
    if (::stat(file.src().c_str(), &st) == 0) return std::nullopt;
    return VanishedSource{
        CopyError(file.rel,
                  EngineText("file vanished between scan and copy: present when the source was listed, gone when it was read", {}),
                  std::string(CopyError::Phase::copy)),
        EngineText("File vanished before copy. Vudoduz is INCOMPLETE: %@", {Bidi::isolated(file.rel)}),
    };
}

DisconnectedSource disconnectedSource(const std::vector<ScanFile>& notCopied) {
    std::vector<CopyError> failures;
    std::string names;
    for (std::size_t i = 0; i < notCopied.size(); ++i) {
        failures.emplace_back(notCopied[i].rel,
                              EngineText("the card was disconnected before this file could be copied", {}),
                              std::string(CopyError::Phase::copy));
        if (i >= disconnectedNamesShown) continue;
        if (!names.empty()) names += ", ";
        names += Bidi::isolated(notCopied[i].rel);
    }
    const auto count = static_cast<std::int64_t>(notCopied.size());
    const auto more = count - static_cast<std::int64_t>(std::min(notCopied.size(), disconnectedNamesShown));
    const std::string opening =
        "The card was disconnected while it was being copied, so this offload is INCOMPLETE: %lld file(s) were not "
        "copied: %@";
    EngineText warning = more > 0 ? EngineText(opening + " and %lld more", {count, names, more})
                                  : EngineText(opening, {count, names});
    return {std::move(failures), std::move(warning)};
}

std::optional<CopyError> checkChangedSinceListed(const ScanFile& file) {
    struct stat st {};
    if (!file.factsKnown || ::lstat(file.src().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const EntryFacts now = EntryFacts::of(st);
    if (now.size == file.size && now.mtimeMs == file.mtimeMs) return std::nullopt;
    return CopyError(file.rel, sourceChangedText(), std::string(CopyError::Phase::copy));
}

ReservedFolderRedirect redirectPlanned(std::string_view planned, std::string_view base, std::string_view alternate) {
    ReservedFolderRedirect out{redirectOutOfReservedFolder(planned, base, alternate), std::nullopt};
    if (out.rel != planned)
        out.warning = EngineText(
            "\u201c%@\u201d is inside the folder this offload keeps its own ASC MHL chain in, so this file from the source "
            "is delivered to \u201c%@\u201d instead, and nothing in that folder is replaced.",
            {Bidi::isolated(planned), Bidi::isolated(out.rel)});
    return out;
}

EngineText reservedManifestNameWarning(std::string_view planned, std::string_view delivered) {
    return EngineText(
        "\u201c%@\u201d is the name this offload writes its own manifest under, so this file from the source was "
        "delivered as \u201c%@\u201d instead, and nothing was overwritten.",
        {Bidi::isolated(planned), Bidi::isolated(delivered)});
}

std::vector<Placed> copiedRecords(const std::vector<Placed>& placed) {
    std::vector<Placed> out;
    std::copy_if(placed.begin(), placed.end(), std::back_inserter(out), [](const Placed& p) { return !p.viaMove; });
    return out;
}

std::vector<Placed> recordsFrom(const std::vector<Placed>& placed, const std::set<std::string>& srcRels) {
    const std::set<std::string> wanted = composed(srcRels);
    std::vector<Placed> out;
    std::copy_if(placed.begin(), placed.end(), std::back_inserter(out),
                 [&](const Placed& p) { return wanted.contains(UnicodeText::nfc(p.srcRel)); });
    return out;
}

std::vector<Placed> copiedRecordsOutside(const std::vector<Placed>& placed, const std::set<std::int64_t>& orders) {
    std::vector<Placed> out;
    std::copy_if(placed.begin(), placed.end(), std::back_inserter(out),
                 [&](const Placed& p) { return !p.viaMove && !orders.contains(p.order); });
    return out;
}

Settlement settle(PlacementState state, const SettlementInputs& in) {
    const std::set<std::string> failed = composed(in.failedFiles);
    const bool flushTrouble = !in.flushFailed.empty() || !in.flushFailedTrees.empty();
    std::set<std::string> unsettledKeys;  // composed forms
    std::set<std::string> unsettled;
    auto add = [&](const std::string& rel) {
        unsettledKeys.insert(UnicodeText::nfc(rel));
        unsettled.insert(rel);
    };
    for (const auto& p : state.placed) {
        if (failed.contains(UnicodeText::nfc(p.srcRel))) add(p.destRel);
        else if (flushTrouble && isInUnflushedFolder(p, in.flushFailed, in.flushFailedTrees)) add(p.destRel);
        else if (in.canceled && !p.viaMove && !in.verifiedOrders.contains(p.order)) add(p.destRel);
    }
    auto settled = [&](const std::string& rel) { return !unsettledKeys.contains(UnicodeText::nfc(rel)); };

    Settlement out;
    out.unsettledRels.assign(unsettled.begin(), unsettled.end());
    out.transferred.reserve(state.placed.size());
    for (const auto& p : state.placed)
        if (settled(p.destRel)) out.transferred.push_back(p.destRel);
    std::vector<Placed*> byOrder;
    byOrder.reserve(state.placed.size());
    for (auto& p : state.placed) byOrder.push_back(&p);
    std::stable_sort(byOrder.begin(), byOrder.end(), [](const Placed* a, const Placed* b) { return a->order < b->order; });
    out.deliveredNames.reserve(byOrder.size());
    for (Placed* p : byOrder)
        if (settled(p->destRel)) out.deliveredNames.push_back(DeliveredName{std::move(p->destRel), std::move(p->srcRel)});
    return out;
}

}  // namespace marlox::CopyEngine
