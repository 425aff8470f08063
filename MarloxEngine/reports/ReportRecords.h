#pragma once
// Reading transfer records back from the logs root for reports and the catalog: the day
// folders, a full scan with cancellation and progress, one day's records with the ones that
// could not be read named, and records listed by path after a run. Only reads; every failure is
// a value in the result. Pure functions of the file system's state; any thread, in parallel.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/TransferLog.h"
#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox::Report {

// What a full scan found. A value the caller keeps and queries without the disk.
struct LogScan {
    struct Filed {
        std::string folder;  // the day folder the file was in
        TransferLog log;
        std::string localDay;  // the record's own local day, when it was read
        friend bool operator==(const Filed&, const Filed&) = default;
    };

    std::vector<std::string> folders;                 // visited, newest first
    std::map<std::string, std::vector<Filed>> filed;  // per folder, in file-name order
    std::map<std::string, std::int64_t> undecodable;  // per listable folder
    std::set<std::string> unlistable;                 // folders (or the root's name) not listed
    bool cancelled = false;

    // Every day with a folder or a record, newest first.
    std::vector<std::string> days() const;
    // The records of one local day from the folders around it, each id once, in record order.
    std::vector<TransferLog> logs(std::string_view day) const;
    std::set<std::string> recordIDs() const;

    friend bool operator==(const LogScan&, const LogScan&) = default;
};

struct RecordRead {
    std::vector<TransferLog> logs;
    std::vector<std::string> unreadable;  // "<folder>/<file>" or "<folder>/", shown as text
};

struct RecordTextRead {
    std::vector<TransferLog> logs;
    std::vector<EngineText> unreadable;
};

// Day folders hold the records of a local day "yyyy-MM-dd"; a record file is read only when
// it is no larger than this.
inline constexpr std::uintmax_t maxRecordFileBytes = TransferLog::maxRecordBytes;

// Whether a name has the shape of a day folder: exactly 10 characters containing "-".
bool isDayKey(std::string_view name);
// The local day of a record: its effectiveDate's day in the system's current zone, else the
// first 10 characters of the text.
std::string localDay(const TransferLog& log);
// The folders that may hold a day's records (the day before, the day, the day after); the key
// alone when it names no date.
std::vector<std::string> foldersAround(std::string_view day);
// Ascending startedAt, ties by id; stable.
void sortInRecordOrder(std::vector<TransferLog>& logs);

// Day folder names, newest first; [] when the root does not exist, none when it cannot be listed.
std::optional<std::vector<std::string>> listDays(const std::filesystem::path& logsRoot);
std::vector<std::string> availableDays(const std::filesystem::path& logsRoot);
std::vector<std::string> availableDaysIncludingRecords(const std::filesystem::path& logsRoot);
// The zone, then "<folder>@<mtime seconds>" per day folder: equal lists mean nothing to rescan.
std::vector<std::string> dayListFingerprint(const std::filesystem::path& logsRoot);

// `shouldCancel` is asked before each day folder, `onProgress(done, total)` told after each, both
// on the calling thread; either may be empty.
LogScan scanLogs(const std::filesystem::path& logsRoot, const std::function<bool()>& shouldCancel = {},
                 const std::function<void(int, int)>& onProgress = {});

RecordRead readDayRecords(const std::filesystem::path& logsRoot, std::string_view day);
std::vector<TransferLog> readDayLogs(const std::filesystem::path& logsRoot, std::string_view day);

// Records named by path after a run, each with a label for the sentence that names it when
// it cannot be read (no path: no record was written). Order kept, nothing merged.
RecordTextRead readRecordTexts(const std::vector<std::pair<EngineText, std::optional<std::filesystem::path>>>& records);
RecordRead readRecords(const std::vector<std::pair<std::string, std::optional<std::filesystem::path>>>& records,
                       ReportLanguage language);

}  // namespace marlox::Report
