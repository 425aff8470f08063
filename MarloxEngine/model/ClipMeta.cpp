#include "model/ClipMeta.h"

#include "base/JsonFields.h"

namespace marlox {

namespace {

JsonFields::Optional<std::int64_t> optionalInt64(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = JsonFields::member(object, key);
    if (!m || m->is_null()) return {};
    const auto value = JsonFields::int64(*m);
    return {value.has_value(), value};
}

JsonFields::Optional<double> optionalNumber(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* m = JsonFields::member(object, key);
    if (!m || m->is_null()) return {};
    if (!m->is_number()) return {false, std::nullopt};
    return {true, m->get<double>()};
}

}  // namespace

nlohmann::ordered_json ClipInfo::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["rel"] = rel;
    if (durationSec) out["durationSec"] = *durationSec;
    if (width) out["width"] = *width;
    if (height) out["height"] = *height;
    if (codec) out["codec"] = *codec;
    if (thumbnailPath) out["thumbnailPath"] = *thumbnailPath;
    if (sizeBytes) out["sizeBytes"] = *sizeBytes;
    if (audioChannels) out["audioChannels"] = *audioChannels;
    return out;
}

std::optional<ClipInfo> ClipInfo::fromJson(const nlohmann::json& json) {
    auto rel = JsonFields::requiredString(json, "rel");
    const auto duration = optionalNumber(json, "durationSec");
    const auto width = optionalInt64(json, "width");
    const auto height = optionalInt64(json, "height");
    auto codec = JsonFields::optionalString(json, "codec");
    auto thumbnail = JsonFields::optionalString(json, "thumbnailPath");
    const auto size = optionalInt64(json, "sizeBytes");
    const auto channels = optionalInt64(json, "audioChannels");
    if (!rel || !duration.ok || !width.ok || !height.ok || !codec.ok || !thumbnail.ok || !size.ok || !channels.ok)
        return std::nullopt;
    return ClipInfo{std::move(*rel),          duration.value, width.value,    height.value,
                    std::move(codec.value),   std::move(thumbnail.value), size.value, channels.value};
}

}  // namespace marlox
