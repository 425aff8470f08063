#include "model/CardIdentity.h"

#include "base/JsonFields.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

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

std::string CardIdentity::label() const {
    const std::string name = volumeName ? *volumeName : mediaName ? *mediaName : appText("card");
    if (diskSizeBytes < 1) return name;
    return appText("%@ (%@ bytes)", {Bidi::isolated(name), std::to_string(diskSizeBytes)});
}

namespace {

// Trimmed and lower-cased; none when nothing is left.
std::optional<std::string> normalized(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string out = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(*text));
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

bool identitiesDescribeSameCard(const CardIdentity& a, const CardIdentity& b) {
    if (const auto ua = normalized(a.volumeUUID), ub = normalized(b.volumeUUID); ua && ub) return *ua == *ub;
    if (a.diskSizeBytes < 1 || a.diskSizeBytes != b.diskSizeBytes) return false;
    if (const auto sa = normalized(a.mediaSerial), sb = normalized(b.mediaSerial); sa && sb) return *sa == *sb;
    const auto ma = normalized(a.mediaName), mb = normalized(b.mediaName);
    const auto va = normalized(a.volumeName), vb = normalized(b.volumeName);
    return ma && mb && va && vb && *ma == *mb && *va == *vb;
}

}  // namespace marlox::SafeErase
