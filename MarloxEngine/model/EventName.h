#pragma once
// The automation events, by the names scripts and HTTP clients use. Immutable values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlox {

class EventName {
public:
    enum Value : std::uint8_t {
        appStarted,
        diskAdded,
        diskRemoved,
        transferAdded,
        transferDone,
        transferFailed,
        transferRecordFinal,
        sourceComplete,
        allIdle,
        reportCreated,
        reportFailed,
        transferReportCreated,
        transferReportFailed,
        verificationIssue,
        proxiesCreated,
        proxiesFailed,
    };

    constexpr EventName(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(EventName a, EventName b) { return a.value_ == b.value_; }

    // In declaration order.
    static constexpr std::array<EventName, 16> allCases();
    // "app-started", "transfer-record-final", …
    std::string_view rawValue() const;
    // The one-line description the settings show beside the event, in the app language.
    std::string summary() const;
    // Exact, case-sensitive names only.
    static std::optional<EventName> fromRawValue(std::string_view name);

private:
    Value value_;
};

constexpr std::array<EventName, 16> EventName::allCases() {
    return {appStarted,     diskAdded,     diskRemoved,           transferAdded,        transferDone,
            transferFailed, transferRecordFinal, sourceComplete, allIdle,              reportCreated,
            reportFailed,   transferReportCreated, transferReportFailed, verificationIssue, proxiesCreated,
            proxiesFailed};
}

}  // namespace marlox
