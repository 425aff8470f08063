// The sentences of a verification record and its plain-text form.
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/PathText.h"
#include "platform/EngineInfo.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "verify/ReportMail.h"
#include "verify/VerifyRecord.h"
#include "verify/VerifySentences.h"

namespace marlox {

namespace {

using BucketKind = VerifyRecord::BucketKind;
using Check = VerifyRecord::Check;
using Verdict = VerifyRecord::Verdict;
using Args = std::vector<LocalizedPayload::Arg>;

std::string in(ReportLanguage language, std::string key, Args args = {}) {
    return EngineText(std::move(key), std::move(args)).text(language);
}



}  // namespace

std::string VerifyRecord::title(ReportLanguage language) { return in(language, "Verification record"); }

std::string VerifyRecord::headline(ReportLanguage language) const {
    switch (verdict) {
    case Verdict::verified: return in(language, "VERIFIED");
    case Verdict::notVerified: return in(language, "NOT VERIFIED");
    case Verdict::couldNotVerify: return in(language, "COULD NOT VERIFY");
    }
    return {};
}

std::string VerifyRecord::compareModeText(ReportLanguage language) const {
    if (!compareMode) return {};
    if (!compareMode->kind()) return in(language, "name + size");
    return in(language, "content (%@)", {compareMode->kind()->displayName()});
}

std::string VerifyRecord::summary(ReportLanguage L) const {
    const std::string matched = std::to_string(count(BucketKind::matched));
    if (verdict == Verdict::couldNotVerify)
        return in(L, "No check was made. %@", {failureReason ? failureReason->text(L) : std::string()});
    const auto totalWithout = [&](BucketKind left) {
        std::int64_t total = 0;
        for (const auto& b : buckets)
            if (b.kind != left) total += b.count();
        return total;
    };
    if (check == Check::compare)
        return in(L, "%@ of %lld files in the reference were found identical in the candidate, compared by %@.",
                  {matched,
                   count(BucketKind::matched) + count(BucketKind::changed) + count(BucketKind::missing) +
                       count(BucketKind::unreadable),
                   compareModeText(L)});
    if (check == Check::storedFingerprints) {
        if (verdict == Verdict::verified)
            return in(L, "%lld files were re-read and each matched the digest stored on it.", {count(BucketKind::matched)});
        return in(L, "%@ of %lld files carrying a fingerprint matched it. These files do not all hold the bytes their "
                     "fingerprints were written for.",
                  {matched, totalWithout(BucketKind::noFingerprint)});
    }
    const std::int64_t recorded = totalWithout(BucketKind::notInRecord);
    if (verdict == Verdict::notVerified)
        return in(L, "%@ of %lld recorded files matched. This folder does not match the record it carries.",
                  {matched, recorded});
    if (algorithms.size() <= 1)
        return in(L, "%@ of %lld recorded files re-read and matched their %@ digest.",
                  {matched, recorded, algorithms.empty() ? std::string() : std::string(algorithms[0].displayName())});
    return in(L, "%@ of %lld recorded files re-read and matched their recorded digests (%@).",
              {matched, recorded, VerifyFolder::kindNames(algorithms)});
}

std::string VerifyRecord::against(ReportLanguage L) const {
    switch (check) {
    case Check::manifest:
        return in(L, "Against the record the folder carries: %@.",
                  {recordFormat ? VerifyFolder::displayText(*recordFormat).text(L) : std::string()});
    case Check::storedFingerprints: return in(L, "Against the files' own stored fingerprints, not a manifest.");
    case Check::compare: return in(L, "Against the reference folder, compared by %@.", {compareModeText(L)});
    }
    return {};
}

std::vector<std::string> VerifyRecord::reasons(ReportLanguage L) const {
    std::vector<std::string> out;
    if (verdict != Verdict::notVerified) return out;
    const auto scans = static_cast<std::int64_t>(scanFailures.size());
    const auto add = [&](std::int64_t n, const char* key) {
        if (n > 0) out.push_back(in(L, key, {n}));
    };
    if (check == Check::manifest) {
        if (canceled)
            out.push_back(in(L, "The verify was canceled part-way. The lists below cover only the files reached, so this "
                                "is not a partial pass. It is no verdict at all."));
        add(scans, "%lld places in this folder could not be read, so an unknown number of files were never seen. "
                   "Unknown is not a pass.");
        add(count(BucketKind::changed), "%lld files no longer hold the bytes the manifest recorded.");
        add(count(BucketKind::missing), "%lld files the manifest expected are not in this folder.");
        add(count(BucketKind::renamed), "%lld files are here under a different name than the one the manifest "
                                        "recorded. The bytes are intact, but the delivery no longer carries the names "
                                        "its record promises.");
        add(count(BucketKind::unreadable), "%lld files could not be read at all.");
        if (const auto unlisted = VerifyFolder::unlistedGenerationsText(unlistedGenerations))
            out.push_back(unlisted->text(L));
    } else if (check == Check::storedFingerprints) {
        if (canceled) out.push_back(in(L, "Canceled part-way. A partial pass is not a pass."));
        add(scans, "%lld place(s) would not read, so this folder was not fully walked. That alone fails the check.");
        add(count(BucketKind::changed), "%lld file(s) no longer match the digest stored on them. Marlox wrote that "
                                        "digest after reading the file back off this drive and proving it, so these "
                                        "bytes have CHANGED since delivery: bit rot, a failing drive, or an edit in "
                                        "place.");
        add(count(BucketKind::unreadable), "%lld files could not be read at all.");
        if (count(BucketKind::matched) == 0 && out.empty()) out.push_back(in(L, "nothing could be compared"));
    } else {
        if (canceled) out.push_back(in(L, "Canceled part-way. A partial pass is not a pass."));
        add(scans, "%lld place(s) could not be read, so an unknown number of files were never seen on one side or the "
                   "other. Unknown is not a pass, and that alone fails this comparison.");
        add(count(BucketKind::changed), "%lld files are in both folders and are not the same.");
        add(count(BucketKind::missing), "%lld files in the reference are not in the candidate.");
        add(count(BucketKind::unreadable), "%lld files could not be read at all.");
    }
    return out;
}

std::string VerifyRecord::strength(ReportLanguage L) const {
    if (evidence) return VerifyFolder::strengthText(*evidence).text(L);
    if (!compareMode)
        return in(L, "No check was made, so this record proves nothing about the files: it records that the check "
                     "could not be run, and why.");
    if (!compareMode->provesContent())
        return in(L, "Compared by name and size only. This says every file is present at the right length. It does NOT "
                     "say the bytes are the same, and it must not be used to authorize erasing a card.");
    return in(L, "Both folders were re-read from their disks, bypassing the page cache, and compared file by file, "
                 "digest against digest. A match proves the two copies hold the same bytes; it does not prove either "
                 "of them is what the camera wrote.");
}

std::vector<std::string> VerifyRecord::notes(ReportLanguage L) const {
    std::vector<std::string> out;
    if (renameSearchSkipped)
        out.push_back(in(L, "Too many unexplained files to search for renames, so none was looked for. The Missing and "
                            "Extra lists below may therefore contain the same file twice under two names."));
    if (const auto aside = VerifyFolder::setAsideText(recordsSetAside)) out.push_back(aside->text(L));
    if (recordSelfConsistent == false)
        out.push_back(in(L, "NOTE: the manifest's own directory hashes do not agree with its own file hashes. That is a "
                            "finding about the RECORD, not about the folder."));
    if (check == Check::storedFingerprints && coverage && count(BucketKind::noFingerprint) > 0)
        out.push_back(in(L, "%lld file(s) here carry no fingerprint and were NOT checked (%@ of what was walked).",
                         {count(BucketKind::noFingerprint), VerifyFolder::coverageText(1 - *coverage)}));
    return out;
}

std::optional<std::string> VerifyRecord::generationNote(ReportLanguage L) const {
    if (!generation) return std::nullopt;
    return in(L, "A new ASC MHL generation recording this check was added to the folder's chain: generation %@, %@. "
                 "Every earlier generation is unchanged.",
              {fmt::format("{:04d}", generation->sequence), Bidi::isolated(generation->fileName)});
}

std::string VerifyRecord::label(BucketKind kind, ReportLanguage L) const {
    const bool comparison = check == Check::compare;
    switch (kind) {
    case BucketKind::matched: return in(L, "Matched");
    case BucketKind::missing: return in(L, comparison ? "Missing from the candidate" : "Missing");
    case BucketKind::changed: return in(L, comparison ? "Differing" : "Changed");
    case BucketKind::renamed: return in(L, "Renamed");
    case BucketKind::notInRecord: return in(L, "Not in record");
    case BucketKind::unreadable: return in(L, "Unreadable");
    case BucketKind::noFingerprint: return in(L, "No fingerprint present");
    case BucketKind::extraInCandidate: return in(L, "Extra in the candidate");
    }
    return {};
}

std::string VerifyRecord::meaning(BucketKind kind, ReportLanguage L) const {
    const char* key = nullptr;
    switch (check) {
    case Check::manifest:
        switch (kind) {
        case BucketKind::matched: key = "In the manifest, on disk, digest agrees."; break;
        case BucketKind::missing: key = "The manifest expected these and they are not here."; break;
        case BucketKind::changed: key = "On disk, but the bytes have CHANGED since the manifest was written."; break;
        case BucketKind::renamed:
            key = "The manifest recorded these under one name and the disk holds the identical bytes under another. "
                  "Reported as ONE fact rather than as a missing file plus an unexplained one: the bytes are safe, but "
                  "the delivery no longer carries the names the record says it does, and downstream that matters.";
            break;
        case BucketKind::notInRecord:
            key = "On disk, in no manifest entry. NEVER a failure: a manifest records what it recorded, it does not "
                  "forbid a folder from also holding a report added later.";
            break;
        case BucketKind::unreadable:
            key = "Present and impossible to read. Not the same as corrupt (we could not look at all) and it fails for "
                  "that reason.";
            break;
        default: break;
        }
        break;
    case Check::storedFingerprints:
        switch (kind) {
        case BucketKind::matched: key = "The file carries a stored digest and the bytes still produce it."; break;
        case BucketKind::changed:
            key = "The file carries a stored digest and the bytes no longer produce it. The bytes have changed since "
                  "delivery.";
            break;
        case BucketKind::unreadable:
            key = "Carries a digest and could not be read at all. Absence of evidence is not evidence, so it fails.";
            break;
        case BucketKind::noFingerprint:
            key = "This file carries no stored digest, so it was NOT checked. Never a failure: it means Marlox never "
                  "certified this file, not that anything is wrong with it.";
            break;
        default: break;
        }
        break;
    case Check::compare:
        switch (kind) {
        case BucketKind::matched: key = "In both folders, and identical."; break;
        case BucketKind::missing: key = "In the reference, and not in the candidate."; break;
        case BucketKind::changed: key = "In both folders, and not the same."; break;
        case BucketKind::unreadable:
            key = "In both folders, and could not be read on at least one side. It fails for that reason.";
            break;
        case BucketKind::extraInCandidate:
            key = "In the candidate only. Never a failure: a destination that also holds other footage is not a failed "
                  "copy.";
            break;
        default: break;
        }
        break;
    }
    return key ? in(L, key) : std::string();
}

std::string VerifyRecord::durationText(double milliseconds) {
    double seconds = milliseconds / 1000;
    if (!(seconds > 0)) seconds = 0;
    if (seconds < 60) return fmt::format("{:.1f} s", seconds);
    const auto whole = static_cast<std::int64_t>(std::round(seconds));
    if (whole >= 3600) return fmt::format("{} h {:02d} m", whole / 3600, (whole % 3600) / 60);
    return fmt::format("{} m {:02d} s", whole / 60, whole % 60);
}

std::string VerifyRecord::entryLine(const Entry& entry, BucketKind kind, ReportLanguage L) const {
    std::vector<std::string> parts;
    std::string first = entry.path;
    if (entry.renamedTo) first += " \u2192 " + *entry.renamedTo;
    parts.push_back(first);
    if (kind == BucketKind::matched || kind == BucketKind::renamed) {
        if (entry.actual) parts.push_back(*entry.actual);
        else if (entry.expected) parts.push_back(*entry.expected);
    } else if (kind == BucketKind::changed) {
        if (entry.expected) parts.push_back(in(L, "expected %@", {*entry.expected}));
        if (entry.actual) parts.push_back(in(L, "found %@", {*entry.actual}));
    }
    if (entry.size > 0 && kind != BucketKind::renamed) parts.push_back(ByteFormat::human(entry.size));
    if (entry.writtenAt) parts.push_back(in(L, "written %@", {*entry.writtenAt}));
    if (entry.detail) parts.push_back(Bidi::stripped(*entry.detail));
    std::string line;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!line.empty()) line += "  ";
        line += part;
    }
    return line;
}

std::vector<std::pair<std::string, std::string>> VerifyRecord::metaRows(ReportLanguage L, ClockFormat clock) const {
    std::vector<std::pair<std::string, std::string>> rows;
    if (check == Check::compare) {
        rows.emplace_back(in(L, "Reference"), reference.value_or(""));
        rows.emplace_back(in(L, "Candidate"), target);
    } else {
        rows.emplace_back(in(L, check == Check::storedFingerprints && targetIsFile ? "File" : "Folder"), target);
    }
    if (recordFormat && recordPath) {
        rows.emplace_back(in(L, "Record"), VerifyFolder::displayText(*recordFormat).text(L) + " \u00B7 " +
                                               PathText::lastComponent(*recordPath));
        if (recordCount >= 2)
            rows.emplace_back(in(L, "Records"),
                              *recordFormat == VerifyFolder::ManifestKind::ascmhl
                                  ? in(L, "all %lld generations of the chain, verified together", {recordCount})
                                  : in(L, "%lld of this format, verified together", {recordCount}));
    }
    if (!algorithms.empty()) rows.emplace_back(in(L, "Algorithm"), VerifyFolder::kindNames(algorithms));
    if (verdict == Verdict::couldNotVerify) {
        rows.emplace_back(in(L, "Attempted"), clock.stamp(finishedAt, true, L));
    } else {
        rows.emplace_back(in(L, "Started"), clock.stamp(startedAt, true, L));
        rows.emplace_back(in(L, "Finished"), clock.stamp(finishedAt, true, L));
        rows.emplace_back(in(L, "Took"), durationText(durationMs));
        rows.emplace_back(in(L, "Bytes checked"), ByteFormat::human(bytesChecked));
    }
    rows.emplace_back(in(L, "This Mac"), mac.line());
    rows.emplace_back(in(L, "App"), std::string(EngineInfo::productName) + " " + appVersion);
    return rows;
}

std::string VerifyRecord::text(ReportLanguage L, ClockFormat clock) const {
    std::vector<std::string> lines{std::string(EngineInfo::productName) + " \u00B7 " + title(L), "", headline(L),
                                   summary(L)};
    if (verdict != Verdict::couldNotVerify) lines.push_back(against(L));
    lines.emplace_back();
    ReportMail::Rows meta, counts;
    for (auto& [label, value] : metaRows(L, clock)) meta.emplace_back(label + ":", value);
    for (const auto& b : buckets) counts.emplace_back(label(b.kind, L) + ":", std::to_string(b.count()));
    const auto [metaLines, countLines] = ReportMail::alignedRows(meta, counts);
    lines.insert(lines.end(), metaLines.begin(), metaLines.end());
    if (!buckets.empty()) {
        lines.emplace_back();
        lines.insert(lines.end(), countLines.begin(), countLines.end());
    }
    if (const auto why = reasons(L); !why.empty()) {
        lines.emplace_back();
        for (const auto& reason : why) lines.push_back("\u2022 " + reason);
    }
    const auto noted = notes(L);
    const auto generated = generationNote(L);
    if (!noted.empty() || generated) {
        lines.emplace_back();
        lines.insert(lines.end(), noted.begin(), noted.end());
        if (generated) lines.push_back(*generated);
    }
    lines.emplace_back();
    lines.push_back(in(L, "What this proves"));
    lines.push_back(strength(L));
    const auto heading = [](const std::string& name, std::int64_t n) {
        return "\u2500\u2500 " + name + " (" + std::to_string(n) + ") \u2500\u2500";
    };
    if (!scanFailures.empty()) {
        lines.emplace_back();
        lines.push_back(heading(in(L, "Places that would not read"), static_cast<std::int64_t>(scanFailures.size())));
        for (const auto& failure : scanFailures) lines.push_back("  " + Bidi::stripped(failure));
    }
    for (const auto& b : buckets) {
        if (b.entries.empty()) continue;
        lines.emplace_back();
        lines.push_back(heading(label(b.kind, L), b.count()));
        for (const auto& entry : b.entries) lines.push_back("  " + entryLine(entry, b.kind, L));
    }
    lines.emplace_back();
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
    return out;
}

}  // namespace marlox
