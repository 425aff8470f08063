#include "destinations/s3/S3Config.h"

#include "base/AsciiText.h"
#include "base/JsonFields.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

// Region and endpoint as the add rule compares them.
std::string comparable(std::string_view text) {
    return UnicodeText::lowercased(AsciiText::trimmingSpacesAndTabs(text));
}

}  // namespace

S3Config::S3Config(std::string id, std::string name, std::string region, std::string bucket, std::string prefix,
                   std::string accessKeyId, std::optional<std::string> endpoint)
    : id(std::move(id)),
      name(std::move(name)),
      region(std::move(region)),
      bucket(std::move(bucket)),
      prefix(std::move(prefix)),
      accessKeyId(std::move(accessKeyId)),
      endpoint(endpoint && !endpoint->empty() ? std::move(endpoint) : std::nullopt) {}

std::string S3Config::normalizeKey(std::string_view key) {
    std::string out;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) {
            if (!out.empty()) out += '/';
            out.append(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

std::string S3Config::uri() const {
    std::string out = "s3://" + bucket;
    const std::string normalized = normalizeKey(prefix);
    if (!normalized.empty()) out.append("/").append(normalized);
    return out;
}

nlohmann::ordered_json S3Config::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["name"] = name;
    json["region"] = region;
    json["bucket"] = bucket;
    json["prefix"] = prefix;
    json["accessKeyId"] = accessKeyId;
    if (endpoint) json["endpoint"] = *endpoint;
    return json;
}

std::optional<S3Config> S3Config::fromJson(const nlohmann::json& json) {
    auto id = JsonFields::requiredString(json, "id");
    auto name = JsonFields::requiredString(json, "name");
    auto region = JsonFields::requiredString(json, "region");
    auto bucket = JsonFields::requiredString(json, "bucket");
    auto prefix = JsonFields::requiredString(json, "prefix");
    auto accessKeyId = JsonFields::requiredString(json, "accessKeyId");
    auto endpoint = JsonFields::optionalString(json, "endpoint");
    if (!id || !name || !region || !bucket || !prefix || !accessKeyId || !endpoint.ok) return std::nullopt;

    S3Config config(std::move(*id), std::move(*name), std::move(*region), std::move(*bucket), std::move(*prefix),
                    std::move(*accessKeyId));
    config.endpoint = std::move(endpoint.value);  // a stored empty endpoint stays present
    return config;
}

S3ConfigAdd S3ConfigAdd::decide(const std::vector<S3Config>& existing, const S3Config& newConfig) {
    const std::string uri = newConfig.uri();
    for (std::size_t i = 0; i < existing.size(); ++i) {
        const S3Config& saved = existing[i];
        if (saved.uri() != uri) continue;
        const bool sameRegion = comparable(saved.region) == comparable(newConfig.region);
        const bool sameEndpoint =
            comparable(saved.endpoint.value_or("")) == comparable(newConfig.endpoint.value_or(""));
        if (sameRegion && sameEndpoint) return replace(i);
        return refuse(EngineText("%@ is already saved with a different region or endpoint. Remove that bucket in "
                                 "Settings first if you mean to replace it.",
                                 {Bidi::isolated(uri)}));
    }
    return append();
}

}  // namespace marlox
