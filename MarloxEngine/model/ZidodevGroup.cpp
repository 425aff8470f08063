#include "model/ZidodevGroup.h"

#include "base/JsonFields.h"
#include "model/Volume.h"
#include "text/UnicodeText.h"

namespace marlox {

ZidodevDestination ZidodevDestination::make(std::string transferId, std::string root, std::string path,
                                            std::optional<std::string> volumeName,
                                            std::optional<std::string> volumeKind,
                                            std::optional<std::string> volumeUUID, std::optional<std::string> state) {
    ZidodevDestination d;
    d.transferId = std::move(transferId);
    d.root = std::move(root);
    d.path = std::move(path);
    auto name = UnicodeText::trimmedNonEmpty(volumeName);
    if (name && volumeKind && !volumeKind->empty()) {
        d.volumeName = std::move(name);
        d.volumeKind = std::move(volumeKind);
    }
    d.volumeUUID = UnicodeText::trimmedNonEmpty(volumeUUID);
    d.state = std::move(state);
    return d;
}

std::string ZidodevDestination::displayName(ReportLanguage language) const {
    if (volumeName && !volumeName->empty() && volumeKind) {
        if (const auto kind = VolumeKind::fromRawValue(*volumeKind)) {
            return UnicodeText::trimmedNonEmpty(*volumeName).value_or(kind->phrase(language));
        }
    }
    return root;
}

nlohmann::ordered_json ZidodevDestination::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["transferId"] = transferId;
    out["root"] = root;
    out["path"] = path;
    if (volumeName) out["volumeName"] = *volumeName;
    if (volumeKind) out["volumeKind"] = *volumeKind;
    if (volumeUUID) out["volumeUUID"] = *volumeUUID;
    if (state) out["state"] = *state;
    return out;
}

std::optional<ZidodevDestination> ZidodevDestination::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto transferId = JsonFields::requiredString(json, "transferId");
    auto root = JsonFields::requiredString(json, "root");
    auto path = JsonFields::requiredString(json, "path");
    if (!transferId || !root || !path) return std::nullopt;
    auto volumeName = JsonFields::optionalString(json, "volumeName");
    auto volumeKind = JsonFields::optionalString(json, "volumeKind");
    auto volumeUUID = JsonFields::optionalString(json, "volumeUUID");
    auto state = JsonFields::optionalString(json, "state");
    if (!volumeName.ok || !volumeKind.ok || !volumeUUID.ok || !state.ok) return std::nullopt;
    // Stored values are kept exactly as the file holds them.
    return ZidodevDestination{std::move(*transferId), std::move(*root),         std::move(*path),
                              std::move(volumeName.value), std::move(volumeKind.value),
                              std::move(volumeUUID.value), std::move(state.value)};
}

bool ZidodevGroup::admits(std::string_view recordId) const {
    if (destinations.size() < 2) return false;
    for (const auto& d : destinations)
        if (d.transferId == recordId) return true;
    return false;
}

nlohmann::ordered_json ZidodevGroup::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = id;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : destinations) list.push_back(d.toJson());
    out["destinations"] = std::move(list);
    return out;
}

std::optional<ZidodevGroup> ZidodevGroup::fromJson(const nlohmann::json& json) {
    auto id = JsonFields::requiredString(json, "id");
    const nlohmann::json* list = JsonFields::member(json, "destinations");
    if (!id || !list || !list->is_array()) return std::nullopt;
    ZidodevGroup group{.id = std::move(*id), .destinations = {}};
    group.destinations.reserve(list->size());
    for (const auto& item : *list) {
        auto d = ZidodevDestination::fromJson(item);
        if (!d) return std::nullopt;
        group.destinations.push_back(std::move(*d));
    }
    return group;
}

}  // namespace marlox
