#include "model/CardIdentity.h"

#include "base/JsonFields.h"

namespace marlox::SafeErase {

nlohmann::ordered_json CardIdentity::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (volumeUUID) j["volumeUUID"] = *volumeUUID;
    if (volumeName) j["volumeName"] = *volumeName;
    if (mediaName) j["mediaName"] = *mediaName;
    if (mediaSerial) j["mediaSerial"] = *mediaSerial;
    j["diskSizeBytes"] = diskSizeBytes;
    if (wholeDiskNode) j["wholeDiskNode"] = *wholeDiskNode;
    return j;
}

std::optional<CardIdentity> CardIdentity::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    CardIdentity id;
    const auto size = JsonFields::requiredInt64(json, "diskSizeBytes");
    if (!size) return std::nullopt;
    id.diskSizeBytes = *size;
    const std::pair<const char*, std::optional<std::string>*> texts[] = {{"volumeUUID", &id.volumeUUID},
                                                                        {"volumeName", &id.volumeName},
                                                                        {"mediaName", &id.mediaName},
                                                                        {"mediaSerial", &id.mediaSerial},
                                                                        {"wholeDiskNode", &id.wholeDiskNode}};
    for (const auto& [key, field] : texts) {
        auto v = JsonFields::optionalString(json, key);
        if (!v.ok) return std::nullopt;
        *field = std::move(v.value);
    }
    return id;
}

}  // namespace marlox::SafeErase
