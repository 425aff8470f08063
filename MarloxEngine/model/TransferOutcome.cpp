#include "model/TransferOutcome.h"

#include "text/Bidi.h"

namespace marlox {
namespace {

std::vector<EngineText> verbatimTexts(const std::vector<std::string>& texts) {
    std::vector<EngineText> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(EngineText::verbatim(t));
    return out;
}

template <class T>
std::vector<T> firstEntries(const std::vector<T>& list, std::size_t count) {
    return list.size() <= count ? list : std::vector<T>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<EngineText> failureOf(const CopyResult& result) {
    if (!result.errorList.empty()) {
        const CopyError& first = result.errorList.front();
        // An error of the run as a whole names no file, so it is not put behind one.
        if (first.file == CopyError::wholeRun) return first.text;
        return EngineText("%@: %@", {Bidi::isolated(first.file), first.text});
    }
    if (result.errors >= 1) return EngineText("%lld file error(s)", {result.errors});
    return std::nullopt;
}

}  // namespace

TransferOutcome::TransferOutcome(Arguments a)
    : disposition(a.disposition),
      copiedFiles(a.copiedFiles),
      totalFiles(a.totalFiles),
      copiedBytes(a.copiedBytes),
      totalBytes(a.totalBytes),
      errors(a.errors),
      skipped(a.skipped),
      renamed(a.renamed),
      reused(a.reused),
      destPathFinal(std::move(a.destPathFinal)),
      transferredRels(std::move(a.transferredRels)),
      skippedRels(std::move(a.skippedRels)),
      renamedRels(std::move(a.renamedRels)),
      failedRels(std::move(a.failedRels)),
      unstableRels(std::move(a.unstableRels)),
      checksumAlgo(std::move(a.checksumAlgo)),
      checksumEntries(std::move(a.checksumEntries)),
      deliveredNames(std::move(a.deliveredNames)),
      legacyChecksumFile(std::move(a.legacyChecksumFile)),
      checksumFile(std::move(a.checksumFile)),
      manifestRequested(a.manifestRequested),
      legacyChecksumAlgo(std::move(a.legacyChecksumAlgo)),
      moved(a.moved),
      movedAcrossVolumes(a.movedAcrossVolumes),
      sourceConsumptionHalted(a.sourceConsumptionHalted),
      ignoredBundles(std::move(a.ignoredBundles)),
      excludedFiles(a.excludedFiles),
      excludedBytes(a.excludedBytes),
      excludedEntries(std::move(a.excludedEntries)),
      scanIncomplete(a.scanIncomplete),
      verifyFailures(std::move(a.verifyFailures)),
      unstableFailures(std::move(a.unstableFailures)),
      fingerprintsWritten(a.fingerprintsWritten),
      fingerprintFailures(a.fingerprintFailures),
      fingerprintsSkipped(a.fingerprintsSkipped),
      fingerprintKind(std::move(a.fingerprintKind)),
      copyMs(a.copyMs),
      verifyMs(a.verifyMs),
      durationMs(a.durationMs) {
    if (a.failure) failure = std::move(a.failure);
    else if (a.errorMessage) failure = EngineText::verbatim(std::move(*a.errorMessage));
    warningTexts = a.warningTexts ? std::move(*a.warningTexts) : verbatimTexts(a.warnings);
    if (a.fingerprintVolumeNoteText) fingerprintVolumeNoteText = std::move(a.fingerprintVolumeNoteText);
    else if (a.fingerprintVolumeNote) fingerprintVolumeNoteText = EngineText::verbatim(std::move(*a.fingerprintVolumeNote));
}

TransferOutcome::TransferOutcome(CopyResult r)
    : disposition(r.canceled ? Disposition::canceled : r.success ? Disposition::done : Disposition::failed),
      copiedFiles(r.copiedFiles),
      totalFiles(r.totalFiles),
      copiedBytes(r.copiedBytes),
      totalBytes(r.totalBytes),
      errors(r.errors),
      skipped(static_cast<std::int64_t>(r.skipped.size())),
      renamed(static_cast<std::int64_t>(r.renamed.size())),
      reused(r.reused),
      failure(failureOf(r)),
      destPathFinal(std::move(r.destPath)),
      transferredRels(std::move(r.transferred)),
      skippedRels(r.skipped),
      skippedDestinationRels(r.skippedDestinationRels),
      onlyMissing(r.onlyMissing),
      renamedRels(r.renamed),
      failedRels(std::move(r.failedFiles)),
      unstableRels(r.unstable),
      warningTexts(std::move(r.warningTexts)),
      checksumEntries(firstEntries(r.checksumEntries, maxListedEntries)),
      deliveredNames(firstEntries(r.deliveredNames, maxListedEntries)),
      nameMap(std::move(r.deliveredNames)),
      legacyChecksumFile(r.legacyChecksumFile),
      checksumFile(r.checksumFile),
      manifestRequested(r.manifestRequested),
      moved(r.moved),
      movedAcrossVolumes(r.movedAcrossVolumes),
      sourceConsumptionHalted(r.sourceConsumptionHalted),
      ignoredBundles(std::move(r.ignoredBundles)),
      excludedFiles(r.excludedFiles),
      excludedBytes(r.excludedBytes),
      excludedEntries(r.excludedEntries),
      scanIncomplete(r.scanIncomplete()),
      fingerprintsWritten(r.fingerprintsWritten),
      fingerprintFailures(r.fingerprintFailures),
      fingerprintsSkipped(r.fingerprintsSkipped),
      fingerprintVolumeNoteText(r.fingerprintVolumeNoteText),
      copyMs(r.copyMs),
      verifyMs(r.verifyMs),
      durationMs(r.durationMs) {
    if (r.algorithm) checksumAlgo = std::string(r.algorithm->rawValue());
    if (r.legacyKind) legacyChecksumAlgo = std::string(r.legacyKind->rawValue());
    if (r.fingerprintKind) fingerprintKind = std::string(r.fingerprintKind->rawValue());

    // Skipped files join the name map only when their two path lists pair up.
    if (r.skipped.size() == r.skippedDestinationRels.size()) {
        nameMap.reserve(nameMap.size() + r.skipped.size());
        for (std::size_t i = 0; i < r.skipped.size(); ++i)
            nameMap.push_back(DeliveredName{r.skippedDestinationRels[i], r.skipped[i]});
    }
    for (const CopyError& e : r.errorList)
        if (e.phase == CopyError::Phase::verify) verifyFailures.emplace_back(e.file, e.text);
    unstableFailures.reserve(r.unstableDetail.size());
    for (const UnstableSource& u : r.unstableDetail) unstableFailures.emplace_back(u.rel, u.reason);
}

std::optional<std::string> TransferOutcome::errorMessage() const {
    if (!failure) return std::nullopt;
    return failure->english();
}

void TransferOutcome::setErrorMessage(const std::optional<std::string>& message) {
    if (message) failure = EngineText::verbatim(*message);
    else failure.reset();
}

void TransferOutcome::setWarnings(const std::vector<std::string>& warnings) { warningTexts = verbatimTexts(warnings); }

std::optional<std::string> TransferOutcome::fingerprintVolumeNote() const {
    if (!fingerprintVolumeNoteText) return std::nullopt;
    return fingerprintVolumeNoteText->english();
}

void TransferOutcome::setFingerprintVolumeNote(const std::optional<std::string>& note) {
    if (note) fingerprintVolumeNoteText = EngineText::verbatim(*note);
    else fingerprintVolumeNoteText.reset();
}

std::vector<std::string> TransferOutcome::excludedRels() const {
    std::vector<std::string> rels;
    rels.reserve(excludedEntries.size());
    for (const auto& e : excludedEntries) rels.push_back(e.rel);
    return rels;
}

bool TransferOutcome::fingerprintsAttempted() const {
    return fingerprintsWritten > 0 || fingerprintFailures > 0 || fingerprintsSkipped > 0 ||
           fingerprintVolumeNoteText.has_value();
}

}  // namespace marlox
