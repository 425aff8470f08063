#include "automation/EventRecord.h"

#include "records/Logs.h"
#include "records/Notifications.h"

namespace marlox {

nlohmann::ordered_json EventScriptConfig::toJson() const {
    return nlohmann::ordered_json{{"command", command}, {"enabled", enabled}};
}

std::optional<EventScriptConfig> EventScriptConfig::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto command = json.find("command");
    const auto enabled = json.find("enabled");
    if (command == json.end() || !command->is_string() || enabled == json.end() || !enabled->is_boolean())
        return std::nullopt;
    return EventScriptConfig{command->get<std::string>(), enabled->get<bool>()};
}

EventScriptConfig EventScriptsPrefs::config(EventName event) const {
    const auto it = scripts.find(std::string(event.rawValue()));
    return it == scripts.end() ? EventScriptConfig{} : it->second;
}

void EventScriptsPrefs::set(const EventScriptConfig& config, EventName event) {
    scripts[std::string(event.rawValue())] = config;
}

nlohmann::ordered_json EventScriptsPrefs::toJson() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const auto& [name, config] : scripts) map[name] = config.toJson();
    return nlohmann::ordered_json{{"scripts", std::move(map)}};
}

std::optional<EventScriptsPrefs> EventScriptsPrefs::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto scripts = json.find("scripts");
    if (scripts == json.end() || !scripts->is_object()) return std::nullopt;
    EventScriptsPrefs prefs;
    for (const auto& [name, value] : scripts->items()) {
        auto config = EventScriptConfig::fromJson(value);
        if (!config) return std::nullopt;
        prefs.scripts.emplace(name, std::move(*config));
    }
    return prefs;
}

EventRecord EventRecord::make(EventName event, bool ran, const EventPayload& payload, Moment now) {
    return EventRecord{AppNotification::freshId(), Logs::iso(now), std::string(event.rawValue()), ran,
                       payload.status, payload.sourceName, std::nullopt};
}

nlohmann::ordered_json EventRecord::toJson() const {
    nlohmann::ordered_json json{{"id", id}, {"ts", ts}, {"event", event}, {"ran", ran}};
    if (status) json["status"] = *status;
    if (sourceName) json["sourceName"] = *sourceName;
    if (result) json["result"] = result->toJson();
    return json;
}

std::optional<EventRecord> EventRecord::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    EventRecord record;
    const auto text = [&](const char* key, std::string& into) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return false;
        into = it->get<std::string>();
        return true;
    };
    const auto optionalText = [&](const char* key, std::optional<std::string>& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        into = it->get<std::string>();
        return true;
    };
    if (!text("id", record.id) || !text("ts", record.ts) || !text("event", record.event)) return std::nullopt;
    const auto ran = json.find("ran");
    if (ran == json.end() || !ran->is_boolean()) return std::nullopt;
    record.ran = ran->get<bool>();
    if (!optionalText("status", record.status) || !optionalText("sourceName", record.sourceName)) return std::nullopt;
    if (const auto it = json.find("result"); it != json.end() && !it->is_null()) {
        record.result = EventScriptResult::fromJson(*it);
        if (!record.result) return std::nullopt;
    }
    return record;
}

nlohmann::json EventRecord::firingLine(EventName event, const EventPayload& payload) const {
    nlohmann::json line = nlohmann::json::object();
    for (const auto& [key, value] : payload.jsonObject(event)) line[key] = value;
    line["id"] = id;
    line["ts"] = ts;
    line["event"] = this->event;
    line["ran"] = ran;
    return line;
}

nlohmann::json EventRecord::resultLine(const EventScriptResult& result, const std::optional<std::string>& transferId,
                                       Moment arrived) const {
    nlohmann::json line{{"ts", Logs::iso(arrived)},
                        {"event", event},
                        {"record", id},
                        {"result", result.kind()},
                        {"ok", result.succeeded()},
                        {"timedOut", result.timedOut}};
    if (result.exitStatus) line["exitStatus"] = *result.exitStatus;
    if (result.signal) line["signal"] = *result.signal;
    if (result.spawnError) line["error"] = *result.spawnError;
    if (transferId) line["transferId"] = *transferId;
    return line;
}

}  // namespace marlox
