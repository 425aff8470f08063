#pragma once
// Facts about a delivered clip that a transfer record keeps once the clip probe has read them.
// Plain values; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace marlox {

struct ClipInfo {
    std::string rel;  // relative to the delivered folder
    std::optional<double> durationSec;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::string> codec;
    std::optional<std::string> thumbnailPath;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::int64_t> audioChannels;

    friend bool operator==(const ClipInfo&, const ClipInfo&) = default;
    // Absent fields left out. A duration that is not finite is kept; the JSON writer refuses it.
    nlohmann::ordered_json toJson() const;
    // None when `rel` is missing or a present key has the wrong type.
    static std::optional<ClipInfo> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
