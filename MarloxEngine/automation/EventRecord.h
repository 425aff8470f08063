#pragma once
// The persistent and shown forms of event hooks: the hook of each event as the settings hold
// it, the record of one firing, and the two kinds of line in events.jsonl. Plain values; any
// thread.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "automation/EventScriptRunner.h"
#include "model/EventName.h"
#include "model/EventPayload.h"
#include "text/Clock.h"

namespace marlox {

// The hook of one event: a shell command for /bin/sh -c, and whether it is switched on.
struct EventScriptConfig {
    std::string command;
    bool enabled = false;

    bool operator==(const EventScriptConfig&) const = default;
    nlohmann::ordered_json toJson() const;
    // Both members required.
    static std::optional<EventScriptConfig> fromJson(const nlohmann::json& json);
};

// Every hook, keyed by the event's raw name. A new install has none: every event is off.
struct EventScriptsPrefs {
    std::map<std::string, EventScriptConfig> scripts;

    bool operator==(const EventScriptsPrefs&) const = default;
    // The stored hook, else an empty, disabled one.
    EventScriptConfig config(EventName event) const;
    // Stores (replaces) the hook; never removes an entry.
    void set(const EventScriptConfig& config, EventName event);

    nlohmann::ordered_json toJson() const;
    // "scripts" required; keys that name no event are kept and never consulted.
    static std::optional<EventScriptsPrefs> fromJson(const nlohmann::json& json);
};

// One firing as the application lists it.
struct EventRecord {
    std::string id;  // upper-case UUID text
    std::string ts;  // "2025-03-07T18:04:05Z"
    std::string event;
    bool ran = false;
    std::optional<std::string> status;
    std::optional<std::string> sourceName;
    std::optional<EventScriptResult> result;

    bool operator==(const EventRecord&) const = default;

    // A fresh id, `ts` from `now`, status and source name from the payload, no result.
    static EventRecord make(EventName event, bool ran, const EventPayload& payload, Moment now);

    // "id", "ts", "event", "ran" always; "status", "sourceName", "result" when present.
    nlohmann::ordered_json toJson() const;
    static std::optional<EventRecord> fromJson(const nlohmann::json& json);

    // The events-log line of this firing: the payload's object plus "id", "ts", "event", "ran".
    nlohmann::json firingLine(EventName event, const EventPayload& payload) const;
    // The events-log line of the hook's result, answering this record.
    nlohmann::json resultLine(const EventScriptResult& result, const std::optional<std::string>& transferId,
                              Moment arrived) const;
};

}  // namespace marlox
