#pragma once
// The paper trail's namespace: where records live by default, how a record writes a moment, and
// the sentences documents take from a record. Pure functions apart from reading the
// environment; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ReceiptPlacement.h"
#include "records/TransferLog.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox::Logs {

// Folder of the product's data beside the logs root: $XDG_DATA_HOME (default
// ~/.local/share)/Marlox Vudoduz. The notification log lives here. Creates nothing.
std::filesystem::path dataRoot();
// <dataRoot>/logs. Creates nothing; each writer makes the folder before it writes.
std::filesystem::path defaultLogsRoot();

// "2024-05-01T11:30:00Z": UTC, whole seconds (a fraction is dropped, not rounded), the same
// text whatever the user's zone, calendar or clock setting.
std::string iso(Moment moment);

// The note a document carries when the record says no manifest was asked for; none unless
// manifestRequested is present and false. In `language`, else the record's own language.
std::optional<std::string> paperTrailSentence(const TransferLog& log, std::optional<ReportLanguage> language);
// "1.5 GB (1500000000 bytes)"-style: decimal units, then the exact count.
std::string bytesBoth(std::int64_t bytes, ReportLanguage language);

// Names of the files that travel with the footage. Names are bare file names, never paths.
// They read folder listings and files but write nothing.

// The day a record is filed under: the local calendar day of effectiveDate, or its first ten
// characters when it does not parse.
std::string recordDay(const TransferLog& log);
// Each of / \ : * ? " < > | becomes "-"; nothing else changes.
std::string fileNameComponent(std::string_view text);
// "Transfer Log <label, else source name, else folder name>_<record day>".
std::string deliveredLogBaseName(const TransferLog& log);
std::string deliveredTextName(const TransferLog& log);
std::string deliveredJSONName(const TransferLog& log);
// "Marlox Vudoduz — <last component of destFolder>.txt" / ".json".
std::string destinationTextName(std::string_view destFolder);
std::string destinationJSONName(std::string_view destFolder);
// The receipt's last line, which identifies its record: "Record:" padded to 14 columns, the id.
std::string receiptRecordLine(std::string_view id);

// Candidates for a base: 1 is "<base>.<ext>", n from 2 to maxNumberedNames is "<base> <n>.<ext>".
inline constexpr int maxNumberedNames = 9999;
std::string numberedName(std::string_view base, std::string_view ext, int number);
// "<base>.<ext>" or "<base> <ASCII digits>.<ext>"; case-sensitive.
bool isNumberedName(std::string_view name, std::string_view base, std::string_view ext);

// The earlier receipt / JSON copy of this same record in `folder`, recognised by its record
// line / its "id"; none when there is none or the folder cannot be listed.
std::optional<std::filesystem::path> existingReceipt(const TransferLog& log, const std::filesystem::path& folder);
std::optional<std::filesystem::path> existingDestinationJSON(const TransferLog& log, const std::filesystem::path& folder);

// The earlier file's name, else the first free numbered name, else (all taken) the unnumbered one.
std::string sharedFolderReceiptName(const TransferLog& log, const std::filesystem::path& folder);
std::string destinationJSONFileName(const TransferLog& log, const std::filesystem::path& folder);

// The names a write with these settings leaves beside the footage and in the receipt folder,
// receipt first; what the record lists in logFiles. Logs-root copies are never listed.
std::vector<std::string> expectedFileNames(const TransferLog& log,
                                           const std::optional<std::filesystem::path>& destFolderURL,
                                           const std::optional<std::filesystem::path>& secondaryLogsRoot,
                                           bool alsoWriteJSONToDestination, const ReceiptPlacement& receipt);

}  // namespace marlox::Logs
