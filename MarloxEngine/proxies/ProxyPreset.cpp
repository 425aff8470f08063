#include "proxies/ProxyPreset.h"

#include <cmath>

#include "base/JsonFields.h"

namespace marlox {

nlohmann::ordered_json ProxyPreset::toJson() const { return {{"id", id}, {"name", name}, {"recipe", recipe.toJson()}}; }

std::optional<ProxyPreset> ProxyPreset::fromJson(const nlohmann::json& json) {
    auto id = JsonFields::requiredString(json, "id");
    auto name = JsonFields::requiredString(json, "name");
    const nlohmann::json* recipeJson = JsonFields::member(json, "recipe");
    auto recipe = recipeJson ? ProxyRecipe::fromJson(*recipeJson) : std::nullopt;
    if (!id || !name || !recipe) return std::nullopt;
    return ProxyPreset{std::move(*id), std::move(*name), *recipe};
}

bool ProxyMeasuredRate::isUsable() const {
    return std::isfinite(sourceSeconds) && std::isfinite(wallSeconds) && sourceSeconds > 0 && wallSeconds > 0 &&
           clips >= 1;
}

std::optional<double> ProxyMeasuredRate::speed() const {
    if (!isUsable()) return std::nullopt;
    return sourceSeconds / wallSeconds;
}

nlohmann::ordered_json ProxyMeasuredRate::toJson() const {
    return {{"sourceSeconds", sourceSeconds}, {"wallSeconds", wallSeconds}, {"clips", clips}};
}

std::optional<ProxyMeasuredRate> ProxyMeasuredRate::fromJson(const nlohmann::json& json) {
    const nlohmann::json* source = JsonFields::member(json, "sourceSeconds");
    const nlohmann::json* wall = JsonFields::member(json, "wallSeconds");
    const nlohmann::json* clips = JsonFields::member(json, "clips");
    if (!source || !wall || !clips || !source->is_number() || !wall->is_number()) return std::nullopt;
    const auto count = JsonFields::int64(*clips);
    if (!count) return std::nullopt;
    return ProxyMeasuredRate{source->get<double>(), wall->get<double>(), *count};
}

}  // namespace marlox
