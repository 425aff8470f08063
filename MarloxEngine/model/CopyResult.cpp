#include "model/CopyResult.h"

namespace marlox {

void CopyResult::setWarnings(const std::vector<std::string>& warnings) {
    warningTexts.clear();
    warningTexts.reserve(warnings.size());
    for (const auto& w : warnings) warningTexts.push_back(EngineText::verbatim(w));
}

std::optional<std::string> CopyResult::fingerprintVolumeNote() const {
    if (!fingerprintVolumeNoteText) return std::nullopt;
    return fingerprintVolumeNoteText->english();
}

void CopyResult::setFingerprintVolumeNote(const std::optional<std::string>& note) {
    if (note) fingerprintVolumeNoteText = EngineText::verbatim(*note);
    else fingerprintVolumeNoteText.reset();
}

std::vector<std::string> CopyResult::excludedRels() const {
    std::vector<std::string> rels;
    rels.reserve(excludedEntries.size());
    for (const auto& e : excludedEntries) rels.push_back(e.rel);
    return rels;
}

}  // namespace marlox
