#include "copy/EarlierHashLists.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <system_error>

#include <sys/stat.h>

#include <unicode/unistr.h>

#include "base/AsciiText.h"
#include "base/Utf8.h"
#include "copy/FileNaming.h"
#include "copy/Placement.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/Manifest.h"
#include "text/UnicodeText.h"

namespace marlox::CopyEngine {
namespace {

bool existsAt(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

using RootTable = std::map<std::string, Earlier>;

// One root's entries from its checksum list and classic MHL; none when a list that is there
// cannot be used, which ends the whole carry-forward.
std::optional<RootTable> rootTable(const std::filesystem::path& root, const std::optional<std::string>& listRel,
                                   const std::optional<std::string>& mhlRel, ChecksumKind kind,
                                   std::optional<HashAlgorithm> algo) {
    RootTable table;
    if (listRel && existsAt(root / *listRel)) {
        const auto read = Manifest::readAnyChecksumList(root / *listRel);
        const auto contents = read.value();
        if (!contents || contents->kind != kind) return std::nullopt;
        for (const ChecksumEntry& entry : contents->entries) table[entry.rel] = Earlier{entry.hash, {}, {}};
    }
    if (mhlRel && algo && existsAt(root / *mhlRel)) {
        const auto contents = Manifest::readMHL(root / *mhlRel).value();
        if (!contents || contents->algorithm != *algo) return std::nullopt;
        std::set<std::string> conflicting;
        for (const ChecksumEntry& entry : contents->entries) {
            const auto found = table.find(entry.rel);
            if (found != table.end() && found->second.hash != entry.hash) conflicting.insert(entry.rel);
            else table[entry.rel] = Earlier{entry.hash, entry.size, entry.mtimeMs};
        }
        for (const std::string& rel : conflicting) table.erase(rel);
    }
    return table;
}

// A regular file (links not followed) and, when a size is recorded, of exactly that size.
bool regularFileOfSize(const std::filesystem::path& file, std::optional<std::int64_t> size) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return !size || static_cast<std::int64_t>(info.st_size) == *size;
}

void addDigests(EarlierDigestTable& table, const std::vector<ChecksumEntry>& entries) {
    for (const ChecksumEntry& entry : entries) table[nameKey(entry.rel)].insert(AsciiText::lowercased(entry.hash));
}

EarlierDigestTable rootDigests(const std::filesystem::path& root, std::string_view base,
                               std::string_view manifestBase, HashAlgorithm algo) {
    EarlierDigestTable table;
    const auto list = root / joinPath({base, Manifest::checksumListName(manifestBase, algo)});
    if (existsAt(list)) {
        const auto contents = Manifest::readAnyChecksumList(list).value();
        if (contents && contents->kind == ChecksumKind(algo)) addDigests(table, contents->entries);
    }
    if (algo.supportsClassicMHL()) {
        const auto mhl = root / joinPath({base, std::string(manifestBase) + ".mhl"});
        if (existsAt(mhl)) {
            const auto contents = Manifest::readMHL(mhl).value();
            if (contents && contents->algorithm == algo) addDigests(table, contents->entries);
        }
    }
    const auto history = root / joinPath({base, ASCMHL::dirName});
    const auto chain = ASCMHL::loadChain(history / ASCMHL::chainFileName);
    if (const auto* refs = chain.refs()) {
        for (const ASCMHL::ChainRef& ref : *refs) {
            // A chain is read from the card's own history; a reference that is not a plain file
            // name could point outside the history folder and is passed over.
            if (!ref.isPlainFileName()) continue;
            const auto generation = ASCMHL::parseGenerationAt(history / ref.path);
            if (generation && generation->algorithm == algo) addDigests(table, generation->entries);
        }
    }
    return table;
}

}  // namespace

CarriedEntries carriedManifestEntries(const std::vector<std::filesystem::path>& roots, std::string_view base,
                                      const std::optional<std::string>& listRel,
                                      const std::optional<std::string>& mhlRel, ChecksumKind kind,
                                      std::optional<HashAlgorithm> algo, const std::set<std::string>& ownKeys,
                                      const std::optional<std::set<std::string>>& limitKeys) {
    if (roots.empty()) return {};
    std::optional<RootTable> candidates;
    for (const auto& root : roots) {
        auto table = rootTable(root, listRel, mhlRel, kind, algo);
        if (!table) return {};
        if (!candidates) {
            candidates = std::move(*table);
            continue;
        }
        // A candidate stays only where this root agrees; it keeps the first root's values.
        std::erase_if(*candidates, [&](const auto& item) {
            const auto other = table->find(item.first);
            if (other == table->end() || other->second.hash != item.second.hash) return true;
            return item.second.size && other->second.size && *item.second.size != *other->second.size;
        });
    }

    CarriedEntries carried;
    for (const auto& [rel, earlier] : *candidates) {
        const std::string key = nameKey(rel);
        if (ownKeys.contains(key)) continue;  // the run's new entry for this file wins
        if (limitKeys && !limitKeys->contains(key)) continue;
        const std::string inFolder = joinPath({base, rel});
        const bool everywhere = std::all_of(roots.begin(), roots.end(), [&, size = earlier.size](const auto& root) {
            return regularFileOfSize(root / inFolder, size);
        });
        if (!everywhere) continue;
        const ChecksumEntry entry{rel, earlier.hash, earlier.size.value_or(0), earlier.mtimeMs.value_or(0)};
        if (earlier.size && earlier.mtimeMs) carried.mhl.push_back(entry);
        carried.list.push_back(entry);
    }
    // The table is keyed by path, so both lists already come out in plain string order.
    return carried;
}

EarlierDigestTable loadEarlierDigests(const std::vector<std::filesystem::path>& roots, std::string_view base,
                                      std::string_view manifestBase, HashAlgorithm algo) {
    std::optional<EarlierDigestTable> agreed;
    for (const auto& root : roots) {
        EarlierDigestTable table = rootDigests(root, base, manifestBase, algo);
        if (!agreed) {
            agreed = std::move(table);
            continue;
        }
        for (auto it = agreed->begin(); it != agreed->end();) {
            const auto other = table.find(it->first);
            if (other != table.end()) {
                std::erase_if(it->second, [&](const std::string& digest) { return !other->second.contains(digest); });
            } else {
                it->second.clear();
            }
            it = it->second.empty() ? agreed->erase(it) : std::next(it);
        }
    }
    return agreed.value_or(EarlierDigestTable{});
}

EarlierDigests::EarlierDigests(std::optional<std::vector<std::filesystem::path>> roots, std::string base,
                               bool perFile, std::string manifestBase, HashAlgorithm algo)
    : roots_(std::move(roots)),
      base_(std::move(base)),
      perFile_(perFile),
      manifestBase_(std::move(manifestBase)),
      algo_(algo) {}

bool EarlierDigests::vouch(std::string_view path, std::string_view digest) {
    if (!table_) table_ = roots_ ? loadEarlierDigests(*roots_, base_, manifestBase_, algo_) : EarlierDigestTable{};
    // The lists record paths below the transfer folder.
    if (!perFile_ && !base_.empty() && path.size() > base_.size() && path.starts_with(base_) &&
        path[base_.size()] == '/')
        path.remove_prefix(base_.size() + 1);
    const auto found = table_->find(nameKey(path));
    return found != table_->end() && found->second.contains(AsciiText::lowercased(digest));
}

}  // namespace marlox::CopyEngine
