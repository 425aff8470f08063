#include "model/SavedWorkspace.h"

#include "automation/APICommand.h"
#include "automation/UrlComponents.h"
#include "base/JsonFields.h"
#include "base/JsonWriter.h"
#include "base/Utf8.h"
#include "platform/EngineInfo.h"
#include "records/Notifications.h"
#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::zidodev {

SavedWorkspace SavedWorkspace::capture(std::string name, const std::optional<std::string>& destinationPath,
                                       CopyMode mode, QueueStrategy queueMode) {
    nlohmann::ordered_json actions = nlohmann::ordered_json::array();
    actions.push_back({{"command", "setPreferences"},
                       {"preferences", {{"mode", mode.rawValue()}, {"queueMode", queueMode.rawValue()}}}});
    if (destinationPath && !destinationPath->empty())
        actions.push_back({{"command", "setDestination"}, {"path", *destinationPath}});
    auto text = writeJson(actions, JsonStyle{.pretty = true, .sortedKeys = false, .escapeSlashes = true});
    if (!text || !Utf8::isValid(*text)) text = "[]";
    return SavedWorkspace{AppNotification::freshId(), std::move(name), std::move(*text)};
}

std::string SavedWorkspace::actionSummary(std::string_view actionsJSON) {
    const auto list = AutomationJson::parse(actionsJSON);
    bool readable = list && list->is_array();
    if (readable)
        for (const nlohmann::json& action : *list) readable = readable && action.is_object();
    if (!readable) return EngineText("Unreadable workspace payload", {}).app();

    std::string summary;
    for (const nlohmann::json& action : *list) {
        const auto command = JsonFields::requiredString(action, "command");
        if (!command) continue;
        if (!summary.empty()) summary += " \u2192 ";
        summary += *command;
    }
    return summary.empty() ? EngineText("No actions", {}).app() : summary;
}

std::optional<std::string> SavedWorkspace::runLink(std::string_view actionsJSON) {
    if (!Utf8::isValid(actionsJSON)) return std::nullopt;
    return std::string(EngineInfo::urlScheme) + "://actions?json=" + Url::percentEncoded(actionsJSON);
}

std::string SavedWorkspace::unreadableTitle(std::string_view name) {
    return EngineText("Workspace \u201c%@\u201d could not be run: its saved actions are unreadable.",
                      {Bidi::isolated(name)})
        .app();
}

std::string SavedWorkspace::appliedTitle(std::string_view name) {
    return EngineText("Applied workspace \u201c%@\u201d.", {Bidi::isolated(name)}).app();
}

std::string SavedWorkspace::notFullyAppliedTitle(std::string_view name, std::string_view outcomeText) {
    return EngineText("Workspace \u201c%@\u201d was not fully applied: %@", {Bidi::isolated(name), outcomeText}).app();
}

nlohmann::ordered_json SavedWorkspace::toJson() const {
    return {{"id", id}, {"name", name}, {"actionsJSON", actionsJSON}};
}

std::optional<SavedWorkspace> SavedWorkspace::fromJson(const nlohmann::json& json) {
    auto id = JsonFields::requiredString(json, "id");
    auto name = JsonFields::requiredString(json, "name");
    auto actions = JsonFields::requiredString(json, "actionsJSON");
    if (!id || !name || !actions) return std::nullopt;
    return SavedWorkspace{std::move(*id), std::move(*name), std::move(*actions)};
}

}  // namespace marlox::zidodev
