#pragma once
// The in-app notification box: one notice, the stored log of notices (newest first, capped) with
// its file notifications.json, and the rule for which notices also go to the system's
// notification centre. Plain values and pure functions; the application owns the one live log
// and uses all of this on its main thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/EventName.h"
#include "text/Clock.h"

namespace marlox {

struct AppNotification {
    // How the box colours a notice.
    class Severity {
    public:
        enum Value : std::uint8_t { info, warning, alarm };

        constexpr Severity(Value v) : value_(v) {}
        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Severity a, Severity b) { return a.value_ == b.value_; }

        static constexpr std::array<Severity, 3> allCases() { return {info, warning, alarm}; }
        std::string_view rawValue() const;
        static std::optional<Severity> fromRawValue(std::string_view stored);

    private:
        Value value_;
    };

    class Kind {
    public:
        enum Value : std::uint8_t {
            updateAvailable,
            transferFinished,
            transferFailed,
            verificationIssue,
            disk,
            transferQueued,
            assignment,
            mediaCheck,
            actionFailed,
            info,
        };

        constexpr Kind(Value v) : value_(v) {}
        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Kind a, Kind b) { return a.value_ == b.value_; }

        static constexpr std::array<Kind, 10> allCases() {
            return {updateAvailable, transferFinished, transferFailed, verificationIssue, disk,
                    transferQueued,  assignment,       mediaCheck,     actionFailed,      info};
        }
        // The stored name, the same as the case name.
        std::string_view rawValue() const;
        // Exact, case-sensitive names only.
        static std::optional<Kind> fromRawValue(std::string_view stored);
        Severity severity() const;

    private:
        Value value_;
    };

    std::string id;  // upper-case hyphenated UUID text
    Kind kind = Kind::info;
    std::string title;  // already rendered in the interface language
    std::string body;   // may be empty
    Moment date{};      // always a whole second, so a notice reads back from the file equal
    bool isRead = false;

    AppNotification() = default;
    // Keeps `date` at the whole second at or before it.
    AppNotification(std::string id, Kind kind, std::string title, std::string body, Moment date, bool isRead);

    friend bool operator==(const AppNotification&, const AppNotification&) = default;

    // Upper-case hyphenated text of a fresh random (version 4) UUID.
    static std::string freshId();

    // All six keys, the date as "2024-05-01T11:30:00Z".
    nlohmann::json toJson() const;
    // Lenient key by key: a missing or unreadable key takes its default (a fresh id, kind info,
    // empty title and body, the 1970 epoch, read). None only when `json` is not an object.
    static std::optional<AppNotification> fromJson(const nlohmann::json& json);
};

struct NotificationLog {
    static constexpr std::size_t capacity = 200;

    std::vector<AppNotification> items;  // newest at index 0, never more than `capacity`

    NotificationLog() = default;
    // Keeps the first `capacity` items as they stand; does not sort.
    explicit NotificationLog(std::vector<AppNotification> items);

    friend bool operator==(const NotificationLog&, const NotificationLog&) = default;

    // Puts the notice first and lets the oldest go beyond `capacity`.
    void add(AppNotification notification);
    // False, changing nothing, when no item is unread: the caller then need not write the file.
    bool markAllRead();
    void clear() { items.clear(); }

    int unreadCount() const;
    bool isEmpty() const { return items.empty(); }
    // None for no unread notice, "99+" above 99, else the count.
    std::optional<std::string> badgeText() const;

    // notifications.json beside the default logs folder: $XDG_DATA_HOME/Marlox Vudoduz/.
    static std::filesystem::path defaultStoreURL();

    // Pretty-printed with sorted keys; the bytes of {"items":[]} should encoding fail.
    std::string encoded() const;
    // Never fails: an object with "items", else a bare array of notices, else an empty log.
    static NotificationLog decode(std::string_view data);

    nlohmann::json toJson() const;

    // The log in `file`; empty when the file is missing, unreadable or implausibly large.
    static NotificationLog load(const std::filesystem::path& file);
    // Creates the folder with its parents and replaces `file` atomically with `encoded()`.
    std::error_code save(const std::filesystem::path& file) const;
};

// Which notices are also posted to the operating system, and posting a verification issue once
// per transfer and status. The set of posted keys belongs to the caller (in memory only).
namespace NativeNotificationPolicy {

using IssueKeys = std::set<std::string>;

inline constexpr std::array<AppNotification::Kind, 4> allowedKinds = {
    AppNotification::Kind::updateAvailable, AppNotification::Kind::transferFinished,
    AppNotification::Kind::transferFailed, AppNotification::Kind::verificationIssue};

bool allows(AppNotification::Kind kind);
// transfer-done, transfer-failed, source-complete and verification-issue.
bool allows(EventName event);

// The transfer id, U+001F, then the status text.
std::string coalesceKey(std::string_view transferId, std::string_view status);
// Records the key in `alreadyPosted`; true when it was not there yet.
bool shouldPostVerificationIssue(std::string_view transferId, std::string_view status, IssueKeys& alreadyPosted);
// Forgets the keys of this transfer only, so its next issues post again.
void rearm(std::string_view transferId, IssueKeys& alreadyPosted);

// Starting value of the system-notification setting when older settings are read.
bool defaultEnabled(std::optional<bool> legacyNotifyOnFinish);

}  // namespace NativeNotificationPolicy

}  // namespace marlox
