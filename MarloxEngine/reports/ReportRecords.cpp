#include "reports/ReportRecords.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>

#include <unicode/timezone.h>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "text/Bidi.h"
#include "text/Clock.h"
#include "text/UnicodeText.h"

namespace marlox::Report {

namespace fs = std::filesystem;

namespace {

struct Listing {
    enum class Outcome { listed, missing, unlistable };
    Outcome outcome = Outcome::listed;
    std::vector<fs::directory_entry> entries;
};

// A vanished folder reads as empty; anything else that stops the listing is "unlistable".
Listing list(const fs::path& folder) {
    Listing out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        out.outcome =
            ec == std::errc::no_such_file_or_directory ? Listing::Outcome::missing : Listing::Outcome::unlistable;
        return out;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        out.entries.push_back(*it);
    }
    if (ec) {
        out.outcome = Listing::Outcome::unlistable;
        out.entries.clear();
    }
    return out;
}

// The record files of a folder listing, by name ascending: extension exactly "json", hidden
// names included (a name that is only ".json" has no extension).
std::vector<std::string> recordNames(const Listing& listing) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : listing.entries) {
        std::string name = entry.path().filename().string();
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && std::string_view(name).substr(dot + 1) == "json")
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<TransferLog> readRecord(const fs::path& file) {
    // The cap applies before a byte is parsed: a huge or special file is refused unread.
    const auto bytes = FileIO::readWhole(file, maxRecordFileBytes);
    if (!bytes) return std::nullopt;
    return TransferLog::decode(*bytes);
}

std::string rootName(const fs::path& logsRoot) {
    fs::path trimmed = logsRoot;
    if (trimmed.has_filename() == false && trimmed.has_parent_path() && trimmed != trimmed.root_path())
        trimmed = trimmed.parent_path();
    const std::string last = trimmed.filename().string();
    return last.empty() ? logsRoot.string() : last;
}

std::string currentZoneID() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

// Shortest text that reads back to the same double, always with a fraction: "1700000000.25", "12.0".
std::string secondsText(double seconds) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (ec != std::errc()) return "?";
    std::string out(buffer, end);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::optional<double> modificationSeconds(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

}  // namespace

bool isDayKey(std::string_view name) {
    return name.find('-') != std::string_view::npos && UnicodeText::characterCount(name) == 10;
}

std::string localDay(const TransferLog& log) { return Clock::localDayBucket(log.effectiveDate); }

std::vector<std::string> foldersAround(std::string_view day) {
    std::vector<std::int32_t> numbers;
    std::size_t at = 0;
    while (at <= day.size()) {
        const auto dash = std::min(day.find('-', at), day.size());
        const std::string_view piece = day.substr(at, dash - at);
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size()) numbers.push_back(value);
        at = dash + 1;
    }
    const std::vector<std::string> alone{std::string(day)};
    if (numbers.size() != 3) return alone;
    auto calendar = Clock::calendar();
    if (!calendar) return alone;
    // Strict: a date that does not exist (February 30) is not rolled into another.
    calendar->setLenient(false);
    calendar->clear();
    calendar->set(numbers[0], numbers[1] - 1, numbers[2], 12, 0, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate noon = calendar->getTime(status);
    if (U_FAILURE(status)) return alone;
    std::vector<std::string> out;
    for (const int offset : {-1, 0, 1}) {
        calendar->setTime(noon, status);
        calendar->add(UCAL_DATE, offset, status);
        const UDate moment = calendar->getTime(status);
        if (U_FAILURE(status)) return alone;
        out.push_back(Clock::dayBucket(momentFromEpoch(moment / 1000.0)));
    }
    return out;
}

void sortInRecordOrder(std::vector<TransferLog>& logs) {
    std::stable_sort(logs.begin(), logs.end(), [](const TransferLog& a, const TransferLog& b) {
        if (a.startedAt != b.startedAt) return a.startedAt < b.startedAt;
        return a.id < b.id;
    });
}

std::optional<std::vector<std::string>> listDays(const fs::path& logsRoot) {
    const Listing listing = list(logsRoot);
    if (listing.outcome == Listing::Outcome::missing) return std::vector<std::string>{};
    if (listing.outcome == Listing::Outcome::unlistable) return std::nullopt;
    std::vector<std::string> days;
    for (const fs::directory_entry& entry : listing.entries) {
        std::string name = entry.path().filename().string();
        if (name.starts_with('.')) continue;
        std::error_code ec;
        // A link is not followed: a day folder is a folder of its own.
        if (!entry.is_directory(ec) || ec || entry.is_symlink(ec)) continue;
        if (isDayKey(name)) days.push_back(std::move(name));
    }
    std::sort(days.begin(), days.end(), std::greater<>());
    return days;
}

std::vector<std::string> availableDays(const fs::path& logsRoot) {
    return listDays(logsRoot).value_or(std::vector<std::string>{});
}

std::vector<std::string> availableDaysIncludingRecords(const fs::path& logsRoot) { return scanLogs(logsRoot).days(); }

std::vector<std::string> dayListFingerprint(const fs::path& logsRoot) {
    std::vector<std::string> out{currentZoneID()};
    const auto days = listDays(logsRoot);
    if (!days) {
        out.emplace_back("?unlistable");
        return out;
    }
    for (const std::string& day : *days) {
        const auto seconds = modificationSeconds(logsRoot / day);
        out.push_back(day + "@" + (seconds ? secondsText(*seconds) : std::string("?")));
    }
    return out;
}

LogScan scanLogs(const fs::path& logsRoot, const std::function<bool()>& shouldCancel,
                 const std::function<void(int, int)>& onProgress) {
    LogScan scan;
    const auto days = listDays(logsRoot);
    if (!days) {
        scan.unlistable.insert(rootName(logsRoot));
        return scan;
    }
    const int total = static_cast<int>(days->size());
    for (int i = 0; i < total; ++i) {
        const std::string& folder = (*days)[static_cast<std::size_t>(i)];
        if (shouldCancel && shouldCancel()) {
            scan.cancelled = true;
            break;
        }
        scan.folders.push_back(folder);
        const Listing listing = list(logsRoot / folder);
        if (listing.outcome != Listing::Outcome::listed) {
            scan.unlistable.insert(folder);
        } else {
            std::vector<LogScan::Filed> filed;
            std::int64_t failures = 0;
            for (const std::string& name : recordNames(listing)) {
                auto log = readRecord(logsRoot / folder / name);
                if (!log) {
                    ++failures;
                    continue;
                }
                std::string day = localDay(*log);
                filed.push_back({folder, std::move(*log), std::move(day)});
            }
            scan.filed[folder] = std::move(filed);
            scan.undecodable[folder] = failures;
        }
        if (onProgress) onProgress(i + 1, total);
    }
    return scan;
}

std::vector<std::string> LogScan::days() const {
    std::set<std::string, std::greater<>> all(folders.begin(), folders.end());
    for (const auto& [folder, records] : filed)
        for (const Filed& f : records)
            if (isDayKey(f.localDay)) all.insert(f.localDay);
    return {all.begin(), all.end()};
}

std::vector<TransferLog> LogScan::logs(std::string_view day) const {
    std::vector<TransferLog> out;
    std::unordered_set<std::string> taken;
    for (const std::string& folder : foldersAround(day)) {
        const auto it = filed.find(folder);
        if (it == filed.end()) continue;
        for (const Filed& f : it->second)
            if (f.localDay == day && taken.insert(f.log.id).second) out.push_back(f.log);
    }
    sortInRecordOrder(out);
    return out;
}

std::set<std::string> LogScan::recordIDs() const {
    std::set<std::string> ids;
    for (const auto& [folder, records] : filed)
        for (const Filed& f : records) ids.insert(f.log.id);
    return ids;
}

RecordRead readDayRecords(const fs::path& logsRoot, std::string_view day) {
    RecordRead out;
    std::unordered_set<std::string> taken;
    for (const std::string& folder : foldersAround(day)) {
        const Listing listing = list(logsRoot / folder);
        if (listing.outcome == Listing::Outcome::missing) continue;
        // Names come from the disk and may be any bytes: kept as readable text.
        if (listing.outcome == Listing::Outcome::unlistable) {
            out.unreadable.push_back(Utf8::escaped(folder + "/"));
            continue;
        }
        for (const std::string& name : recordNames(listing)) {
            auto log = readRecord(logsRoot / folder / name);
            if (!log) {
                // An unreadable record cannot be placed in a day: it is named for every day it may hold.
                out.unreadable.push_back(Utf8::escaped(folder + "/" + name));
                continue;
            }
            if (localDay(*log) == day && taken.insert(log->id).second) out.logs.push_back(std::move(*log));
        }
    }
    sortInRecordOrder(out.logs);
    return out;
}

std::vector<TransferLog> readDayLogs(const fs::path& logsRoot, std::string_view day) {
    return readDayRecords(logsRoot, day).logs;
}

RecordTextRead readRecordTexts(const std::vector<std::pair<EngineText, std::optional<fs::path>>>& records) {
    RecordTextRead out;
    for (const auto& [label, path] : records) {
        if (!path) {
            out.unreadable.emplace_back("%@ (no record was written)", std::vector<LocalizedPayload::Arg>{label});
            continue;
        }
        if (auto log = readRecord(*path)) {
            out.logs.push_back(std::move(*log));
            continue;
        }
        const std::string file = Utf8::escaped(path->filename().string());
        out.unreadable.emplace_back("%@ (%@)", std::vector<LocalizedPayload::Arg>{label, Bidi::isolated(file)});
    }
    return out;
}

RecordRead readRecords(const std::vector<std::pair<std::string, std::optional<fs::path>>>& records,
                       ReportLanguage language) {
    std::vector<std::pair<EngineText, std::optional<fs::path>>> labelled;
    labelled.reserve(records.size());
    for (const auto& [label, path] : records) labelled.emplace_back(EngineText::verbatim(label), path);
    RecordTextRead read = readRecordTexts(labelled);
    RecordRead out;
    out.logs = std::move(read.logs);
    for (const EngineText& text : read.unreadable) out.unreadable.push_back(text.text(language));
    return out;
}

}  // namespace marlox::Report
