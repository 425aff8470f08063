#include "records/Notifications.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "base/RandomId.h"
#include "base/Utf8.h"
#include "io/DurableFile.h"
#include "records/Logs.h"

namespace marlox {

namespace {

constexpr std::string_view emptyDocument = R"({"items":[]})";

// Far above any log of 200 notices; a larger file is not one this program wrote.
constexpr std::uintmax_t maxFileBytes = 64u << 20;

constexpr std::array<std::string_view, 3> severityNames = {"info", "warning", "alarm"};
constexpr std::array<std::string_view, 10> kindNames = {
    "updateAvailable", "transferFinished", "transferFailed", "verificationIssue", "disk",
    "transferQueued",  "assignment",       "mediaCheck",     "actionFailed",      "info"};

std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// An internet date-time: "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM"/"-HH:MM", no fraction.
std::optional<Moment> internetDateTime(std::string_view text) {
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                              std::chrono::day(unsigned(*day))};
    if (!date.ok()) return std::nullopt;

    long offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z') return std::nullopt;
    } else {
        const char sign = text[19];
        if ((sign != '+' && sign != '-') || text[22] != ':') return std::nullopt;
        const auto offsetHours = digits(text, 20, 2), offsetMinutes = digits(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
        offsetSeconds = (*offsetHours * 3600L + *offsetMinutes * 60L) * (sign == '-' ? -1 : 1);
    }
    const auto local = sys_days(date).time_since_epoch().count() * 86400L + *hour * 3600L + *minute * 60L + *second;
    return momentFromEpoch(static_cast<double>(local - offsetSeconds));
}

template <class T>
std::optional<T> field(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (found->is_boolean()) return found->get<bool>();
    } else {
        if (found->is_string()) return found->get<std::string>();
    }
    return std::nullopt;
}

// Every element must be an object, as one notice that is not fails the whole list.
std::optional<std::vector<AppNotification>> notices(const nlohmann::json& array) {
    if (!array.is_array()) return std::nullopt;
    std::vector<AppNotification> out;
    out.reserve(std::min(array.size(), NotificationLog::capacity));
    for (const nlohmann::json& element : array) {
        auto notice = AppNotification::fromJson(element);
        if (!notice) return std::nullopt;
        out.push_back(std::move(*notice));
    }
    return out;
}

}  // namespace

std::string_view AppNotification::Severity::rawValue() const { return severityNames[value_]; }

std::optional<AppNotification::Severity> AppNotification::Severity::fromRawValue(std::string_view stored) {
    for (Severity severity : allCases())
        if (severity.rawValue() == stored) return severity;
    return std::nullopt;
}

std::string_view AppNotification::Kind::rawValue() const { return kindNames[value_]; }

std::optional<AppNotification::Kind> AppNotification::Kind::fromRawValue(std::string_view stored) {
    for (Kind kind : allCases())
        if (kind.rawValue() == stored) return kind;
    return std::nullopt;
}

AppNotification::Severity AppNotification::Kind::severity() const {
    switch (value_) {
    case transferFailed:
    case verificationIssue: return Severity::alarm;
    case assignment:
    case mediaCheck:
    case actionFailed: return Severity::warning;
    default: return Severity::info;
    }
}

AppNotification::AppNotification(std::string id, Kind kind, std::string title, std::string body, Moment date,
                                 bool isRead)
    : id(std::move(id)),
      kind(kind),
      title(std::move(title)),
      body(std::move(body)),
      date(momentFromEpoch(std::floor(epochSeconds(date)))),
      isRead(isRead) {}

std::string AppNotification::freshId() { return randomUUID(); }

nlohmann::json AppNotification::toJson() const {
    return {{"body", body},       {"date", Logs::iso(date)},           {"id", id},
            {"isRead", isRead},   {"kind", std::string(kind.rawValue())}, {"title", title}};
}

std::optional<AppNotification> AppNotification::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    AppNotification notice;
    auto id = field<std::string>(json, "id");
    notice.id = id ? std::move(*id) : freshId();
    const auto kindName = field<std::string>(json, "kind");
    notice.kind = kindName ? Kind::fromRawValue(*kindName).value_or(Kind::info) : Kind::info;
    notice.title = field<std::string>(json, "title").value_or(std::string());
    notice.body = field<std::string>(json, "body").value_or(std::string());
    const auto dateText = field<std::string>(json, "date");
    notice.date = (dateText ? internetDateTime(*dateText) : std::nullopt).value_or(momentFromEpoch(0));
    notice.isRead = field<bool>(json, "isRead").value_or(true);
    return notice;
}

NotificationLog::NotificationLog(std::vector<AppNotification> items) : items(std::move(items)) {
    if (this->items.size() > capacity) this->items.resize(capacity);
}

void NotificationLog::add(AppNotification notification) {
    items.insert(items.begin(), std::move(notification));
    if (items.size() > capacity) items.resize(capacity);
}

bool NotificationLog::markAllRead() {
    if (unreadCount() == 0) return false;
    for (AppNotification& notice : items) notice.isRead = true;
    return true;
}

int NotificationLog::unreadCount() const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& n) { return !n.isRead; }));
}

std::optional<std::string> NotificationLog::badgeText() const {
    const int unread = unreadCount();
    if (unread == 0) return std::nullopt;
    if (unread > 99) return "99+";
    return fmt::format("{}", unread);
}

std::filesystem::path NotificationLog::defaultStoreURL() {
    return Logs::defaultLogsRoot().parent_path() / "notifications.json";
}

nlohmann::json NotificationLog::toJson() const {
    nlohmann::json array = nlohmann::json::array();
    for (const AppNotification& notice : items) array.push_back(notice.toJson());
    return {{"items", std::move(array)}};
}

std::string NotificationLog::encoded() const {
    return writeJson(toJson()).value_or(std::string(emptyDocument));
}

NotificationLog NotificationLog::decode(std::string_view data) {
    // One ill-formed byte (a hand-edited file) would otherwise cost every notice in it.
    std::string repaired;
    if (!Utf8::isValid(data)) {
        repaired.reserve(data.size());
        for (std::size_t at = 0, length = 0; at < data.size(); at += length)
            Utf8::append(repaired, Utf8::decode(data, at, length));
        data = repaired;
    }
    const auto document = JsonRead::document(data, {maxFileBytes, 64});
    if (!document) return {};
    const nlohmann::json& json = *document;
    if (json.is_object()) {
        if (const auto found = json.find("items"); found != json.end())
            if (auto list = notices(*found)) return NotificationLog(std::move(*list));
    }
    if (auto list = notices(json)) return NotificationLog(std::move(*list));
    return {};
}

NotificationLog NotificationLog::load(const std::filesystem::path& file) {
    const auto bytes = FileIO::readWhole(file, maxFileBytes);
    return bytes ? decode(*bytes) : NotificationLog();
}

std::error_code NotificationLog::save(const std::filesystem::path& file) const {
    if (auto error = FileIO::makeFolders(file.parent_path())) return error;
    return DurableFile::write(file, encoded());
}

namespace NativeNotificationPolicy {

bool allows(AppNotification::Kind kind) {
    return std::find(allowedKinds.begin(), allowedKinds.end(), kind) != allowedKinds.end();
}

bool allows(EventName event) {
    switch (event.value()) {
    case EventName::transferDone:
    case EventName::transferFailed:
    case EventName::sourceComplete:
    case EventName::verificationIssue: return true;
    default: return false;
    }
}

std::string coalesceKey(std::string_view transferId, std::string_view status) {
    std::string key(transferId);
    key += '\x1F';
    key += status;
    return key;
}

bool shouldPostVerificationIssue(std::string_view transferId, std::string_view status, IssueKeys& alreadyPosted) {
    return alreadyPosted.insert(coalesceKey(transferId, status)).second;
}

void rearm(std::string_view transferId, IssueKeys& alreadyPosted) {
    const std::string prefix = coalesceKey(transferId, "");
    std::erase_if(alreadyPosted, [&](const std::string& key) { return key.starts_with(prefix); });
}

bool defaultEnabled(std::optional<bool> legacyNotifyOnFinish) { return legacyNotifyOnFinish.value_or(true); }

}  // namespace NativeNotificationPolicy

}  // namespace marlox
