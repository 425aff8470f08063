#include "model/EventName.h"

#include "text/EngineText.h"

namespace marlox {

namespace {
constexpr std::array<std::string_view, 16> names = {
    "app-started",   "disk-added",    "disk-removed",   "transfer-added",          "transfer-done",
    "transfer-failed", "transfer-record-final", "source-complete", "all-idle",     "report-created",
    "report-failed", "transfer-report-created", "transfer-report-failed", "verification-issue",
    "proxies-created", "proxies-failed"};
constexpr std::array<const char*, 16> summaries = {
    "The app launches.",
    "A volume mounts.",
    "A volume unmounts.",
    "A transfer is queued.",
    "A transfer finishes successfully.",
    "A transfer ends with errors.",
    "A finished transfer's log is complete: its clip probe has landed.",
    "Every transfer of a source has finished.",
    "The whole queue reaches a terminal state.",
    "A camera report was written.",
    "A camera report could not be written.",
    "A transfer report was written.",
    "A transfer report could not be written.",
    "A file failed verification, or a card would not read back the same twice.",
    "A set of editorial proxies was written.",
    "Proxies were wanted and could not be written."};
}  // namespace

std::string EventName::summary() const { return EngineText(summaries[value_], {}).app(); }

std::string_view EventName::rawValue() const { return names[value_]; }

std::optional<EventName> EventName::fromRawValue(std::string_view name) {
    for (EventName event : allCases())
        if (event.rawValue() == name) return event;
    return std::nullopt;
}

}  // namespace marlox
