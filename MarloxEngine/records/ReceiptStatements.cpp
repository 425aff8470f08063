#include "records/ReceiptStatements.h"

#include <variant>

#include "io/Fingerprint.h"
#include "model/HashAlgorithm.h"
#include "records/ReceiptFrame.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"

namespace marlox::Logs {

namespace {

bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// The algorithm as the DONE phrase names it; the stored text when this build does not know it.
std::optional<std::string> algorithmName(const TransferLog& log) {
    if (!present(log.checksumAlgo)) return std::nullopt;
    if (const auto a = HashAlgorithm::fromRawValue(*log.checksumAlgo)) return std::string(a->displayName());
    return *log.checksumAlgo;
}

struct Counts {
    std::string copied;  // passed as text
    std::int64_t total;
    std::string bytes;
};

Counts counts(const TransferLog& log) {
    return {std::to_string(log.copiedFiles), log.totalFiles, ByteFormat::human(log.copiedBytes)};
}

}  // namespace

std::string verdictLine(const TransferLog& log, std::optional<ReportLanguage> language) {
    const ReportLanguage rl = language.value_or(log.documentLanguage());
    const auto [c, t, b] = counts(log);
    std::string line;
    if (log.state == "done") {
        line = doneVerdict(log, rl);
    } else if (log.state == "failed") {
        line = localized(rl, "FAILED: this copy did not complete. %@ of %lld files (%@) were delivered before it stopped; "
                           "see Failed files and Warnings below. This destination does not hold the delivery.",
                           {c, t, b});
    } else if (log.state == "canceled") {
        line = localized(rl, "CANCELED: this copy was stopped before it finished. %@ of %lld files (%@) were delivered; "
                           "this destination does not hold the whole delivery.",
                           {c, t, b});
    } else {
        line = localized(rl, "%@. This build does not recognize that as a result and will not describe it. %@ of %lld "
                           "files (%@) are recorded as delivered.",
                           {upperState(log.state), c, t, b});
    }
    if (log.scanIncomplete == true)
        line = joined(rl, {line, localized(rl, "SCAN INCOMPLETE: part of the source could not be read, so \u201Cof %lld\u201D "
                                           "counts only what the scan could SEE. Do not erase the source.",
                                           {t})});
    return line;
}

std::string doneVerdict(const TransferLog& log, std::optional<ReportLanguage> language) {
    const ReportLanguage rl = language.value_or(log.documentLanguage());
    const auto [c, t, b] = counts(log);
    const auto p = verificationPhrase(log, rl);
    if (log.zidodev) {
        const auto& destinations = log.zidodev->destinations;
        const std::int64_t n = static_cast<std::int64_t>(destinations.size());
        const bool allDone = std::all_of(destinations.begin(), destinations.end(),
                                         [](const ZidodevDestination& d) { return d.state == "done"; });
        if (allDone)
            return p ? localized(rl, "DONE: %@ of %lld files (%@) delivered to all %lld destinations, %@.", {c, t, b, n, *p})
                     : localized(rl, "DONE: %@ of %lld files (%@) delivered to all %lld destinations.", {c, t, b, n});
        return p ? localized(rl,
                             "DONE: %@ of %lld files (%@) delivered to this destination. The other %lld of %lld are in "
                             "Destinations below, %@.",
                             {c, t, b, n - 1, n, *p})
                 : localized(rl,
                             "DONE: %@ of %lld files (%@) delivered to this destination. The other %lld of %lld are in "
                             "Destinations below.",
                             {c, t, b, n - 1, n});
    }
    return p ? localized(rl, "DONE: %@ of %lld files (%@) delivered, %@.", {c, t, b, *p})
             : localized(rl, "DONE: %@ of %lld files (%@) delivered.", {c, t, b});
}

std::optional<std::string> verificationPhrase(const TransferLog& log, std::optional<ReportLanguage> language) {
    const ReportLanguage rl = language.value_or(log.documentLanguage());
    const auto a = algorithmName(log);
    const auto mode = log.recordedMode();
    if (std::holds_alternative<RecordedMode::Unknown>(mode.value())) return std::nullopt;
    if (const auto* retired = std::get_if<RetiredCopyMode>(&mode.value())) {
        if (*retired == RetiredCopyMode::fast) return localized(rl, "with nothing verified: a retired copy-only tier");
        return a ? localized(rl, "proven by content (%@)", {*a}) : localized(rl, "proven by content");
    }
    const CopyMode current = std::get<CopyMode>(mode.value());
    if (current.hashes() && !a) return localized(rl, "with no digest computed: see Verified below");
    switch (current.value()) {
        case CopyMode::verified: return localized(rl, "size-checked on the destination, with no content digest");
        case CopyMode::pro: return a ? localized(rl, "proven by content (%@)", {*a}) : localized(rl, "proven by content");
        case CopyMode::source:
            return a ? localized(rl, "fingerprinted off the card (%@); the destination was size-checked, not read back", {*a})
                     : localized(rl, "fingerprinted off the card; the destination was size-checked, not read back");
    }
    return std::nullopt;
}

std::string hashTypeText(const TransferLog& log, std::optional<ReportLanguage> language) {
    if (present(log.checksumAlgo)) {
        if (const auto a = HashAlgorithm::fromRawValue(*log.checksumAlgo)) return std::string(a->documentName());
        return *log.checksumAlgo;
    }
    return localized(language.value_or(log.documentLanguage()), "none: this transfer computed no digest");
}

std::string verificationSentence(const TransferLog& log, std::optional<ReportLanguage> language) {
    const ReportLanguage rl = language.value_or(log.documentLanguage());
    const auto mode = log.recordedMode();
    if (const auto* retired = std::get_if<RetiredCopyMode>(&mode.value())) return retired->verificationSentence(rl);
    if (std::holds_alternative<RecordedMode::Unknown>(mode.value()))
        return localized(rl,
                         "This build does not recognize the mode \u201C%@\u201D, so it will not describe what was "
                         "checked. Read the record's own fields rather than this line.",
                         {log.mode});
    const CopyMode current = std::get<CopyMode>(mode.value());
    if (current.hashes() && !present(log.checksumAlgo)) {
        if (log.moved == true && log.movedAcrossVolumes == false)
            return localized(rl,
                             "No digest was computed. Every file was relocated by a same-volume rename, which rewrites "
                             "a directory entry and reads no bytes, so there was nothing to fingerprint and no file "
                             "below carries a hash.");
        return localized(rl,
                         "%@ fingerprints every file, but this record names no algorithm, so no digest was recorded "
                         "and no file below carries a hash.",
                         {current.displayName(rl)});
    }
    switch (current.value()) {
        case CopyMode::verified:
            return localized(rl,
                             "Each written file's SIZE on the destination was checked against the source. No content "
                             "digest was computed, so a file of the right length holding the wrong bytes would have "
                             "passed.");
        case CopyMode::pro:
            return localized(rl,
                             "Each file was fingerprinted as it was read off the card, the written copy was then read "
                             "back and fingerprinted again, and the two matched. The delivery is proven BY CONTENT, and "
                             "the digests below are those matched pairs.");
        case CopyMode::source:
            return localized(rl,
                             "Each file was fingerprinted as it was read OFF THE CARD, and those are the digests below. "
                             "The destination was checked for SIZE only and has not been read back, so this run has not "
                             "yet proved the copy is bit-perfect. Run Verify Folder against the checksum list beside "
                             "the footage to do that.");
    }
    return {};
}

std::optional<std::string> fingerprintSentence(const TransferLog& log, std::optional<ReportLanguage> language) {
    const ReportLanguage rl = language.value_or(log.documentLanguage());
    const std::int64_t w = log.fingerprintsWritten.value_or(0);
    const std::int64_t f = log.fingerprintFailures.value_or(0);
    const std::int64_t s = log.fingerprintsSkipped.value_or(0);
    std::optional<std::string> note;
    if (const auto item = log.fingerprintVolumeNoteItem()) note = item->text(rl);
    if (w < 1 && f <= 0 && s <= 0 && !note) return std::nullopt;

    if (w != 0) {
        // The name a reader on this system asks for: Linux keeps it in the user namespace.
        const std::string attribute = Bidi::isolated(std::string(Fingerprint::attributeNamespace) +
                                                     std::string(Fingerprint::keyPrefix) + "<algorithm>");
        std::optional<ChecksumKind> kind;
        if (log.fingerprintKind) kind = ChecksumKind::fromRawValue(*log.fingerprintKind);
        std::vector<std::string> sentences;
        sentences.push_back(
            kind ? localized(rl, "%lld delivered file(s) carry their proven digest in the extended attribute %@ (%@ here), "
                               "so any one of them can be re-checked later with no manifest and no intact folder. "
                               "Marlox writes one only from a digest it read back OFF THIS DRIVE.",
                               {w, attribute, std::string(kind->displayName())})
                 : localized(rl, "%lld delivered file(s) carry their proven digest in the extended attribute %@, so any "
                               "one of them can be re-checked later with no manifest and no intact folder. Marlox "
                               "writes one only from a digest it read back OFF THIS DRIVE.",
                               {w, attribute}));
        if (f > 0)
            sentences.push_back(localized(rl, "%lld file(s) could not be given one; they are named in the warnings above.", {f}));
        if (s >= 1 && note) sentences.push_back(localized(rl, "%lld file(s) carry none: %@", {s, *note}));
        sentences.push_back(localized(rl, 
            "A stored fingerprint is WEAKER EVIDENCE than the manifest beside the footage: it travels with the file, so "
            "anything able to rewrite the file can rewrite the attribute too. The manifest is independent paperwork. "
            "Use both."));
        return joined(rl, sentences);
    }
    return joined(rl, {localized(rl, "None were written."),
                     note ? *note
                          : localized(rl, "%lld file(s) could not be given one; the reasons are in the warnings above.", {f}),
                     localized(rl, "The checksum list and the MHL records beside the footage are unaffected, and Verify "
                                 "Folder against those is the way to re-check this delivery.")});
}

}  // namespace marlox::Logs
