#pragma once
// A named proxy recipe the user saved from the proxies window, as the settings keep it, and the
// encode speed measured per recipe for time estimates. Immutable values; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "proxies/ProxyRecipe.h"

namespace marlox {

struct ProxyPreset {
    std::string id;    // "builtin.…" for the built-ins, else upper-case UUID text
    std::string name;  // trimmed
    ProxyRecipe recipe;

    friend bool operator==(const ProxyPreset&, const ProxyPreset&) = default;

    nlohmann::ordered_json toJson() const;
    // "id", "name" and a readable "recipe" required.
    static std::optional<ProxyPreset> fromJson(const nlohmann::json& json);
};

// Seconds of footage encoded against the wall-clock seconds they took, over `clips` clips.
struct ProxyMeasuredRate {
    double sourceSeconds = 0;
    double wallSeconds = 0;
    std::int64_t clips = 0;

    friend bool operator==(const ProxyMeasuredRate&, const ProxyMeasuredRate&) = default;

    // Both times finite and above 0, at least one clip.
    bool isUsable() const;
    // Footage seconds per wall-clock second; none unless usable.
    std::optional<double> speed() const;

    nlohmann::ordered_json toJson() const;
    // All three keys required, the times as numbers, the clip count as an integer.
    static std::optional<ProxyMeasuredRate> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
