#pragma once
// The receipt's sections after its header: the destinations of a multi-destination offload, the
// transferred files, the files already at the destination and the excluded files, with the
// lookups they share. Pure functions of the record and a language; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/ZidodevGroup.h"
#include "records/TransferLog.h"
#include "text/Language.h"

namespace marlox::Logs {

// The most digests, card names and excluded paths a record holds (the copy engine's caps); the
// receipt's sentences name this ceiling.
inline constexpr std::int64_t recordListCeiling = 500;

// Checksum entries by path, and by file name for names that occur once only.
struct DigestIndex {
    std::map<std::string, ChecksumEntry> byPath;
    std::map<std::string, ChecksumEntry> byName;
    // By `shown` (path, then file name), then by `full` the same way.
    const ChecksumEntry* find(const std::string& shown, const std::string& full) const;
};
DigestIndex digestIndex(const TransferLog& log);
// Clip sizes by file name, for names that occur once among the clips and carry a size.
std::map<std::string, std::int64_t> clipSizesByName(const TransferLog& log);
// destFolder without its outer slashes, when every path lies strictly inside it; else none.
std::optional<std::string> commonFolderPrefix(std::string_view destFolder, const std::vector<std::string>& paths);

// (card path, destination path) of each skipped file; none unless skippedDestinations matches
// skipped one for one.
std::vector<std::pair<std::string, std::string>> skippedPairs(const TransferLog& log);
// Excluded paths with their sizes when the record has them (excludedEntries), else without.
struct ExcludedListEntry {
    std::string rel;
    std::optional<std::int64_t> size;
};
std::vector<ExcludedListEntry> excludedListEntries(const TransferLog& log);

std::string destinationsSection(const TransferLog& log, ReportLanguage language);
std::string destinationOutcome(const ZidodevDestination& destination, ReportLanguage language);

std::string transferredFilesSection(const TransferLog& log, ReportLanguage language);
// The "Status:" value of one delivered path.
std::string fileStatusText(const std::string& path, const TransferLog& log, const std::set<std::string>& failed,
                           const std::set<std::string>& unstable, ReportLanguage language);
// Why `missing` entries have no Hash line; empty when none are missing or no digest was computed.
std::string hashCoverageNote(const TransferLog& log, std::int64_t missing, ReportLanguage language);

std::string alreadyHeldFilesSection(const TransferLog& log, ReportLanguage language);
std::string excludedFilesSection(const TransferLog& log, ReportLanguage language);

}  // namespace marlox::Logs
