#include "presets/VerificationOverride.h"

#include "text/NameMatch.h"

namespace marlox {

namespace {
constexpr const char* defaultPatterns = "UNTITLED;ARRI UDF;A*_*;B*_*";
}

const VerificationOverride VerificationOverride::off{false, defaultPatterns, CopyMode::pro};

std::optional<CopyMode> VerificationOverride::override(std::string_view sourceName) const {
    if (!enabled) return std::nullopt;
    if (NameMatch::matches(sourceName, patterns)) return mode;
    return std::nullopt;
}

CopyMode VerificationOverride::resolvedMode(std::string_view sourceName, CopyMode global) const {
    return override(sourceName).value_or(global);
}

CopyMode VerificationOverride::storedMode(const std::optional<std::string>& stored) {
    if (!stored) return CopyMode::pro;
    if (auto reading = CopyMode::readStored(*stored)) return reading->mode;
    return CopyMode::pro;
}

nlohmann::ordered_json VerificationOverride::toJson() const {
    nlohmann::ordered_json json;
    json["enabled"] = enabled;
    json["patterns"] = patterns;
    json["mode"] = std::string(mode.rawValue());
    return json;
}

std::optional<VerificationOverride> VerificationOverride::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    VerificationOverride value = off;
    if (auto it = json.find("enabled"); it != json.end() && it->is_boolean()) value.enabled = it->get<bool>();
    if (auto it = json.find("patterns"); it != json.end() && it->is_string()) value.patterns = it->get<std::string>();
    std::optional<std::string> stored;
    if (auto it = json.find("mode"); it != json.end() && it->is_string()) stored = it->get<std::string>();
    value.mode = storedMode(stored);
    return value;
}

}  // namespace marlox
