#pragma once
// The receipt's four statements about what a transfer achieved and how the copy was proven,
// also offered to other documents. Without a language, the record's own. Pure; any thread.
#include <optional>
#include <string>

#include "records/TransferLog.h"
#include "text/Language.h"

namespace marlox::Logs {

// The "State:" value: DONE / FAILED / CANCELED / an unrecognised state, plus the scan warning.
std::string verdictLine(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);
std::string doneVerdict(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);
// "proven by content (xxHash128)" and the like; none for a mode this build does not know.
std::optional<std::string> verificationPhrase(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);
// The algorithm's document name, the stored text when unknown, or the no-digest wording.
std::string hashTypeText(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);
// The "Verified:" paragraph.
std::string verificationSentence(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);
// The "Fingerprints:" paragraph; none when nothing was written, failed, skipped or noted.
std::optional<std::string> fingerprintSentence(const TransferLog& log, std::optional<ReportLanguage> language = std::nullopt);

}  // namespace marlox::Logs
