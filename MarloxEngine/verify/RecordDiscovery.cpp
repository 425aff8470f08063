#include "verify/RecordDiscovery.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <sys/stat.h>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/Manifest.h"
#include "io/Fingerprint.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"
#include "verify/FolderWalk.h"

namespace marlox::VerifyFolder {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view chainKey = "ascmhl_chain.xml";

// One readable classic MHL or checksum list.
struct FlatRecord {
    std::string path;
    ChecksumKind kind;
    std::vector<ChecksumEntry> entries;
};

[[noreturn]] void unreadable(const std::string& path, std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    throw Failure(Failure::ManifestUnreadable{path, EngineText(std::move(key), std::move(args)).app()});
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string fileName(std::string_view path) { return fs::path(path).filename().string(); }

bool isChecksumListExtension(std::string_view ext) {
    // allCases() returns a fresh array each call: begin and end must come from one of them.
    constexpr auto kinds = ChecksumKind::allCases();
    return std::any_of(kinds.begin(), kinds.end(), [&](ChecksumKind k) { return k.checksumExtension() == ext; });
}

int preferenceRank(ChecksumKind kind) {
    const auto& order = Fingerprint::preferenceOrder;
    return static_cast<int>(std::find(order.begin(), order.end(), kind) - order.begin());
}

// The names in ascending order of their composed forms.
void sortNames(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return UnicodeText::nfc(a) < UnicodeText::nfc(b); });
}

}  // namespace

std::string contradictionSentence(std::string_view rel, ChecksumKind kind, std::string_view firstDigest,
                                  std::string_view firstSource, std::string_view secondDigest,
                                  std::string_view secondSource) {
    return EngineText("the record contradicts itself: %@ is recorded with the %@ digest %@ in %@ and %@ in %@, and "
                      "neither is marked as a failed verification; a record that disagrees with itself cannot say "
                      "which bytes were delivered",
                      {Bidi::isolated(rel), kind.displayName(), Bidi::isolated(firstDigest), std::string(firstSource),
                       Bidi::isolated(secondDigest), std::string(secondSource)})
        .app();
}

namespace {

std::string generationLabel(std::int64_t sequence, std::string_view path) {
    return EngineText("generation %lld (%@)", {sequence, Bidi::isolated(fileName(path))}).app();
}

// The names with extension "mhl" when there is one, else those of checksum lists.
std::vector<std::string> recordsInUse(const std::vector<std::string>& names) {
    std::vector<std::string> mhl, lists;
    for (const auto& name : names) {
        const std::string ext = Manifest::lowerExtension(name);
        if (ext == "mhl") mhl.push_back(name);
        else if (isChecksumListExtension(ext)) lists.push_back(name);
    }
    return mhl.empty() ? lists : mhl;
}

DiscoveredManifest mergeFlatRecords(const std::vector<FlatRecord>& records, ManifestKind family) {
    struct Seen {
        std::string digest, record;
    };
    struct Held {
        ChecksumEntry entry;
        ChecksumKind kind;
    };
    std::unordered_map<std::string, Seen> seen;
    std::unordered_map<std::string, Held> held;
    std::vector<std::string> order;
    for (const FlatRecord& record : records) {
        for (const ChecksumEntry& entry : record.entries) {
            const std::string key = std::string(record.kind.rawValue()) + "|" + entry.rel;
            if (const auto it = seen.find(key); it != seen.end()) {
                if (!sameDigest(record.kind, it->second.digest, entry.hash))
                    throw Failure(Failure::ManifestUnreadable{
                        record.path, contradictionSentence(entry.rel, record.kind, it->second.digest,
                                                   Bidi::isolated(fileName(it->second.record)), entry.hash,
                                                   Bidi::isolated(fileName(record.path)))});
                continue;
            }
            seen.emplace(key, Seen{entry.hash, record.path});
            auto h = held.find(entry.rel);
            if (h == held.end()) {
                held.emplace(entry.rel, Held{entry, record.kind});
                order.push_back(entry.rel);
            } else if (preferenceRank(record.kind) < preferenceRank(h->second.kind)) {
                h->second = Held{entry, record.kind};
            }
        }
    }
    ChecksumKind primary = records.front().kind;
    for (const auto& record : records)
        if (preferenceRank(record.kind) < preferenceRank(primary)) primary = record.kind;
    std::string path;
    for (const auto& record : records)
        if (record.kind == primary) {
            path = record.path;
            break;
        }
    std::vector<std::string> recordPaths{path};
    for (const auto& record : records)
        if (record.path != path) recordPaths.push_back(record.path);
    std::vector<ChecksumEntry> entries;
    std::map<std::string, ChecksumKind> kinds;
    for (const auto& rel : order) {
        const Held& h = held.at(rel);
        entries.push_back(h.entry);
        kinds.emplace(rel, h.kind);
    }
    return DiscoveredManifest::make(family, path, primary, std::move(entries), std::nullopt, std::nullopt,
                                    std::move(kinds), std::move(recordPaths), {});
}

FlatRecord readClassicMHL(const fs::path& path) {
    const auto read = Manifest::readMHL(path);
    if (!read.isParsed()) unreadable(path.string(), "the classic MHL could not be read: %@", {*read.reason()});
    const ManifestContents contents = *read.value();
    return {path.string(), ChecksumKind(contents.algorithm), contents.entries};
}

FlatRecord readChecksumList(const fs::path& path, std::string_view kindName) {
    const auto read = Manifest::readAnyChecksumList(path);
    if (!read.isParsed())
        unreadable(path.string(), "the %@ checksum list could not be read: %@", {std::string(kindName), *read.reason()});
    const ChecksumListContents contents = *read.value();
    return {path.string(), contents.kind, contents.entries};
}

DiscoveredManifest mergeTopLevelRecords(const std::vector<std::string>& names, const fs::path& folder) {
    std::vector<FlatRecord> records;
    for (const auto& name : names)
        if (Manifest::lowerExtension(name) == "mhl") records.push_back(readClassicMHL(folder / name));
    if (!records.empty()) return mergeFlatRecords(records, ManifestKind::classicMHL);
    for (ChecksumKind kind : Fingerprint::preferenceOrder)
        for (const auto& name : names)
            if (Manifest::lowerExtension(name) == kind.checksumExtension())
                records.push_back(readChecksumList(folder / name, kind.displayName()));
    if (records.empty()) throw Failure(Failure::NoManifest{folder.string()});
    return mergeFlatRecords(records, ManifestKind::checksumList);
}

// Candidates that a used record lists, together with everything they list themselves.
std::vector<std::string> recordsSetAside(const std::vector<std::string>& candidates, const fs::path& folder) {
    std::map<std::string, std::set<std::string>> listed;
    for (const auto& name : candidates)
        if (auto files = listedFiles(folder / name)) listed.emplace(name, std::set<std::string>(files->begin(), files->end()));
    std::set<std::string> aside;
    for (const auto& [name, files] : listed)
        for (const auto& [other, otherFiles] : listed)
            if (other != name && otherFiles.contains(name)) aside.insert(name);
    for (bool removed = !aside.empty(); removed && !aside.empty();) {
        std::vector<std::string> kept;
        for (const auto& name : candidates)
            if (!aside.contains(name)) kept.push_back(name);
        std::set<std::string> covered;
        for (const auto& name : recordsInUse(kept))
            if (const auto it = listed.find(name); it != listed.end()) covered.insert(it->second.begin(), it->second.end());
        removed = false;
        for (auto it = aside.begin(); it != aside.end();) {
            const auto& own = listed.at(*it);
            const bool inside = std::includes(covered.begin(), covered.end(), own.begin(), own.end());
            if (!covered.contains(*it) || !inside) {
                it = aside.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
    }
    std::vector<std::string> out(aside.begin(), aside.end());
    sortNames(out);
    return out;
}

// A folder's hashes cover every file found in it when the generation was made, a file whose
// check failed included (by the digest it was found with), and the folders it holds, empty
// ones too; only the empty ones cannot be told from the files, so they come from the record.
bool directoryHashesAgree(const std::optional<ASCMHL::DirectoryHashTree>& recorded, const ASCMHL::Generation& generation) {
    std::vector<ChecksumEntry> found = generation.entries;
    found.insert(found.end(), generation.failedEntries.begin(), generation.failedEntries.end());
    std::vector<std::string> folders;
    if (recorded)
        for (const auto& dir : recorded->directories) folders.push_back(dir.rel);
    const auto computed = ASCMHL::directoryHashes(found, generation.algorithm, folders);
    if (!recorded || !computed) return !recorded && !computed;
    if (!(recorded->algorithm == computed->algorithm) || !(recorded->root == computed->root)) return false;
    if (recorded->directories.size() != computed->directories.size()) return false;
    return std::all_of(computed->directories.begin(), computed->directories.end(), [&](const auto& dir) {
        return recorded->hash(dir.rel) == std::optional<ASCMHL::DirectoryHash>(dir);
    });
}

DiscoveredManifest mergeChain(const std::vector<LoadedGeneration>& generations) {
    struct Held {
        ChecksumEntry entry;
        ChecksumKind kind;
        std::string label;
    };
    std::unordered_map<std::string, Held> held;
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::int64_t, std::string>> failedAt;  // rel → first generation failing it
    std::vector<std::string> failedOrder;
    for (const LoadedGeneration& g : generations) {
        const ChecksumKind kind(g.generation.algorithm);
        const std::string label = generationLabel(g.sequence, g.path);
        for (const ChecksumEntry& entry : g.generation.entries) {
            const auto it = held.find(entry.rel);
            if (it == held.end()) {
                held.emplace(entry.rel, Held{entry, kind, label});
                order.push_back(entry.rel);
            } else if (it->second.kind == kind && !sameDigest(kind, it->second.entry.hash, entry.hash)) {
                throw Failure(Failure::ManifestUnreadable{
                    g.path, contradictionSentence(entry.rel, kind, it->second.entry.hash, it->second.label, entry.hash, label)});
            }
        }
        for (const ChecksumEntry& failed : g.generation.failedEntries)
            if (failedAt.emplace(failed.rel, std::pair{g.sequence, g.path}).second) failedOrder.push_back(failed.rel);
    }
    const LoadedGeneration& newest = generations.back();
    std::map<std::string, std::string> recordedFailures;
    for (const auto& rel : failedOrder)
        if (!held.contains(rel))
            recordedFailures.emplace(
                rel, EngineText("generation %lld (%@) records this file as FAILED verification, and no generation in "
                                "the chain holds a good digest for it",
                                {failedAt.at(rel).first, Bidi::isolated(fileName(failedAt.at(rel).second))})
                         .app());
    std::vector<ChecksumEntry> entries;
    std::map<std::string, ChecksumKind> kinds;
    for (const auto& rel : order) {
        entries.push_back(held.at(rel).entry);
        kinds.emplace(rel, held.at(rel).kind);
    }
    std::vector<std::string> recordPaths;
    for (auto it = generations.rbegin(); it != generations.rend(); ++it) recordPaths.push_back(it->path);
    std::optional<bool> consistent;
    if (newest.generation.directoryHashes)
        consistent = directoryHashesAgree(newest.generation.directoryHashes, newest.generation);
    return DiscoveredManifest::make(ManifestKind::ascmhl, newest.path, ChecksumKind(newest.generation.algorithm),
                                    std::move(entries), newest.generation.directoryHashes, consistent, std::move(kinds),
                                    std::move(recordPaths), std::move(recordedFailures));
}

std::vector<std::string> unlistedGenerations(const fs::path& ascmhl, const std::vector<LoadedGeneration>& generations) {
    std::set<std::string> known;
    for (const auto& g : generations) known.insert(AsciiText::lowercased(fileName(g.path)));
    std::vector<std::string> out;
    for (const auto& name : listNames(ascmhl, true).names)
        if (Manifest::lowerExtension(name) == "mhl" && !known.contains(AsciiText::lowercased(name)))
            out.push_back(name);
    sortNames(out);
    return out;
}

DiscoveredManifest chainManifest(const fs::path& ascmhl) {
    const auto generations = loadChainGenerations(ascmhl);
    DiscoveredManifest manifest = mergeChain(generations);
    manifest.unlistedGenerations = unlistedGenerations(ascmhl, generations);
    return manifest;
}

}  // namespace

DiscoveredManifest discoverManifest(const fs::path& folder) {
    if (!isDirectory(folder)) throw Failure(Failure::NotADirectory{folder.string()});
    NameListing listing = listNames(folder, false);
    if (listing.error != 0) throw Failure(Failure::FolderUnreadable{folder.string(), systemText(listing.error)});
    sortNames(listing.names);
    if (FileIO::somethingAt(folder / ASCMHL::dirName)) return chainManifest(folder / ASCMHL::dirName);

    std::vector<std::string> candidates;
    for (const auto& name : listing.names)
        if (isRecordFileName(name)) candidates.push_back(name);
    std::vector<std::string> aside;
    if (candidates.size() >= 2) aside = recordsSetAside(candidates, folder);
    std::vector<std::string> used;
    for (const auto& name : listing.names)
        if (std::find(aside.begin(), aside.end(), name) == aside.end()) used.push_back(name);
    DiscoveredManifest manifest = mergeTopLevelRecords(used, folder);
    manifest.setAsideRecords = std::move(aside);
    return manifest;
}

std::optional<ManifestKind> recordKind(const fs::path& file) {
    const std::string name = file.filename().string();
    if (AsciiText::lowercased(name) == chainKey) return ManifestKind::ascmhl;
    const std::string ext = Manifest::lowerExtension(name);
    if (ext == "mhl")
        return file.parent_path().filename() == ASCMHL::dirName ? ManifestKind::ascmhl : ManifestKind::classicMHL;
    if (isChecksumListExtension(ext)) return ManifestKind::checksumList;
    return std::nullopt;
}

bool isRecordFileName(std::string_view nameOrRel) {
    const std::string ext = Manifest::lowerExtension(fs::path(nameOrRel).filename().string());
    return ext == "mhl" || isChecksumListExtension(ext);
}

std::optional<std::vector<std::string>> listedFiles(const fs::path& record) {
    std::vector<ChecksumEntry> entries;
    if (Manifest::lowerExtension(record.filename().string()) == "mhl") {
        auto read = Manifest::readMHL(record);
        if (!read.isParsed()) return std::nullopt;
        entries = std::move(*read.value()).entries;
    } else {
        auto read = Manifest::readAnyChecksumList(record);
        if (!read.isParsed()) return std::nullopt;
        entries = std::move(*read.value()).entries;
    }
    std::vector<std::string> rels;
    rels.reserve(entries.size());
    for (auto& e : entries) rels.push_back(std::move(e.rel));
    return rels;
}

std::vector<LoadedGeneration> loadChainGenerations(const fs::path& ascmhl) {
    const fs::path chain = ascmhl / ASCMHL::chainFileName;
    std::int64_t present = 0;
    for (const auto& name : listNames(ascmhl, true).names)
        if (Manifest::lowerExtension(name) == "mhl") ++present;
    const ASCMHL::ChainLoad load = ASCMHL::loadChain(chain);
    if (const auto* failure = load.failure())
        unreadable(chain.string(), "the ASC MHL chain is present but unusable: %@", {failure->reason});
    if (load.isAbsent()) {
        if (present > 0)
            unreadable(ascmhl.string(),
                       "the ascmhl/ directory holds %lld generation file(s) but no %@: generations without a chain "
                       "cannot be tied to a chain-of-custody, so none of them is trusted",
                       {present, Bidi::isolated(ASCMHL::chainFileName)});
        unreadable(ascmhl.string(), "the ascmhl/ directory holds no generation file");
    }
    const std::vector<ASCMHL::ChainRef>& refs = *load.refs();
    if (refs.empty()) {
        if (present > 0)
            unreadable(ascmhl.string(), "the ASC MHL chain lists no generation, but %lld generation file(s) sit beside it",
                       {present});
        unreadable(ascmhl.string(), "the ascmhl/ directory holds no generation file");
    }
    std::int64_t newest = refs.front().sequencenr;
    for (const auto& ref : refs) newest = std::max(newest, ref.sequencenr);
    const auto newestCount = std::count_if(refs.begin(), refs.end(), [&](const auto& r) { return r.sequencenr == newest; });
    if (newestCount != 1)
        unreadable(chain.string(),
                   "the ASC MHL chain lists %lld generations numbered %lld, so which one is newest is ambiguous",
                   {static_cast<std::int64_t>(newestCount), newest});
    for (const auto& ref : refs)
        if (!ref.isPlainFileName())
            unreadable(chain.string(), "the ASC MHL chain names a generation outside ascmhl/ (%@)",
                       {Bidi::isolated(Utf8::escaped(ref.path))});

    std::vector<ASCMHL::ChainRef> byNewest = refs;
    std::stable_sort(byNewest.begin(), byNewest.end(),
                     [](const auto& a, const auto& b) { return a.sequencenr > b.sequencenr; });
    std::vector<std::string> texts;
    for (const auto& ref : byNewest) {
        const std::string label = generationLabel(ref.sequencenr, ref.path);
        const fs::path file = ascmhl / ref.path;
        if (!ChecksumKind(ChecksumKind::c4).isWellFormedDigest(ref.c4))
            unreadable(chain.string(), "the ASC MHL chain records no valid C4 ID for %@", {label});
        if (!FileIO::somethingAt(file)) unreadable(file.string(), "%@, which the chain lists, is missing", {label});
        const auto bytes = FileIO::readWhole(file, ASCMHL::kMaxGenerationBytes);
        if (!bytes) unreadable(file.string(), "%@ could not be read", {label});
        if (ASCMHL::c4id(*bytes) != ref.c4)
            unreadable(file.string(),
                       "%@ does not match the C4 ID the chain recorded for it: the file has changed since the chain "
                       "was written",
                       {label});
        if (!Utf8::isValid(*bytes)) unreadable(file.string(), "%@ could not be read as UTF-8 text", {label});
        texts.push_back(*bytes);
    }
    std::vector<LoadedGeneration> loaded;
    for (std::size_t i = 0; i < byNewest.size(); ++i) {
        const fs::path file = ascmhl / byNewest[i].path;
        auto read = ASCMHL::readGeneration(texts[i]);
        if (!read.isParsed())
            unreadable(file.string(), "%@ could not be read: %@",
                       {generationLabel(byNewest[i].sequencenr, byNewest[i].path), *read.reason()});
        loaded.push_back({byNewest[i].sequencenr, file.string(), std::move(*std::move(read).value())});
    }
    std::reverse(loaded.begin(), loaded.end());
    return loaded;
}

RecordFolder discoverManifestForRecord(const fs::path& record) {
    if (!FileIO::somethingAt(record)) throw Failure(Failure::NotFound{record.string()});
    const auto kind = recordKind(record);
    if (isDirectory(record) || !kind)
        unreadable(record.string(), "it is not a record this app reads (an ASC MHL chain or generation, a classic MHL, "
                                    "or a checksum list)");
    const fs::path parent = record.parent_path();
    if (*kind == ManifestKind::ascmhl) {
        if (parent.filename() != ASCMHL::dirName)
            unreadable(record.string(), "an ASC MHL chain is only read from inside the ascmhl/ folder it indexes, and "
                                        "this one is not in one");
        const auto generations = loadChainGenerations(parent);
        if (AsciiText::lowercased(record.filename().string()) != chainKey &&
            std::none_of(generations.begin(), generations.end(),
                         [&](const auto& g) { return fs::path(g.path).filename() == record.filename(); }))
            unreadable(record.string(), "this generation is not listed in the folder's ASC MHL chain, so nothing ties "
                                        "it to a chain-of-custody");
        DiscoveredManifest manifest = mergeChain(generations);
        manifest.unlistedGenerations = unlistedGenerations(parent, generations);
        return {parent.parent_path().string(), std::move(manifest)};
    }
    if (*kind == ManifestKind::classicMHL) {
        const auto read = Manifest::readMHL(record);
        if (!read.isParsed()) {
            const auto text = FileIO::readWhole(record, Manifest::maxListBytes);
            if (text && text->find(ASCMHL::xmlNamespace) != std::string::npos)
                unreadable(record.string(), "this is an ASC MHL generation outside its ascmhl/ folder; a generation is "
                                            "only verified through the chain that lists it");
            unreadable(record.string(), "the classic MHL could not be read: %@", {*read.reason()});
        }
        return {parent.string(), mergeFlatRecords({readClassicMHL(record)}, ManifestKind::classicMHL)};
    }
    const std::string ext = Manifest::lowerExtension(record.filename().string());
    std::string name = ext;
    for (ChecksumKind k : ChecksumKind::allCases())
        if (k.checksumExtension() == ext) {
            name = std::string(k.displayName());
            break;
        }
    return {parent.string(), mergeFlatRecords({readChecksumList(record, name)}, ManifestKind::checksumList)};
}

}  // namespace marlox::VerifyFolder
