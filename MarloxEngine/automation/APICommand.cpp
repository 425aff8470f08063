#include "automation/APICommand.h"

#include <algorithm>

#include "automation/UrlComponents.h"
#include "base/JsonRead.h"
#include "text/UnicodeText.h"

namespace marlox {

std::string_view resetTargetWire(APICommand::ResetTarget target) {
    switch (target) {
    case APICommand::ResetTarget::sources: return "sources";
    case APICommand::ResetTarget::destinations: return "destinations";
    case APICommand::ResetTarget::all: break;
    }
    return "all";
}

namespace AutomationJson {

std::optional<nlohmann::json> parse(std::string_view text) {
    // Size is bounded where the text comes in (the request body, the link).
    return JsonRead::document(text, {text.size(), maxDepth});
}

std::string parameterText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_null()) return {};
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace AutomationJson

namespace APIParser {

namespace {

const std::string kTooDeep = "actions may nest at most 8 levels deep";

std::optional<std::string> param(const std::map<std::string, std::string>& params, const char* name) {
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

std::optional<APIPrefValue> filteredPreference(const std::string& key, const nlohmann::json& value) {
    if (key == "mode") {
        if (!value.is_string()) return std::nullopt;
        const std::string word = UnicodeText::lowercased(value.get<std::string>());
        if (word == "verified" || word == "fast" || word == "normal") return std::string("verified");
        if (word == "source") return std::string("source");
        if (word == "pro" || word == "secure" || word == "slow") return std::string("pro");
        return std::nullopt;
    }
    if (key == "queueMode") {
        if (!value.is_string()) return std::nullopt;
        static const std::map<std::string, std::string> forms{
            {"off", "off"},
            {"single-source", "singleSource"},           {"singleSource", "singleSource"},
            {"single-destination", "singleDestination"}, {"singleDestination", "singleDestination"},
            {"single-transfer", "singleTransfer"},       {"singleTransfer", "singleTransfer"}};
        const std::string written = value.get<std::string>();
        if (const auto it = forms.find(written); it != forms.end()) return it->second;
        if (const auto it = forms.find(UnicodeText::lowercased(written)); it != forms.end()) return it->second;
        return std::nullopt;
    }
    if (key == "folderFormat" || key == "renameFormat") {
        if (!value.is_string()) return std::nullopt;
        std::string text = value.get<std::string>();
        if (UnicodeText::characterCount(text) > 500) return std::nullopt;
        return text;
    }
    if (key == "legacyChecksum") {
        if (!value.is_string()) return std::nullopt;
        const std::string word = UnicodeText::lowercased(value.get<std::string>());
        if (word == "md5" || word == "sha1" || word == "c4") return word;
        if (word == "sha-1") return std::string("sha1");
        return std::nullopt;
    }
    if (key == "notify" || key == "alsoLegacyChecksum") {
        if (!value.is_boolean()) return std::nullopt;
        return value.get<bool>();
    }
    return std::nullopt;
}

APICommand parseAt(std::string_view command, const std::map<std::string, std::string>& params, int depth);

APICommand expandActions(const std::map<std::string, std::string>& params, int depth) {
    static const APICommand::Invalid notArray{"actions requires a JSON array"};
    if (depth > maxActionsNesting) return APICommand::Invalid{kTooDeep};
    const auto text = param(params, "json");
    if (!text) return notArray;
    const auto list = AutomationJson::parse(*text);
    if (!list || !list->is_array()) return notArray;
    APICommand::Actions actions;
    for (const auto& element : *list) {
        const auto name = element.is_object() ? element.find("command") : element.end();
        if (!element.is_object() || name == element.end() || !name->is_string())
            return APICommand::Invalid{"each action needs a \"command\" string"};
        std::map<std::string, std::string> elementParams;
        for (const auto& [key, value] : element.items())
            if (key != "command") elementParams[key] = AutomationJson::parameterText(value);
        APICommand parsed = parseAt(UnicodeText::lowercased(name->get<std::string>()), elementParams, depth + 1);
        // A list nested too deep refuses the whole command, not only its element.
        if (const auto* invalid = parsed.as<APICommand::Invalid>(); invalid && invalid->message == kTooDeep)
            return parsed;
        actions.commands.push_back(std::move(parsed));
    }
    return actions;
}

APICommand parseAt(std::string_view command, const std::map<std::string, std::string>& params, int depth) {
    if (command == "open") return APICommand::Open{};
    if (command == "addtransfers") return APICommand::AddTransfers{};
    if (command == "reloadpresets") return APICommand::ReloadPresets{};
    if (command == "quit") {
        const auto force = param(params, "force");
        bool forced = false;
        if (force) {
            const std::string word = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*force));
            forced = word == "true" || word == "1" || word == "yes";
        }
        return APICommand::Quit{forced};
    }
    if (command == "setsource") {
        static const APICommand::Invalid refused{"setSource requires a non-empty JSON paths array"};
        const auto text = param(params, "paths");
        if (!text) return refused;
        const auto list = AutomationJson::parse(*text);
        if (!list || !list->is_array() || list->empty()) return refused;
        APICommand::SetSource source;
        for (const auto& path : *list) {
            if (!path.is_string()) return refused;
            source.paths.push_back(path.get<std::string>());
        }
        if (const auto label = param(params, "label"); label && !label->empty()) source.label = *label;
        return source;
    }
    if (command == "setdestination") {
        const auto path = param(params, "path");
        if (!path || path->empty()) return APICommand::Invalid{"setDestination requires a path"};
        return APICommand::SetDestination{*path};
    }
    if (command == "restarttransfer") {
        const auto id = param(params, "id");
        const std::string trimmed = id ? UnicodeText::trimmingWhitespace(*id) : std::string();
        if (trimmed.empty()) return APICommand::Invalid{"restartTransfer requires a transfer id"};
        return APICommand::RestartTransfer{trimmed};
    }
    if (command == "reset") {
        const std::string type = UnicodeText::lowercased(param(params, "type").value_or("all"));
        if (type == "sources") return APICommand::Reset{APICommand::ResetTarget::sources};
        if (type == "destinations") return APICommand::Reset{APICommand::ResetTarget::destinations};
        if (type == "all") return APICommand::Reset{APICommand::ResetTarget::all};
        return APICommand::Invalid{"reset type must be sources | destinations | all"};
    }
    if (command == "setpreferences") {
        static const APICommand::Invalid refused{"setPreferences requires a JSON object"};
        const auto text = param(params, "preferences");
        if (!text) return refused;
        const auto object = AutomationJson::parse(*text);
        if (!object || !object->is_object()) return refused;
        APICommand::SetPreferences prefs;
        const auto& allowed = allowedPreferenceKeys();
        for (const auto& [key, value] : object->items()) {
            std::optional<APIPrefValue> kept;
            if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) kept = filteredPreference(key, value);
            if (kept) prefs.accepted[key] = std::move(*kept);
            else prefs.rejected.push_back(key);
        }
        std::sort(prefs.rejected.begin(), prefs.rejected.end());
        return prefs;
    }
    if (command == "actions") return expandActions(params, depth);
    return APICommand::Invalid{"Unknown command: " + (command.empty() ? std::string("(none)") : std::string(command))};
}

}  // namespace

const std::vector<std::string>& allowedPreferenceKeys() {
    static const std::vector<std::string> keys{"mode",   "queueMode",          "folderFormat",  "renameFormat",
                                               "notify", "alsoLegacyChecksum", "legacyChecksum"};
    return keys;
}

APICommand parse(std::string_view command, const std::map<std::string, std::string>& params) {
    return parseAt(command, params, 1);
}

APICommand parse(std::string_view url) {
    const auto parts = UrlComponents::parse(url);
    if (!parts) return APICommand::Invalid{"Unparseable URL"};
    if (parts->scheme) {
        const std::string scheme = UnicodeText::lowercased(*parts->scheme);
        if (scheme != "marlox-offload") return APICommand::Invalid{"Unknown scheme: " + scheme};
    }
    std::string name;
    if (parts->host && !parts->host->empty()) {
        name = *parts->host;
    } else {
        std::string_view path = parts->path;
        while (!path.empty()) {
            const auto slash = path.find('/');
            const auto piece = path.substr(0, slash);
            if (!piece.empty()) {
                name = std::string(piece);
                break;
            }
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
        }
    }
    std::map<std::string, std::string> params;
    for (auto& item : parts->queryItems()) params[item.name] = item.value.value_or("");
    return parse(UnicodeText::lowercased(name), params);
}

}  // namespace APIParser

}  // namespace marlox
