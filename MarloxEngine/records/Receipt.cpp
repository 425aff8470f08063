#include "records/Receipt.h"

#include <fmt/format.h>

#include "model/TransferSource.h"
#include "naming/CopyEngine.h"
#include "records/Logs.h"
#include "records/ReceiptFrame.h"
#include "records/ReceiptSections.h"
#include "records/ReceiptStatements.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/Clock.h"
#include "text/DisplayWidth.h"
#include "text/UnicodeText.h"

namespace marlox::Logs {

namespace {

using L = ReceiptLabel;

std::string seconds(double ms) { return fmt::format("{:.1f}", ms / 1000.0); }

std::string pairs(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    for (const auto& [key, value] : entries) {
        if (!out.empty()) out += ", ";
        out += key + "=" + value;
    }
    return out;
}

std::string modeValue(const TransferLog& log, const Receipt& r) {
    std::string value = log.recordedMode().documentLabel(r.rl);
    const std::string separator = " \u00B7 ";
    if (log.moved == true) {
        if (!log.movedAcrossVolumes)
            value += separator + r.localized("MOVED");
        else if (*log.movedAcrossVolumes)
            value += separator + r.localized("MOVED (cross-volume: originals deleted after content proof)");
        else
            value += separator + r.localized("MOVED (same-volume rename)");
    }
    if (log.sourceConsumptionHalted == true)
        value += separator + r.localized("MOVE HALTED PART-WAY (source is partly relocated; nothing was lost)");
    if (log.legacyChecksumAlgo) value += separator + r.localized("legacy %@", {*log.legacyChecksumAlgo});
    return value;
}

std::string productionValue(const std::map<std::string, std::string>& production) {
    static const std::vector<std::string> known{"Production", "Client", "Director", "DP", "Location"};
    std::vector<std::pair<std::string, std::string>> ordered;
    for (const auto& key : known)
        if (auto it = production.find(key); it != production.end()) ordered.emplace_back(*it);
    for (const auto& entry : production)
        if (std::find(known.begin(), known.end(), entry.first) == known.end()) ordered.emplace_back(entry);
    return pairs(ordered);
}

std::string header(const TransferLog& log, const Receipt& r) {
    const std::string title = r.localized("Marlox Vudoduz: Transfer Log");
    std::string out = title + "\n" + std::string(static_cast<std::size_t>(DisplayWidth::of(title) + 1), '=') + "\n\n";
    out += r.wrappedFieldLine(r.label(L::state), verdictLine(log, r.rl));
    if (!log.version.empty())
        out += r.fieldLine(L::writtenBy, "Marlox Vudoduz " + log.version + (log.os ? " \u00B7 " + *log.os : ""));
    out += r.fieldLine(L::source, SourceLabel::display(log.sourceName, log.sourceLabel) + "  (" + log.sourcePath + ")");
    if (SourceLabel::isRenaming(log.sourceName, log.sourceLabel))
        out += r.fieldLine(L::volumeName, r.localized("%@  (label is a name for the paperwork; the volume was not renamed)",
                                                      {Bidi::isolated(log.sourceName)}));
    if (const auto volume = log.destinationVolume())
        out += r.fieldLine(L::destination, volume->displayName(r.rl) + "  (" + log.destPath + ")");
    else
        out += r.fieldLine(L::destination, log.destPath);
    out += r.fieldLine(L::mode, modeValue(log, r));
    out += r.fieldLine(L::hashType, hashTypeText(log, r.rl));
    out += r.wrappedFieldLine(r.label(L::verified), verificationSentence(log, r.rl));
    if (const auto fingerprints = fingerprintSentence(log, r.rl))
        out += r.wrappedFieldLine(r.label(L::fingerprints), *fingerprints);
    if (const auto paperTrail = paperTrailSentence(log, r.rl)) out += r.wrappedFieldLine(r.label(L::manifests), *paperTrail);
    if (log.presetName && !log.presetName->empty()) out += r.fieldLine(L::preset, *log.presetName);
    if (const auto& proof = log.continuation) {
        out += r.fieldLine(L::ingest, r.localized("#%lld of this card: CONTINUED into \u201C%@\u201D",
                                                  {proof->priorIngests + 1, Bidi::isolated(proof->folderName)}));
        out += r.fieldLine(L::card, proof->cardLabel);
        out += r.fieldLine(L::alreadyHeld,
                           proof->lastIngestDate
                               ? r.localized("%lld file(s) from %lld earlier ingest(s), last %@",
                                             {proof->priorFiles, proof->priorIngests, *proof->lastIngestDate})
                               : r.localized("%lld file(s) from %lld earlier ingest(s)",
                                             {proof->priorFiles, proof->priorIngests}));
    }
    out += r.fieldLine(L::label, log.label);
    out += r.fieldLine(L::folderFormat, log.folderFormat);
    if (!log.renameFormat.empty()) out += r.fieldLine(L::renameFormat, log.renameFormat);
    if (!log.elements.empty())
        out += r.fieldLine(L::elements, pairs({log.elements.begin(), log.elements.end()}));
    if (log.production && !log.production->empty()) out += r.fieldLine(L::production, productionValue(*log.production));
    return out + "\n";
}

std::string summary(const TransferLog& log, const Receipt& r) {
    std::string out = r.fieldLine(L::started, Clock::localStamp(log.startedAt));
    out += r.fieldLine(L::finished, Clock::localStamp(log.finishedAt));
    out += r.fieldLine(L::duration, r.localized("%@s (copying %@s, then %@s to finish verifying)",
                                                {seconds(log.durationMs), seconds(log.copyMs), seconds(log.verifyMs)}));
    out += "\n";
    const bool incomplete = log.scanIncomplete == true;
    out += r.fieldLine(L::files, incomplete ? r.localized("%lld copied of %lld  (SCAN INCOMPLETE: see warnings)",
                                                          {log.copiedFiles, log.totalFiles})
                                            : r.localized("%lld copied of %lld", {log.copiedFiles, log.totalFiles}));
    out += r.fieldLine(L::bytes, r.localized("%@ of %@  (%lld of %lld bytes)",
                                             {ByteFormat::human(log.copiedBytes), ByteFormat::human(log.totalBytes),
                                              log.copiedBytes, log.totalBytes}));
    if (incomplete)
        out += "\n" + r.warningBlock("!! ", r.localized("SCAN INCOMPLETE: part of the source could not be read. The counts "
                                                        "above\ncover only what the scan could SEE; how much was hidden is "
                                                        "unknowable.\nThis is NOT a complete offload. Do not erase the "
                                                        "source."));
    out += r.fieldLine(L::skipped, std::to_string(log.skipped.size()));
    if (log.excludedFiles && *log.excludedFiles >= 1) {
        const std::int64_t files = *log.excludedFiles;
        out += r.fieldLine(L::excluded,
                           log.excludedBytes && *log.excludedBytes >= 1
                               ? r.localized("%lld file(s) removed by the preset's ignore rules: %@",
                                             {files, ByteFormat::both(*log.excludedBytes, r.rl)})
                               : r.localized("%lld file(s) removed by the preset's ignore rules", {files}));
        out += r.noteBlock(excludedListEntries(log).empty()
                               ? r.localized("These were NOT copied and are NOT counted above. They are\nstill on the "
                                             "source.")
                               : r.localized("These were NOT copied and are NOT counted above. They are\nstill on the "
                                             "source; every one of them is named at the end\nof this file."),
                           r.column);
    }
    out += r.fieldLine(L::renamed, std::to_string(log.renamed.size()));
    if (log.reused && *log.reused >= 1) out += r.fieldLine(L::reused, std::to_string(*log.reused));
    out += r.fieldLine(L::failed, std::to_string(log.failed.size()));
    out += r.fieldLine(L::warnings, std::to_string(log.warnings.size()));
    out += "\n" + droppedDuringScanNote(r.rl);
    if (!log.warnings.empty()) {
        out += "\n" + r.localized("Warnings:") + "\n";
        for (const auto& item : log.warningItems()) out += "  \u2022 " + item.text(r.rl) + "\n";
    }
    if (!log.failed.empty()) {
        out += "\n" + r.localized("Failed files:") + "\n";
        for (const auto& path : log.failed) out += "  \u2022 " + path + "\n";
    }
    return out;
}

}  // namespace

std::string droppedDuringScanNote(ReportLanguage language) {
    const Receipt r(language);
    std::string names;
    // skipNames is a set ordered by bytes, which is the ascending order the note wants.
    for (const auto& name : CopyEngine::skipNames()) {
        if (!names.empty()) names += ", ";
        names += Bidi::isolated(name);
    }
    return r.localized("Not counted:") + "\n" +
           r.noteBlock(r.localized("Dropped during the scan, so in NO number above (not copied, not skipped, not among "
                                   "what the preset's rules removed): %@, other offload apps' per-disk markers, and "
                                   "part-written temporaries left by an interrupted run. Several are DIRECTORIES the "
                                   "scan never opens, so the amount was never measured and a count here would be "
                                   "invented. None of it is footage; all of it is still on the source.",
                                   {names}),
                       r.column);
}

std::string renderText(const TransferLog& log, std::optional<ReportLanguage> language) {
    const Receipt r(language.value_or(log.documentLanguage()));
    std::string out = header(log, r);
    out += destinationsSection(log, r.rl);
    out += summary(log, r);
    out += transferredFilesSection(log, r.rl);
    out += alreadyHeldFilesSection(log, r.rl);
    out += excludedFilesSection(log, r.rl);
    return out + "\n" + receiptRecordLine(log.id) + "\n";
}

}  // namespace marlox::Logs
