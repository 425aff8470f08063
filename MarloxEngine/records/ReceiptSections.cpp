#include "records/ReceiptSections.h"

#include <algorithm>
#include <variant>

#include "records/ReceiptFrame.h"
#include "records/ReceiptStatements.h"
#include "text/ByteFormat.h"
#include "text/DisplayWidth.h"

namespace marlox::Logs {

namespace {

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasAlgorithm(const TransferLog& log) { return log.checksumAlgo && !log.checksumAlgo->empty(); }

std::string withoutPrefix(const std::string& path, const std::optional<std::string>& prefix) {
    return prefix ? path.substr(prefix->size() + 1) : path;
}

std::string pathsNote(const Receipt& r, bool folderPrefix) {
    return folderPrefix ? r.localized("Paths are relative to the destination folder above, after any rename.")
                        : r.localized("Paths are relative to the destination ROOT (this run wrote a folder per file) "
                                      "and are the FINAL names, after any rename.");
}

std::string cardSentence(const Receipt& r) { return r.localized("%@ is where that file sits on the card.", {r.fileCard}); }

std::string digestsNote(const TransferLog& log, const Receipt& r) {
    if (hasAlgorithm(log))
        return r.noteBlock(r.localized("Digests: %@. What was proven with them is stated under Verified above.",
                                       {hashTypeText(log, r.rl)}));
    return r.noteBlock(r.localized("No digest was computed for this transfer (see Verified above), so no entry below "
                                   "carries a Hash line. That is an absence, not a check that ran and failed."));
}

std::string entryHead(std::size_t number, const std::string& shown) {
    return "#" + std::to_string(number) + ": " + shown + "\n";
}

}  // namespace

const ChecksumEntry* DigestIndex::find(const std::string& shown, const std::string& full) const {
    for (const std::string* path : {&shown, &full}) {
        if (auto it = byPath.find(*path); it != byPath.end()) return &it->second;
        if (auto it = byName.find(fileName(*path)); it != byName.end()) return &it->second;
    }
    return nullptr;
}

DigestIndex digestIndex(const TransferLog& log) {
    DigestIndex index;
    if (!log.checksums) return index;
    std::map<std::string, int> names;
    for (const auto& e : *log.checksums) {
        index.byPath.emplace(e.rel, e);
        ++names[fileName(e.rel)];
    }
    for (const auto& e : *log.checksums)
        if (names[fileName(e.rel)] == 1) index.byName.emplace(fileName(e.rel), e);
    return index;
}

std::map<std::string, std::int64_t> clipSizesByName(const TransferLog& log) {
    std::map<std::string, std::int64_t> sizes;
    if (!log.clips) return sizes;
    std::map<std::string, int> names;
    for (const auto& c : *log.clips) ++names[fileName(c.rel)];
    for (const auto& c : *log.clips)
        if (names[fileName(c.rel)] == 1 && c.sizeBytes) sizes.emplace(fileName(c.rel), *c.sizeBytes);
    return sizes;
}

std::optional<std::string> commonFolderPrefix(std::string_view destFolder, const std::vector<std::string>& paths) {
    const auto first = destFolder.find_first_not_of('/');
    if (first == std::string_view::npos || paths.empty()) return std::nullopt;
    const std::string f(destFolder.substr(first, destFolder.find_last_not_of('/') - first + 1));
    const std::string inside = f + "/";
    for (const auto& p : paths)
        if (p.size() <= inside.size() || !p.starts_with(inside)) return std::nullopt;
    return f;
}

std::vector<std::pair<std::string, std::string>> skippedPairs(const TransferLog& log) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!log.skippedDestinations || log.skippedDestinations->empty() ||
        log.skippedDestinations->size() != log.skipped.size())
        return pairs;
    for (std::size_t i = 0; i < log.skipped.size(); ++i) pairs.emplace_back(log.skipped[i], (*log.skippedDestinations)[i]);
    return pairs;
}

std::vector<ExcludedListEntry> excludedListEntries(const TransferLog& log) {
    std::vector<ExcludedListEntry> entries;
    if (log.excludedEntries && !log.excludedEntries->empty()) {
        for (const auto& e : *log.excludedEntries) entries.push_back({e.rel, e.size});
    } else if (log.excluded && !log.excluded->empty()) {
        for (const auto& rel : *log.excluded) entries.push_back({rel, std::nullopt});
    }
    return entries;
}

// MARK: Destinations

std::string destinationOutcome(const ZidodevDestination& d, ReportLanguage rl) {
    const std::string state = d.state.value_or("");
    if (state.empty())
        return localized(rl,
                         "NOT RECORDED HERE: that copy had not reached a result at the moment this receipt was written, "
                         "so this document states no outcome for it. That is an absence, not a failure: the receipt on "
                         "that drive is the record of what happened there.");
    if (state == "queued" || state == "running" || state == "verifying")
        return localized(rl,
                         "NOT A RESULT: that copy was still \u201C%@\u201D when this receipt was written, so no outcome "
                         "is stated for it here.",
                         {state});
    if (state == "done") return localized(rl, "DONE: the transfer to this destination completed.");
    if (state == "failed")
        return localized(rl, "FAILED: the transfer to this destination did not complete, so the footage is NOT on it.");
    if (state == "canceled")
        return localized(rl,
                         "CANCELED: the transfer to this destination was stopped before it finished, so the footage "
                         "is NOT on it.");
    return localized(rl,
                     "%@. This build does not recognize that result and will not describe it. Read that destination's "
                     "own receipt.",
                     {upperState(state)});
}

std::string destinationsSection(const TransferLog& log, ReportLanguage language) {
    if (!log.zidodev) return {};
    const Receipt r(language);
    const auto& destinations = log.zidodev->destinations;
    const std::int64_t n = static_cast<std::int64_t>(destinations.size());
    const std::string thisDrive = r.localized("[THIS DRIVE]");
    std::string out = sectionHeading(r.localized("Destinations (%lld)", {n}));
    out += r.noteBlock(r.localized("One offload, %lld destinations: every copy of this receipt names all %lld. %@ marks "
                                   "the one you are holding; the counts, digests and file list in this document "
                                   "describe that copy.",
                                   {n, n, thisDrive}));
    const auto undelivered = std::count_if(destinations.begin(), destinations.end(), [](const ZidodevDestination& d) {
        return d.state == "failed" || d.state == "canceled";
    });
    if (undelivered > 0) {
        out += "\n!! " + r.localized("NOT EVERY DESTINATION OF THIS VUDODUZ DELIVERED.") + "\n";
        out += r.noteBlock(r.localized("%@ of the %lld destinations below did not deliver. This footage is in fewer "
                                       "places than the offload set out to put it. Do not treat this delivery as "
                                       "redundant, and do not erase the source on the strength of it. What went wrong "
                                       "is recorded on that destination's own receipt, if one was written.",
                                       {std::to_string(undelivered), n}),
                           3);
    }
    out += "\n";
    const std::string pathHead = "    " + r.pathLabel;
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        const auto& d = destinations[i];
        if (i > 0) out += "\n";
        out += "#" + std::to_string(i + 1) + ": " + d.displayName(r.rl);
        if (d.transferId == log.id) out += "  " + thisDrive;
        out += "\n";
        out += pathHead + spaces(std::max(1, r.column - DisplayWidth::of(pathHead))) + d.path + "\n";
        out += r.wrappedFieldLine("    " + r.outcomeLabel, destinationOutcome(d, r.rl));
    }
    return out + "\n";
}

// MARK: Transferred files

std::string fileStatusText(const std::string& path, const TransferLog& log, const std::set<std::string>& failed,
                           const std::set<std::string>& unstable, ReportLanguage rl) {
    const std::string name = fileName(path);
    if (failed.contains(path) || failed.contains(name)) return localized(rl, "FAILED: see Failed files above");
    if (unstable.contains(path) || unstable.contains(name))
        return localized(rl,
                         "copied and verified against the first read; the card returned different or unreadable bytes "
                         "when it was read a second time");
    const auto mode = log.recordedMode();
    if (const auto* retired = std::get_if<RetiredCopyMode>(&mode.value())) return retired->fileStatus(rl);
    if (std::holds_alternative<RecordedMode::Unknown>(mode.value())) return localized(rl, "copied");
    const CopyMode current = std::get<CopyMode>(mode.value());
    if (current.hashes() && !hasAlgorithm(log)) return localized(rl, "relocated; no digest computed");
    switch (current.value()) {
        case CopyMode::verified: return localized(rl, "copied; size on the destination checked");
        case CopyMode::source: return localized(rl, "copied; the card was fingerprinted, the destination size-checked");
        case CopyMode::pro: return localized(rl, "copied and verified by content");
    }
    return {};
}

std::string hashCoverageNote(const TransferLog& log, std::int64_t missing, ReportLanguage rl) {
    if (!hasAlgorithm(log) || missing <= 0) return {};
    std::vector<std::string> sentences;
    if (log.manifestRequested != false)
        sentences.push_back(localized(rl, "The checksum manifest written beside the footage covers EVERY file."));
    if (log.checksums && static_cast<std::int64_t>(log.checksums->size()) >= recordListCeiling) {
        sentences.push_back(localized(rl,
                                      "This record stores at most %lld digests, and this transfer delivered more files "
                                      "than that, so %lld of the entries below carry no Hash line.",
                                      {recordListCeiling, missing}));
        sentences.push_back(
            localized(rl, "The ceiling is on this record's copy of the digests, not on what was verified."));
    } else {
        sentences.push_back(localized(rl,
                                      "%lld of the entries below carry no Hash line: this record's digest for them could "
                                      "not be matched to their path unambiguously.",
                                      {missing}));
        sentences.push_back(localized(rl, "Nothing about what was verified changes."));
    }
    return "\n" + noteBlock(joined(rl, sentences), 0, rl.locale());
}

std::string transferredFilesSection(const TransferLog& log, ReportLanguage language) {
    const Receipt r(language);
    std::string out = "\n\n" + sectionHeading(r.localized("Files transferred (%lld)",
                                                          {static_cast<std::int64_t>(log.transferred.size())}));
    if (log.transferred.empty()) {
        std::vector<std::string> sentences{r.localized("This run copied no files.")};
        if (!log.skipped.empty() && skippedPairs(log).empty())
            sentences.push_back(r.localized("%lld file(s) were already at the destination and proven identical, so "
                                            "they were not re-delivered. See Skipped above.",
                                            {static_cast<std::int64_t>(log.skipped.size())}));
        return out + r.noteBlock(r.joined(sentences));
    }

    const auto prefix = commonFolderPrefix(log.destFolder, log.transferred);
    std::vector<std::string> paths{pathsNote(r, prefix.has_value())};
    if (log.deliveredNames) paths.push_back(cardSentence(r));
    out += r.noteBlock(r.joined(paths)) + "\n";
    out += digestsNote(log, r);

    const DigestIndex digests = digestIndex(log);
    const auto clipSizes = clipSizesByName(log);
    std::map<std::string, std::string> cardPaths;
    if (log.deliveredNames)
        for (const auto& d : *log.deliveredNames) cardPaths.emplace(d.rel, d.sourceRel);
    const std::set<std::string> failed(log.failed.begin(), log.failed.end());
    const std::set<std::string> unstable = log.unstable ? std::set<std::string>(log.unstable->begin(), log.unstable->end())
                                                        : std::set<std::string>{};
    std::int64_t withoutCard = 0, withoutHash = 0;
    std::string entries;
    for (std::size_t i = 0; i < log.transferred.size(); ++i) {
        const std::string& p = log.transferred[i];
        const std::string s = withoutPrefix(p, prefix);
        const ChecksumEntry* e = digests.find(s, p);
        entries += entryHead(i + 1, s);
        if (log.deliveredNames) {
            if (auto it = cardPaths.find(p); it == cardPaths.end())
                ++withoutCard;
            else if (it->second != s)
                entries += r.fileLine(r.fileCard, it->second);
        }
        std::optional<std::int64_t> size;
        if (e)
            size = e->size;
        else if (auto it = clipSizes.find(fileName(p)); it != clipSizes.end())
            size = it->second;
        if (size) entries += r.fileLine(r.fileSize, ByteFormat::both(*size, r.rl));
        if (hasAlgorithm(log)) {
            if (e)
                entries += r.fileLine(r.fileHash, e->hash);
            else
                ++withoutHash;
        }
        entries += r.fileLine(r.fileStatus, fileStatusText(p, log, failed, unstable, r.rl));
    }

    if (log.deliveredNames && withoutCard > 0) {
        const std::int64_t stored = static_cast<std::int64_t>(log.deliveredNames->size());
        out += "\n" + r.noteBlock(stored < recordListCeiling
                                      ? r.localized("%lld of the entries below carry no Card line: this record holds no "
                                                    "card name for them.",
                                                    {withoutCard})
                                      : r.localized("This record stores at most %lld card names, and this transfer "
                                                    "delivered more files than that, so %lld of the entries below carry "
                                                    "no Card line. The ceiling is on this record, not on what was "
                                                    "delivered.",
                                                    {recordListCeiling, withoutCard}));
    } else if (!log.deliveredNames) {
        out += "\n" + r.noteBlock(r.localized("This record does not carry the card's own name per file, so no entry "
                                              "below has a Card line. The template that produced these names is on the "
                                              "Rename fmt line above."));
    }
    out += hashCoverageNote(log, withoutHash, r.rl);
    return out + "\n" + entries;
}

// MARK: Already held and excluded

std::string alreadyHeldFilesSection(const TransferLog& log, ReportLanguage language) {
    const auto pairs = skippedPairs(log);
    if (pairs.empty()) return {};
    const Receipt r(language);
    std::string out = "\n\n" + sectionHeading(r.localized("Files already at the destination (%lld)",
                                                          {static_cast<std::int64_t>(pairs.size())}));
    std::vector<std::string> destinations;
    for (const auto& pair : pairs) destinations.push_back(pair.second);
    const auto prefix = commonFolderPrefix(log.destFolder, destinations);
    out += r.noteBlock(r.joined({r.localized("This run read each of these on the card and at the destination, proved "
                                             "them identical, and did not copy them again."),
                                 pathsNote(r, prefix.has_value()), cardSentence(r)})) +
           "\n";
    out += digestsNote(log, r);

    const DigestIndex digests = digestIndex(log);
    std::int64_t withoutHash = 0;
    std::string entries;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [card, destination] = pairs[i];
        const std::string s = withoutPrefix(destination, prefix);
        const ChecksumEntry* e = digests.find(s, destination);
        entries += entryHead(i + 1, s);
        if (card != s) entries += r.fileLine(r.fileCard, card);
        if (e) {
            entries += r.fileLine(r.fileSize, ByteFormat::both(e->size, r.rl));
            if (hasAlgorithm(log)) entries += r.fileLine(r.fileHash, e->hash);
        } else if (hasAlgorithm(log)) {
            ++withoutHash;
        }
    }
    out += hashCoverageNote(log, withoutHash, r.rl);
    return out + "\n" + entries;
}

std::string excludedFilesSection(const TransferLog& log, ReportLanguage language) {
    const auto entries = excludedListEntries(log);
    if (entries.empty()) return {};
    const Receipt r(language);
    const std::int64_t listed = static_cast<std::int64_t>(entries.size());
    const std::int64_t n = log.excludedFiles.value_or(listed);
    std::string out = "\n\n" + sectionHeading(r.localized("Files excluded by the preset's ignore rules (%lld)", {n}));
    out += r.noteBlock(r.localized("None of these was copied and none is counted in the totals above. They are still on "
                                   "the source, at the paths below, which are relative to the card. These files never "
                                   "reached a destination, so they have no destination path."));
    if (listed < n)
        out += "\n" + r.noteBlock(r.localized("The count above is exact. This record caps the LIST at %lld entries, so "
                                              "%@ excluded file(s) are not named here. What was dropped is whatever the "
                                              "preset's ignore rules did not select; all of it is still on the source.",
                                              {recordListCeiling, std::to_string(n - listed)}));
    if (std::any_of(entries.begin(), entries.end(), [](const ExcludedListEntry& e) { return !e.size; }))
        out += "\n" + r.noteBlock(r.localized("This record predates per-file sizes for exclusions, so only the names are "
                                              "listed below. Their total size is on the Excluded line above."));
    out += "\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "#" + std::to_string(i + 1) + ": " + entries[i].rel;
        if (entries[i].size)
            out += "  \u2014  " + r.localized("%@ (%lld bytes)", {ByteFormat::human(*entries[i].size), *entries[i].size});
        out += "\n";
    }
    return out;
}

}  // namespace marlox::Logs
