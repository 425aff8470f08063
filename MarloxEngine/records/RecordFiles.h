#pragma once
// Writing a transfer's paper trail: the JSON record in the logs root and an optional second
// root, the text receipt where the placement says, and a JSON copy beside the footage. Stateless;
// any thread. Two writes of the same record must not overlap (the queue serialises them); writers
// of different records may share folders.
#include <filesystem>
#include <optional>
#include <string>

#include "model/ReceiptPlacement.h"
#include "records/TransferLog.h"
#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox::Logs {

// Which files one write was asked for and where each landed; a missing path beside a set flag is
// a failed write the queue turns into a warning.
struct WrittenLog {
    std::optional<std::string> jsonPath;
    std::optional<std::string> textPath;
    bool requestedText = false;  // a receipt folder was resolved
    std::optional<std::string> secondaryJSONPath;
    bool requestedSecondary = false;
    std::optional<std::string> destJSONPath;
    bool requestedDestJSON = false;  // asked for, whether or not the delivered folder was there

    friend bool operator==(const WrittenLog&, const WrittenLog&) = default;
};

// The warnings the queue adds for files that could not be written, and their English wording.
const EngineText& destinationLogUnwritten();
const EngineText& destinationReceiptUnwritten();
const EngineText& secondaryLogUnwritten();
const EngineText& recordRewriteUnwritten();
const std::string& destinationLogUnwrittenWarning();
const std::string& destinationReceiptUnwrittenWarning();
const std::string& secondaryLogUnwrittenWarning();
const std::string& recordRewriteUnwrittenWarning();

// The whole paper trail of one transfer. The record written everywhere lists in logFiles the
// receipt and JSON-copy names this write actually claimed. Order: logs root, second root,
// receipt, JSON copy; no failure stops a later step. No logsRoot means the default one; no
// language means the record's own.
WrittenLog write(const TransferLog& log, const std::optional<std::filesystem::path>& destFolderURL,
                 const std::optional<std::filesystem::path>& logsRoot,
                 const std::optional<std::filesystem::path>& secondaryLogsRoot, bool alsoWriteJSONToDestination,
                 const ReceiptPlacement& receipt, std::optional<ReportLanguage> language = std::nullopt);

// <root>/<record day>/<id>.json, replaced atomically. None when the folder cannot be made, a
// duration is not finite, or the write fails.
std::optional<std::string> writeJSON(const TransferLog& log, const std::optional<std::filesystem::path>& logsRoot);

// The JSON copy in the delivered folder: over this record's earlier copy, else under the first
// numbered name claimed by exclusive creation. None when the folder is missing or all fails.
std::optional<std::string> writeJSONToDestination(const TransferLog& log, const std::filesystem::path& destFolderURL);

// Replaces the receipt at `path` with a fresh rendering; false when nothing is there or the
// write fails. Creates nothing.
bool rewriteText(const TransferLog& log, const std::filesystem::path& path,
                 std::optional<ReportLanguage> language = std::nullopt);

}  // namespace marlox::Logs
