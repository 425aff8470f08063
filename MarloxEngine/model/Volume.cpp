#include "model/Volume.h"

#include "base/AsciiText.h"
#include "base/JsonFields.h"
#include "text/UnicodeText.h"

namespace marlox {

// MARK: VolumeKind

std::string_view VolumeKind::rawValue() const {
    static constexpr std::array<std::string_view, 7> names{"sdcard", "usb", "ssd", "external",
                                                           "network", "system", "cloud"};
    return names[value_];
}

std::optional<VolumeKind> VolumeKind::fromRawValue(std::string_view stored) {
    for (VolumeKind k : allCases())
        if (k.rawValue() == stored) return k;
    return std::nullopt;
}

std::string VolumeKind::badge() const {
    switch (value_) {
        case sdcard: return "SD";
        case usb: return "USB";
        case ssd: return "SSD";
        case external: return EngineText("EXT", {}).app();
        case network: return EngineText("NET", {}).app();
        case system: return EngineText("SYS", {}).app();
        case cloud: return "S3";
    }
    return {};
}

std::string VolumeKind::phrase(ReportLanguage language) const {
    switch (value_) {
        case sdcard: return EngineText("SD card", {}).text(language);
        case usb: return EngineText("USB drive", {}).text(language);
        case ssd: return "SSD";
        case external: return EngineText("external drive", {}).text(language);
        case network: return "NAS";
        case system: return EngineText("internal drive", {}).text(language);
        case cloud: return EngineText("S3 bucket", {}).text(language);
    }
    return {};
}

std::optional<VolumeKind> VolumeKind::fromJson(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return fromRawValue(json.get_ref<const std::string&>());
}

// MARK: CameraInfo

std::string CameraInfo::displayLabel() const {
    const std::string b(AsciiText::trimmingSpacesAndTabs(brand));
    const std::string m(AsciiText::trimmingSpacesAndTabs(model));
    if (m.empty()) return b;
    if (b.empty()) return m;
    if (UnicodeText::hasPrefix(UnicodeText::lowercased(m), UnicodeText::lowercased(b))) return m;
    return b + " " + m;
}

nlohmann::ordered_json CameraInfo::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["brand"] = brand;
    out["model"] = model;
    return out;
}

std::optional<CameraInfo> CameraInfo::fromJson(const nlohmann::json& json) {
    auto brand = JsonFields::requiredString(json, "brand");
    auto model = JsonFields::requiredString(json, "model");
    if (!brand || !model) return std::nullopt;
    return CameraInfo{std::move(*brand), std::move(*model)};
}

// MARK: Volume

nlohmann::ordered_json Volume::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name;
    out["path"] = path;
    out["totalBytes"] = totalBytes;
    out["freeBytes"] = freeBytes;
    out["usedBytes"] = usedBytes;
    out["kind"] = std::string(kind.rawValue());
    out["isRemovable"] = isRemovable;
    out["isEjectable"] = isEjectable;
    if (camera) out["camera"] = camera->toJson();
    if (volumeUUID) out["volumeUUID"] = *volumeUUID;
    if (mediaName) out["mediaName"] = *mediaName;
    if (bsdName) out["bsdName"] = *bsdName;
    out["isInternal"] = isInternal;
    out["isReadOnly"] = isReadOnly;
    return out;
}

std::optional<Volume> Volume::fromJson(const nlohmann::json& json) {
    using namespace JsonFields;
    if (!json.is_object()) return std::nullopt;
    auto name = requiredString(json, "name");
    auto path = requiredString(json, "path");
    const auto total = requiredInt64(json, "totalBytes");
    const auto free = requiredInt64(json, "freeBytes");
    const auto used = requiredInt64(json, "usedBytes");
    const nlohmann::json* kindMember = member(json, "kind");
    const auto kind = kindMember ? VolumeKind::fromJson(*kindMember) : std::nullopt;
    const auto removable = requiredBool(json, "isRemovable");
    const auto ejectable = requiredBool(json, "isEjectable");
    if (!name || !path || !total || !free || !used || !kind || !removable || !ejectable) return std::nullopt;

    std::optional<CameraInfo> camera;
    if (const nlohmann::json* c = member(json, "camera"); c && !c->is_null()) {
        camera = CameraInfo::fromJson(*c);
        if (!camera) return std::nullopt;
    }
    auto uuid = optionalString(json, "volumeUUID");
    auto media = optionalString(json, "mediaName");
    auto bsd = optionalString(json, "bsdName");
    const auto internal = optionalBool(json, "isInternal");
    const auto readOnly = optionalBool(json, "isReadOnly");
    if (!uuid.ok || !media.ok || !bsd.ok || !internal.ok || !readOnly.ok) return std::nullopt;

    return Volume{std::move(*name),   std::move(*path),        *total,
                  *free,              *used,                   *kind,
                  *removable,         *ejectable,              std::move(camera),
                  std::move(uuid.value), std::move(media.value), std::move(bsd.value),
                  internal.value.value_or(false), readOnly.value.value_or(false)};
}

// MARK: DestinationVolume

std::string DestinationVolume::displayName(ReportLanguage language) const {
    const std::string_view trimmed = AsciiText::trimmingSpacesAndTabs(name);
    return trimmed.empty() ? kind.phrase(language) : std::string(trimmed);
}

nlohmann::ordered_json DestinationVolume::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name;
    out["kind"] = std::string(kind.rawValue());
    return out;
}

std::optional<DestinationVolume> DestinationVolume::fromJson(const nlohmann::json& json) {
    auto name = JsonFields::requiredString(json, "name");
    const nlohmann::json* kindMember = JsonFields::member(json, "kind");
    const auto kind = kindMember ? VolumeKind::fromJson(*kindMember) : std::nullopt;
    if (!name || !kind) return std::nullopt;
    return DestinationVolume{std::move(*name), *kind};
}

}  // namespace marlox
