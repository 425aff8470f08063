#include "copy/RunManifests.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <unicode/unistr.h>

#include "base/Utf8.h"
#include "copy/EarlierHashLists.h"
#include "copy/FileNaming.h"
#include "copy/Placement.h"
#include "copy/RunASCMHL.h"
#include "hashlists/Manifest.h"
#include "io/DurableFile.h"
#include "io/UnreadableAside.h"
#include "model/CopyError.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox::CopyEngine {
namespace {

using Arg = LocalizedPayload::Arg;

std::set<std::string> keysOf(const std::vector<ChecksumEntry>& entries) {
    std::set<std::string> keys;
    for (const ChecksumEntry& entry : entries) keys.insert(nameKey(entry.rel));
    return keys;
}

// Names whose earlier entries are not carried forward: those the run lists itself, and those it
// found holding other content.
std::set<std::string> uncarriedKeys(const std::vector<ChecksumEntry>& entries,
                                    const std::vector<std::string>& dropped) {
    std::set<std::string> keys = keysOf(entries);
    for (const std::string& rel : dropped) keys.insert(nameKey(rel));
    return keys;
}

// Whether any root holds a file at one of the earlier lists' paths; without one nothing is carried.
bool anyEarlierList(const std::vector<std::filesystem::path>& roots, const std::optional<std::string>& listRel,
                    const std::optional<std::string>& mhlRel) {
    for (const auto& root : roots)
        for (const auto* rel : {&listRel, &mhlRel}) {
            std::error_code ec;
            if (*rel && std::filesystem::exists(root / **rel, ec)) return true;
        }
    return false;
}

// The run's own entries followed by the carried ones, copied only when something is carried.
class Joined {
public:
    Joined(const std::vector<ChecksumEntry>& own, const std::vector<ChecksumEntry>& carried) : own_(own) {
        if (carried.empty()) return;
        both_.reserve(own.size() + carried.size());
        both_ = own;
        both_.insert(both_.end(), carried.begin(), carried.end());
    }
    const std::vector<ChecksumEntry>& get() const { return both_.empty() ? own_ : both_; }

private:
    const std::vector<ChecksumEntry>& own_;
    std::vector<ChecksumEntry> both_;
};

// The start of every sentence about a manifest, with the label as its argument where it has one.
struct Subject {
    std::string wording;
    std::vector<Arg> args;
};

Subject subject(const ManifestTarget& target) {
    switch (target.kind) {
    case ManifestTarget::Kind::checksumList: return {"The %@ checksum list", {target.label}};
    case ManifestTarget::Kind::legacyChecksumList: return {"The legacy %@ checksum list", {target.label}};
    case ManifestTarget::Kind::classicMHL: return {"The classic MHL manifest", {}};
    case ManifestTarget::Kind::ascMHLChain: return {"The ASC MHL chain file", {}};
    case ManifestTarget::Kind::ascMHLGeneration: return {"The ASC MHL generation file", {}};
    }
    return {"The manifest", {}};
}

EngineText sentence(const ManifestTarget& target, std::string_view rest, std::vector<Arg> more) {
    Subject s = subject(target);
    s.args.insert(s.args.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return EngineText(s.wording + std::string(rest), std::move(s.args));
}

std::string fileName(std::string_view rel) {
    const auto slash = rel.rfind('/');
    return std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

// Why the file at `path` is not a list the run could carry forward, or none when it is one.
std::optional<std::string> unusableReason(const std::filesystem::path& path, const ManifestTarget& target,
                                          const ManifestPhaseInputs& inputs) {
    if (target.kind == ManifestTarget::Kind::classicMHL) {
        const auto read = Manifest::readMHL(path);
        if (!read.isParsed()) return read.reason();
        if (read.value()->algorithm != inputs.algo)
            return Manifest::reasonText("it is a classic MHL of %@, not of %@",
                                        {read.value()->algorithm.displayName(), inputs.algo.displayName()})
                .app();
        return std::nullopt;
    }
    const ChecksumKind expected = target.kind == ManifestTarget::Kind::legacyChecksumList
                                      ? inputs.legacyKind
                                      : ChecksumKind(inputs.algo);
    const auto read = Manifest::readAnyChecksumList(path);
    if (!read.isParsed()) return read.reason();
    if (read.value()->kind != expected)
        return Manifest::reasonText("it is a %@ checksum list, not a %@ one",
                                    {read.value()->kind.displayName(), expected.displayName()})
            .app();
    return std::nullopt;
}

}  // namespace

EngineText manifestFailureText(const EngineText& reason, const ManifestTarget& target) {
    return sentence(target, " could not be written: %@", {reason});
}

EngineText manifestUnprovenText(std::string_view rel, const EngineText& reason, const ManifestTarget& target) {
    return sentence(target, " could NOT be written, so this copy has no proof it was verified: %@ (%@)",
                    {Bidi::isolated(rel), reason});
}

EngineText escapedNamesText(std::int64_t count, std::string_view names, const ManifestTarget& target) {
    return sentence(target,
                    " could not carry %lld file name(s) verbatim. They hold a character the format cannot represent "
                    "and were written escaped, so another tool reading this manifest will not find them: %@",
                    {count, std::string(names)});
}

EngineText earlierListKeptAsideText(std::string_view rel, std::string_view asideName, const EngineText& reason,
                                    const ManifestTarget& target) {
    return sentence(target,
                    " already in the folder could not be read, so it was kept aside as %@ rather than replaced, and "
                    "the new one does not carry its entries: %@ (%@)",
                    {Bidi::isolated(asideName), Bidi::isolated(rel), reason});
}

std::string manifestBaseName(const std::optional<OrganizeSpec>& organize, std::string_view folderName) {
    if (organize) return organize->manifestName;
    return std::filesystem::path(folderName).filename().string();
}

ChecksumKind legacyKindFor(std::optional<ChecksumKind> legacyChecksum, std::optional<HashAlgorithm> legacyAlgo) {
    if (legacyChecksum) return *legacyChecksum;
    if (legacyAlgo) return ChecksumKind(*legacyAlgo);
    return ChecksumKind::md5;
}

bool legacyListEnabled(CopyMode mode, bool movesByRename, bool alsoLegacyChecksum, ChecksumKind legacyKind,
                       HashAlgorithm algo) {
    if (!mode.hashes() || movesByRename || !alsoLegacyChecksum) return false;
    const auto legacyAlgorithm = legacyKind.hashAlgorithm();
    return !legacyAlgorithm || *legacyAlgorithm != algo;
}

bool manifestRequested(CopyMode mode, HashAlgorithm algo, bool writeHashFile, bool writeClassicMHL, bool writeASCMHL) {
    if (mode != CopyMode::pro || writeHashFile) return true;
    return writeASCMHL || (writeClassicMHL && algo.supportsClassicMHL());
}

void ManifestOutcome::applyTo(CopyResult& result, ChecksumKind legacyKind) const {
    result.checksumFile = checksumFile;
    result.mhlFile = mhlFile;
    result.ascmhlFile = ascmhlFile;
    result.legacyChecksumFile = legacyChecksumFile;
    result.legacyKind = legacyChecksumFile ? std::optional(legacyKind) : std::nullopt;
    result.legacyAlgorithm = legacyChecksumFile ? legacyKind.hashAlgorithm() : std::nullopt;
    result.escapedManifestPaths = escapedManifestPaths;
    result.manifestRequested = manifestRequested;
}

RunManifests::RunManifests(DestinationFS& destination, CopyLedger& ledger, ManifestPhaseInputs inputs)
    : destination_(destination), ledger_(ledger), inputs_(std::move(inputs)) {}

bool RunManifests::hasSomethingToWrite() const {
    return !inputs_.checksumEntries.empty() || (inputs_.legacyEnabled && !inputs_.legacyEntries.empty());
}

ManifestOutcome RunManifests::run() {
    ManifestOutcome outcome;
    outcome.manifestRequested = manifestRequested(inputs_.mode, inputs_.algo, inputs_.writeHashFile,
                                                  inputs_.writeClassicMHL, inputs_.writeASCMHL);
    if (inputs_.canceled) return outcome;

    // A list from a run that did not deliver everything would let a folder check pass an
    // incomplete folder, so after any error nothing in the folder is touched.
    const std::int64_t errors = ledger_.errorCount();
    if (errors > 0) {
        if (inputs_.mode.hashes() && hasSomethingToWrite())
            ledger_.warn(EngineText(
                "No manifest was written by this run, because it finished with %lld error(s): a checksum list from a "
                "run that did not deliver everything would let Verify Folder pass a folder that is not complete. Any "
                "manifest already in the folder was left exactly as it was.",
                {errors}));
        return outcome;
    }
    if (!inputs_.mode.hashes()) return outcome;

    const HashAlgorithm algo = inputs_.algo;
    const ManifestListPaths paths = listPaths();
    const bool listWanted = paths.list.has_value();
    const bool mhlWanted = paths.mhl.has_value();
    const std::string listRel = paths.list.value_or(std::string());
    const std::string mhlRel = paths.mhl.value_or(std::string());
    const std::string legacyRel = paths.legacy.value_or(std::string());

    // What earlier lists carry forward; the run's own entries are joined to them only when there is any.
    CarriedEntries carried;
    std::vector<ChecksumEntry> legacyCarried;

    const auto listTarget = ManifestTarget::checksumList(std::string(algo.displayName()));
    const auto legacyTarget = ManifestTarget::legacyChecksumList(std::string(inputs_.legacyKind.displayName()));
    const bool listComes = listWanted && !inputs_.checksumEntries.empty();
    const bool mhlComes = mhlWanted && !inputs_.checksumEntries.empty();
    const bool legacyComes = inputs_.legacyEnabled && !inputs_.legacyEntries.empty();

    // Before the carry-forward reads them: an unreadable list would otherwise make it carry
    // nothing from its readable siblings either.
    if (listComes && !keepUnreadableEarlierAside(listRel, listTarget)) blockedRels_.insert(listRel);
    if (mhlComes && !keepUnreadableEarlierAside(mhlRel, ManifestTarget::classicMHL())) blockedRels_.insert(mhlRel);
    if (legacyComes && !keepUnreadableEarlierAside(legacyRel, legacyTarget)) blockedRels_.insert(legacyRel);

    const auto roots = destination_.readableSidecarRoots();
    const std::optional<std::string> earlierList = listWanted ? std::optional(listRel) : std::nullopt;
    const std::optional<std::string> earlierMHL = mhlWanted ? std::optional(mhlRel) : std::nullopt;
    // The keys of the run's own entries are gathered only when there is an earlier list to carry from.
    if (!inputs_.checksumEntries.empty() && roots && anyEarlierList(*roots, earlierList, earlierMHL)) {
        carried = carriedManifestEntries(*roots, inputs_.base, earlierList, earlierMHL, ChecksumKind(algo), algo,
                                         uncarriedKeys(inputs_.checksumEntries, inputs_.droppedManifestRels),
                                         std::nullopt);
        // The legacy list may only carry what the main list still vouches for.
        if (inputs_.legacyEnabled && !inputs_.legacyEntries.empty() && !carried.list.empty())
            legacyCarried = carriedManifestEntries(*roots, inputs_.base, legacyRel, std::nullopt, inputs_.legacyKind,
                                                   std::nullopt, keysOf(inputs_.legacyEntries), keysOf(carried.list))
                                .list;
    }

    if (listComes) {
        const ManifestBody body =
            Manifest::makeChecksumList(ChecksumKind(algo), Joined(inputs_.checksumEntries, carried.list).get());
        if (writeManifest(listRel, body.text, body.escapedPaths, listTarget))
            outcome.checksumFile = fileName(listRel);
    }

    if (mhlComes) {
        const Moment finish = std::chrono::system_clock::now();
        const auto body =
            Manifest::makeMHLBody(algo, Joined(inputs_.checksumEntries, carried.mhl).get(), inputs_.startDate, finish);
        if (!body)
            recordManifestFailure(mhlRel, EngineText("no MHL body could be generated for %@", {algo.displayName()}),
                                  ManifestTarget::classicMHL());
        else if (writeManifest(mhlRel, body->text, body->escapedPaths, ManifestTarget::classicMHL()))
            outcome.mhlFile = fileName(mhlRel);
    }

    outcome.ascmhlFile = writeRunASCMHL(*this);

    if (legacyComes) {
        const ManifestBody body =
            Manifest::makeChecksumList(inputs_.legacyKind, Joined(inputs_.legacyEntries, legacyCarried).get());
        if (writeManifest(legacyRel, body.text, body.escapedPaths, legacyTarget))
            outcome.legacyChecksumFile = fileName(legacyRel);
    }

    outcome.escapedManifestPaths = escapedManifestPaths_;
    return outcome;
}

ManifestListPaths RunManifests::listPaths() const {
    ManifestListPaths paths;
    if (!inputs_.mode.hashes()) return paths;
    const HashAlgorithm algo = inputs_.algo;
    if (inputs_.mode != CopyMode::pro || inputs_.writeHashFile)
        paths.list = joinPath({inputs_.base, Manifest::checksumListName(inputs_.manifestBase, algo)});
    if (inputs_.mode == CopyMode::pro && inputs_.writeClassicMHL && algo.supportsClassicMHL())
        paths.mhl = joinPath({inputs_.base, inputs_.manifestBase + ".mhl"});
    if (inputs_.legacyEnabled)
        paths.legacy = joinPath({inputs_.base, Manifest::checksumListName(inputs_.manifestBase, inputs_.legacyKind)});
    return paths;
}

std::optional<std::string> RunManifests::writeManifest(std::string_view rel, std::string_view text,
                                                       const std::vector<std::string>& escapedPaths,
                                                       const ManifestTarget& target) {
    reportEscapedNames(escapedPaths, target);
    return write(rel, text, target);
}

std::optional<std::string> RunManifests::writeChainFile(std::string_view rel, std::string_view text,
                                                        const ManifestTarget& target) {
    return write(rel, text, target);
}

std::optional<std::string> RunManifests::write(std::string_view rel, std::string_view text,
                                               const ManifestTarget& target) {
    if (blockedRels_.contains(std::string(rel))) return std::nullopt;
    if (isDelivered(rel)) {
        recordManifestFailure(rel,
                              EngineText("a file this run delivered is already at that name, and writing the "
                                         "manifest there would replace it",
                                         {}),
                              target);
        return std::nullopt;
    }
    if (!Utf8::isValid(text)) {
        recordManifestFailure(rel, EngineText("the manifest text could not be encoded as UTF-8", {}), target);
        return std::nullopt;
    }
    if (const DataWrite written = destination_.writeData(rel, text); !written) {
        recordManifestFailure(rel, *written.failure, target);
        return std::nullopt;
    }
    return std::string(text);
}

bool RunManifests::isDelivered(std::string_view rel) {
    const auto keyHash = [](std::string_view path) { return std::hash<std::string>{}(nameKey(path)); };
    if (!deliveredKeyHashes_) {
        deliveredKeyHashes_.emplace();
        deliveredKeyHashes_->reserve(inputs_.transferred.size() + inputs_.skippedDestinationRels.size());
        for (const auto& path : inputs_.transferred) deliveredKeyHashes_->push_back(keyHash(path));
        for (const auto& path : inputs_.skippedDestinationRels) deliveredKeyHashes_->push_back(keyHash(path));
        std::sort(deliveredKeyHashes_->begin(), deliveredKeyHashes_->end());
    }
    const std::string key = nameKey(rel);
    if (!std::binary_search(deliveredKeyHashes_->begin(), deliveredKeyHashes_->end(), keyHash(rel))) return false;
    // A hash is no proof: the names with it are compared in full.
    const auto same = [&](const std::string& path) { return nameKey(path) == key; };
    return std::any_of(inputs_.transferred.begin(), inputs_.transferred.end(), same) ||
           std::any_of(inputs_.skippedDestinationRels.begin(), inputs_.skippedDestinationRels.end(), same);
}

ManifestPhaseInputs RunManifests::releaseInputs() { return std::move(inputs_); }

// A list an earlier run left under this name is the only proof of that run; when it cannot be
// read it cannot be carried forward either, so it is renamed aside instead of being replaced.
// False when it had to stay where it is (the failure is recorded). A delivered file at that
// name is footage, not a list, and is never moved: the manifest fails on it later.
bool RunManifests::keepUnreadableEarlierAside(std::string_view rel, const ManifestTarget& target) {
    if (isDelivered(rel)) return true;
    const auto roots = destination_.readableSidecarRoots();
    if (!roots) return true;
    for (const auto& root : *roots) {
        const std::filesystem::path path = root / std::filesystem::path(std::string(rel));
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto reason = unusableReason(path, target, inputs_);
        if (!reason) continue;
        const auto aside = unreadableAsideURL(path, std::chrono::system_clock::now());
        if (const int error = DurableFile::renameExclusive(path, aside, *LocalSystemCalls::real())) {
            recordManifestFailure(
                rel,
                EngineText("the file already at that name could not be read as this list and could not be kept aside "
                           "(%@), so writing the manifest there would replace it",
                           {std::error_code(error, std::generic_category()).message()}),
                target);
            return false;
        }
        ledger_.warn(earlierListKeptAsideText(rel, aside.filename().string(), EngineText::verbatim(*reason), target));
    }
    return true;
}

void RunManifests::reportEscapedNames(const std::vector<std::string>& paths, const ManifestTarget& target) {
    if (paths.empty()) return;
    std::string names;
    for (const auto& path : paths) {
        if (std::find(escapedManifestPaths_.begin(), escapedManifestPaths_.end(), path) == escapedManifestPaths_.end())
            escapedManifestPaths_.push_back(path);
        if (!names.empty()) names += ", ";
        names += Bidi::isolated(path);
    }
    ledger_.warn(escapedNamesText(static_cast<std::int64_t>(paths.size()), names, target));
}

void RunManifests::warn(EngineText text) { ledger_.warn(std::move(text)); }

void RunManifests::recordManifestFailure(std::string_view rel, const EngineText& reason,
                                         const ManifestTarget& target) {
    ledger_.fail(std::string(rel), manifestFailureText(reason, target), std::string(CopyError::Phase::manifest));
    ledger_.warn(manifestUnprovenText(rel, reason, target));
}

}  // namespace marlox::CopyEngine
