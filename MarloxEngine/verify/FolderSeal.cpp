#include "verify/FolderSeal.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "base/AsciiText.h"
#include "base/FileIO.h"
#include "base/PathText.h"
#include "copy/SourceScan.h"
#include "hashlists/ASCMHLChain.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLHistory.h"
#include "hashlists/ASCMHLIgnore.h"
#include "hashlists/Manifest.h"
#include "io/DurableFile.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"
#include "verify/FolderWalk.h"
#include "verify/RecordDiscovery.h"
#include "verify/VerifySentences.h"

namespace marlox::VerifyFolder {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view chainRel = "ascmhl/ascmhl_chain.xml";

[[noreturn]] void fail(SealFailure::Case failure) { throw SealFailure(std::move(failure)); }

std::string folderName(const fs::path& folder) { return PathText::lastComponent(folder.lexically_normal().string()); }

bool validRecordName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string recordExtension(SealFormat format, ChecksumKind kind) {
    return format == SealFormat::classicMHL ? "mhl" : std::string(kind.checksumExtension());
}

// The record of the format the folder already carries: the ascmhl folder, or the first top-level
// list of the kind (classic MHL: the first .mhl), else a file of exactly the name this seal would
// write, hidden or not, so that a folder whose name starts with "." is not sealed over.
std::optional<fs::path> existingSealRecord(const fs::path& folder, SealFormat format, ChecksumKind kind,
                                           const std::string& baseName) {
    if (format == SealFormat::ascmhl) {
        if (!FileIO::somethingAt(folder / ASCMHL::dirName)) return std::nullopt;
        const auto load = ASCMHL::loadChain(folder / chainRel);
        if (const auto* failure = load.failure())
            fail(SealFailure::ChainUnreadable{(folder / chainRel).string(), failure->reason.app()});
        return folder / ASCMHL::dirName;
    }
    const std::string ext = recordExtension(format, kind);
    NameListing listing = listNames(folder, false);
    std::sort(listing.names.begin(), listing.names.end(),
              [](const auto& a, const auto& b) { return UnicodeText::nfc(a) < UnicodeText::nfc(b); });
    for (const auto& name : listing.names)
        if (Manifest::lowerExtension(name) == ext) return folder / name;
    const fs::path own = folder / (baseName + "." + ext);
    if (FileIO::somethingAt(own)) return own;
    return std::nullopt;
}

std::int64_t mtimeMsOf(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return 0;
    return CopyEngine::EntryFacts::of(info).mtimeMs.value_or(0);
}

// The folder's ASC MHL history as far as a seal needs it: the chain's references (none when the
// ascmhl folder holds no chain file) and what its generations record. A chain that cannot be read
// and a history that fails its own check both end the seal.
struct SealedHistory {
    std::vector<ASCMHL::ChainRef> refs;
    ASCMHL::HistoryReading reading;
};

SealedHistory readSealedHistory(const fs::path& folder) {
    const fs::path chain = folder / chainRel;
    const auto load = ASCMHL::loadChain(chain);
    if (const auto* failure = load.failure()) fail(SealFailure::ChainUnreadable{chain.string(), failure->reason.app()});
    SealedHistory history;
    if (load.refs()) history.refs = *load.refs();
    history.reading = ASCMHL::readHistory(folder / ASCMHL::dirName, history.refs);
    if (history.reading.damaged)
        fail(SealFailure::DamagedHistory{(folder / ASCMHL::dirName / history.reading.damaged->path).string()});
    return history;
}

// Leaves out of `files` what the newest generation's patterns ignore, unless the history records
// it (a pattern never hides footage); answers those paths in ascending order.
std::vector<std::string> leaveOutIgnored(WalkedFiles& files, const ASCMHL::HistoryReading& history) {
    std::set<std::string> recorded;
    for (const auto& rel : history.recordedRels) recorded.insert(pathKey(rel));
    std::vector<std::string> ignored;
    for (auto it = files.begin(); it != files.end();) {
        const std::string& rel = it->second.rel;
        const bool hidden = std::any_of(history.newestIgnorePatterns.begin(), history.newestIgnorePatterns.end(),
                                        [&](const std::string& pattern) { return ASCMHL::ignorePatternMatches(pattern, rel); });
        if (hidden && !recorded.contains(it->first)) {
            ignored.push_back(rel);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    return ignored;
}

// Writes the generation under a name nothing holds, then the chain listing it. The history is
// read again first: it may have changed while the files were read. A file it already holds a
// digest of is recorded as verified against that digest, or as a failed verification when the
// digest differs; the first digest stands. The chain write that fails is checked against what
// the chain now says, so the chain never lists a generation file that is gone, and a generation
// it does not list is not left behind.
std::string writeGeneration(const fs::path& folder, const SealOptions& options, const std::vector<ChecksumEntry>& entries,
                            const std::vector<std::string>& folders, Moment start, Moment hashDate, const std::string& baseName,
                            const std::vector<std::string>& ownPatterns, SealResult& result) {
    const fs::path chain = folder / chainRel;
    const SealedHistory history = readSealedHistory(folder);
    const auto sequence = ASCMHL::nextGenerationNumber(folder / ASCMHL::dirName, history.refs);
    if (!sequence)
        fail(SealFailure::ChainUnreadable{
            chain.string(), EngineText("the chain leaves no sequence number for a new generation", {}).app()});
    const HashAlgorithm algo = *options.kind.hashAlgorithm();
    std::map<std::string, ASCMHL::EntryAction> actions;
    std::set<std::string> recorded = history.reading.recordedRels;
    for (const auto& entry : entries) {
        recorded.insert(entry.rel);
        const auto held = history.reading.recordedDigest(algo, entry.rel);
        if (!held) continue;
        const bool same = *held == AsciiText::lowercased(entry.hash);
        actions.emplace(entry.rel, same ? ASCMHL::EntryAction::verified : ASCMHL::EntryAction::failed);
        if (!same) result.changedFiles.push_back(entry.rel);
    }
    std::optional<ASCMHL::DirectoryHashTree> tree;
    if (options.directoryHashes) tree = ASCMHL::directoryHashes(entries, algo, folders);
    result.directoryHashesWritten = tree.has_value();
    result.generationIndex = *sequence;
    const std::string fileName = ASCMHL::generationFileName(*sequence, baseName, hashDate);
    const ManifestBody body = ASCMHL::makeGenerationBody(
        algo, entries, start, hashDate, tree, ASCMHL::ProcessKind::inPlace, ASCMHL::EntryAction::original, actions,
        ASCMHL::generationIgnorePatterns(history.reading.newestIgnorePatterns, ownPatterns, recorded));
    const fs::path generation = folder / ASCMHL::dirName / fileName;
    const std::string generationRel = std::string(ASCMHL::dirName) + "/" + fileName;
    if (DurableFile::writeBelow(folder, generationRel, body.text, {.occupant = DurableFile::Occupant::nothing}))
        fail(SealFailure::CouldNotWrite{generation.string()});
    std::vector<ASCMHL::ChainRef> refs = history.refs;
    const ASCMHL::ChainRef added{*sequence, fileName, ASCMHL::c4id(body.text)};
    refs.push_back(added);
    if (DurableFile::write(chain, ASCMHL::chainBody(refs))) {
        const auto now = ASCMHL::loadChain(chain);
        const bool listed = now.refs() && std::find(now.refs()->begin(), now.refs()->end(), added) != now.refs()->end();
        if (!listed) ::unlink(generation.c_str());
        fail(SealFailure::CouldNotWrite{chain.string()});
    }
    return generationRel;
}

// What a sealed folder holds beside its footage, for the generation to declare: the top-level
// records the seal left out.
std::vector<std::string> sealIgnorePatterns(const std::vector<std::string>& recordsLeftOut) {
    std::vector<std::string> patterns;
    for (const auto& rel : recordsLeftOut)
        if (rel.find('/') == std::string::npos) patterns.push_back(ASCMHL::namePattern(rel));
    return patterns;
}

}  // namespace

std::string_view rawValue(SealFormat format) {
    switch (format) {
    case SealFormat::checksumList: return "checksumList";
    case SealFormat::classicMHL: return "classicMHL";
    case SealFormat::ascmhl: return "ascmhl";
    }
    return "ascmhl";
}

std::optional<SealFormat> sealFormatFromRawValue(std::string_view raw) {
    for (SealFormat f : allSealFormats)
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}

EngineText displayText(SealFormat format) {
    switch (format) {
    case SealFormat::checksumList: return EngineText("checksum list", {});
    case SealFormat::classicMHL: return EngineText("classic MHL manifest", {});
    case SealFormat::ascmhl: return EngineText("ASC MHL generation", {});
    }
    return EngineText("ASC MHL generation", {});
}

std::string displayName(SealFormat format) { return displayText(format).app(); }

bool supports(SealFormat format, ChecksumKind kind) {
    switch (format) {
    case SealFormat::checksumList: return true;
    case SealFormat::classicMHL: return kind == ChecksumKind::xxh64 || kind == ChecksumKind::md5;
    case SealFormat::ascmhl: return kind.hashAlgorithm().has_value();
    }
    return false;
}

std::vector<ChecksumKind> offeredKinds(SealFormat format) {
    std::vector<ChecksumKind> out;
    for (ChecksumKind k : ChecksumKind::allCases())
        if (supports(format, k)) out.push_back(k);
    return out;
}

std::string_view rawValue(ResealPolicy policy) {
    switch (policy) {
    case ResealPolicy::refuse: return "refuse";
    case ResealPolicy::append: return "append";
    case ResealPolicy::replace: return "replace";
    }
    return "refuse";
}

std::optional<ResealPolicy> resealPolicyFromRawValue(std::string_view raw) {
    for (ResealPolicy p : {ResealPolicy::refuse, ResealPolicy::append, ResealPolicy::replace})
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

std::optional<EngineText> SealResult::recordsLeftOutText() const {
    if (recordsLeftOut.empty()) return std::nullopt;
    std::string joined;
    for (const auto& rel : recordsLeftOut) {
        if (!joined.empty()) joined += ", ";
        joined += Bidi::isolated(rel);
    }
    return EngineText("Left out of this seal as records, not footage (no record in this folder lists any of these as a "
                      "file): %@.",
                      {joined});
}

std::optional<EngineText> SealResult::ignoredByHistoryText() const {
    if (ignoredByHistory.empty()) return std::nullopt;
    return EngineText("%lld file(s) left out of this seal because the folder's ASC MHL history declares them ignored: %@.",
                      {static_cast<std::int64_t>(ignoredByHistory.size()), shortPathList(ignoredByHistory)});
}

std::optional<EngineText> SealResult::changedFilesText() const {
    if (changedFiles.empty()) return std::nullopt;
    return EngineText("%lld file(s) CHANGED since the folder's ASC MHL history recorded them: %@. Their new digests are "
                      "recorded as failed verifications; the digests first recorded stand.",
                      {static_cast<std::int64_t>(changedFiles.size()), shortPathList(changedFiles)});
}

SealFailure::SealFailure(Case failure) : failure_(std::move(failure)) { english_ = sealFailureText(*this).english(); }

EngineText SealFailure::engineText() const { return sealFailureText(*this); }

SealResult seal(const fs::path& folder, const SealOptions& options, const ShouldCancel& shouldCancel,
                const OnProgress& onProgress) {
    const Moment start = std::chrono::system_clock::now();
    const auto clockStart = std::chrono::steady_clock::now();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) fail(SealFailure::NotADirectory{folder.string()});
    if (!supports(options.format, options.kind)) fail(SealFailure::UnsupportedDigest{options.format, options.kind});
    if (options.name && !validRecordName(*options.name)) fail(SealFailure::InvalidName{*options.name});
    const std::string baseName = options.name ? *options.name : folderName(folder);

    std::optional<std::string> replaced;
    if (const auto existing = existingSealRecord(folder, options.format, options.kind, baseName)) {
        const bool chain = options.format == SealFormat::ascmhl;
        if (options.reseal == ResealPolicy::refuse) fail(SealFailure::AlreadySealed{existing->string(), options.format});
        if (options.reseal == ResealPolicy::append && !chain)
            fail(SealFailure::ResealNotAvailable{
                options.format, options.reseal,
                EngineText("a %@ carries no chain and no generation number, so there is nothing to append to; re-seal "
                           "as ASC MHL for a chain, or choose Replace to overwrite this record deliberately",
                           {displayText(options.format)})
                    .app()});
        if (options.reseal == ResealPolicy::replace && chain)
            fail(SealFailure::ResealNotAvailable{
                options.format, options.reseal,
                EngineText("an ASC MHL chain is appended to, never replaced: replacing it would orphan every "
                           "generation already in ascmhl/ and destroy the chain-of-custody the format exists to keep",
                           {})
                    .app()});
        if (!chain) replaced = existing->filename().string();
    }
    // A history that fails its own check is refused before anything is read.
    std::optional<SealedHistory> history;
    if (options.format == SealFormat::ascmhl && FileIO::somethingAt(folder / ASCMHL::dirName))
        history = readSealedHistory(folder);

    FolderWalk walk = walkFolder(folder);
    if (!walk.failures.empty()) fail(SealFailure::IncompleteWalk{folder.string(), walk.failures});
    WalkedFiles& files = walk.files;

    // Records, not footage.
    std::vector<std::string> topRecords;
    for (const auto& [key, file] : files)
        if (key.find('/') == std::string::npos && isRecordFileName(key)) topRecords.push_back(file.rel);
    std::set<std::string> listed;
    if (!topRecords.empty()) {
        for (const auto& rel : topRecords)
            if (const auto rels = listedFiles(folder / rel))
                for (const auto& r : *rels) listed.insert(pathKey(r));
        if (FileIO::somethingAt(folder / ASCMHL::dirName)) {
            try {
                for (const auto& g : loadChainGenerations(folder / ASCMHL::dirName)) {
                    for (const auto& e : g.generation.entries) listed.insert(pathKey(e.rel));
                    for (const auto& e : g.generation.failedEntries) listed.insert(pathKey(e.rel));
                }
            } catch (const Failure&) {
                // A chain that cannot be read lists nothing; what only it lists is left out.
            }
        }
    }
    if (replaced) files.erase(pathKey(*replaced));
    if (options.format == SealFormat::ascmhl) files.erase(std::string(chainRel));
    std::vector<std::string> leftOut;
    bool leftOutHistory = false;
    for (auto it = files.begin(); it != files.end();) {
        const std::string& key = it->first;
        const bool history = key == "ascmhl" || key.starts_with("ascmhl/");
        const bool candidate = history || (key.find('/') == std::string::npos && isRecordFileName(key));
        if (candidate && !listed.contains(key)) {
            if (history) leftOutHistory = true;
            else leftOut.push_back(it->second.rel);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    if (leftOutHistory) leftOut.push_back("ascmhl/");
    std::vector<std::string> ignoredByHistory;
    if (history) ignoredByHistory = leaveOutIgnored(files, history->reading);
    if (files.empty()) fail(SealFailure::NothingToSeal{folder.string()});

    Progress progress;
    progress.filesTotal = static_cast<std::int64_t>(files.size());
    for (const auto& [key, file] : files) progress.bytesTotal = addSize(progress.bytesTotal, file.size);
    std::vector<ChecksumEntry> entries;
    std::vector<std::string> unreadable;
    for (const auto& [key, file] : files) {
        if (shouldCancel && shouldCancel()) fail(SealFailure::Canceled{folder.string()});
        progress.currentFile = file.rel;
        if (onProgress) onProgress(progress);
        ++progress.filesDone;
        progress.bytesDone = addSize(progress.bytesDone, file.size);
        const fs::path path = folder / file.rel;
        // A link or other non-file cannot be vouched for by its bytes: it is named, never read.
        const HashOutcome outcome = file.kind == EntryKind::regularFile ? hashOne(path, options.kind, options.noCache)
                                                                        : HashOutcome{};
        if (!outcome.ok()) {
            unreadable.push_back(file.rel);
            continue;
        }
        entries.push_back({file.rel, *outcome.digest, file.size, mtimeMsOf(path)});
    }
    if (!unreadable.empty()) fail(SealFailure::UnreadableFiles{folder.string(), unreadable});
    if (shouldCancel && shouldCancel()) fail(SealFailure::Canceled{folder.string()});

    const Moment hashDate = std::chrono::system_clock::now();
    SealResult result;
    result.folder = folder.string();
    result.format = options.format;
    result.kind = options.kind;
    result.replaced = replaced;
    std::string writtenRel;
    if (options.format == SealFormat::ascmhl) {
        // Every folder has its hashes, empty ones included; the history's own do not count.
        std::vector<std::string> folders;
        for (const auto& rel : walk.folders)
            if (rel != ASCMHL::dirName && !rel.starts_with(std::string(ASCMHL::dirName) + "/")) folders.push_back(rel);
        writtenRel = writeGeneration(folder, options, entries, folders, start, hashDate, baseName,
                                     sealIgnorePatterns(leftOut), result);
    } else {
        writtenRel = replaced ? *replaced : baseName + "." + recordExtension(options.format, options.kind);
        std::optional<ManifestBody> body;
        if (options.format == SealFormat::checksumList) body = Manifest::makeChecksumList(options.kind, entries);
        else body = Manifest::makeMHLBody(*options.kind.hashAlgorithm(), entries, start, hashDate);
        const fs::path target = folder / writtenRel;
        const std::error_code written =
            !body ? std::make_error_code(std::errc::invalid_argument)
                  : DurableFile::write(
                        target, body->text,
                        {.occupant = replaced ? DurableFile::Occupant::file : DurableFile::Occupant::nothing});
        if (written) fail(SealFailure::CouldNotWrite{target.string()});
    }
    progress.currentFile.clear();
    progress.filesDone = progress.filesTotal = static_cast<std::int64_t>(entries.size());
    progress.bytesDone = progress.bytesTotal;
    if (onProgress) onProgress(progress);

    result.manifestPath = (folder / writtenRel).string();
    result.filesSealed = static_cast<std::int64_t>(entries.size());
    result.bytes = progress.bytesTotal;
    result.recordsLeftOut = std::move(leftOut);
    result.ignoredByHistory = std::move(ignoredByHistory);
    result.durationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count();
    return result;
}

}  // namespace marlox::VerifyFolder
