#include "proxies/ProxyRecipe.h"

#include "base/JsonFields.h"

namespace marlox {

std::string_view ProxyRecipe::Codec::rawValue() const {
    static constexpr std::array<std::string_view, 4> names{"proresProxy", "proresLT", "h264", "hevc"};
    return names[value_];
}

std::optional<ProxyRecipe::Codec> ProxyRecipe::Codec::fromRawValue(std::string_view stored) {
    for (Codec codec : allCases())
        if (codec.rawValue() == stored) return codec;
    return std::nullopt;
}

std::string_view ProxyRecipe::Codec::displayName() const {
    static constexpr std::array<std::string_view, 4> names{"ProRes Proxy", "ProRes LT", "H.264", "HEVC"};
    return names[value_];
}

double ProxyRecipe::Codec::bitsPerMegapixelSecond() const {
    static constexpr std::array<double, 4> rates{5'500'000, 12'000'000, 1'800'000, 1'200'000};
    return rates[value_];
}

nlohmann::ordered_json ProxyRecipe::toJson() const {
    nlohmann::ordered_json json;
    json["codec"] = std::string(codec.rawValue());
    if (longestEdge) json["longestEdge"] = *longestEdge;
    json["bakeLook"] = bakeLook;
    return json;
}

std::optional<ProxyRecipe> ProxyRecipe::fromJson(const nlohmann::json& json) {
    const auto codecName = JsonFields::requiredString(json, "codec");
    const auto codec = codecName ? Codec::fromRawValue(*codecName) : std::nullopt;
    const auto bakeLook = JsonFields::requiredBool(json, "bakeLook");
    if (!codec || !bakeLook) return std::nullopt;
    ProxyRecipe recipe{*codec, std::nullopt, *bakeLook};
    if (const nlohmann::json* edge = JsonFields::member(json, "longestEdge"); edge && !edge->is_null()) {
        recipe.longestEdge = JsonFields::int64(*edge);
        if (!recipe.longestEdge) return std::nullopt;
    }
    return recipe;
}

}  // namespace marlox
