#pragma once
// A mounted volume (or a folder or bucket offered as a source or destination) as the disk lists
// and status payloads show it, its kind, a destination's name as records keep it, and the
// camera recognised on a card. Plain values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox {

class VolumeKind {
public:
    enum Value : std::uint8_t { sdcard, usb, ssd, external, network, system, cloud };

    constexpr VolumeKind(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(VolumeKind a, VolumeKind b) { return a.value_ == b.value_; }

    static constexpr std::array<VolumeKind, 7> allCases() { return {sdcard, usb, ssd, external, network, system, cloud}; }
    std::string_view rawValue() const;
    // Exact, case-sensitive stored names only.
    static std::optional<VolumeKind> fromRawValue(std::string_view stored);

    // Short tag of list rows: "EXT", "NET" and "SYS" in the interface language, the others fixed.
    std::string badge() const;
    // The phrase of documents; "SSD" and "NAS" are the same in every language.
    std::string phrase(ReportLanguage language) const;
    std::string phrase() const { return phrase(ReportLanguage::english()); }

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<VolumeKind> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

struct CameraInfo {
    std::string brand;
    std::string model;

    // "ARRI ALEXA 35"; the model alone when it already starts with the brand (any case).
    std::string displayLabel() const;

    friend bool operator==(const CameraInfo&, const CameraInfo&) = default;
    nlohmann::ordered_json toJson() const;
    static std::optional<CameraInfo> fromJson(const nlohmann::json& json);
};

// Built with designated initializers; the members without a default are required.
struct Volume {
    std::string name;
    std::string path;  // where the volume is found, such as its mount point
    std::int64_t totalBytes;
    std::int64_t freeBytes;
    std::int64_t usedBytes;
    VolumeKind kind;
    bool isRemovable;
    bool isEjectable;
    std::optional<CameraInfo> camera = std::nullopt;
    std::optional<std::string> volumeUUID = std::nullopt;
    std::optional<std::string> mediaName = std::nullopt;  // the medium's product name
    std::optional<std::string> bsdName = std::nullopt;    // the device node name
    bool isInternal = false;
    bool isReadOnly = false;

    const std::string& id() const { return path; }

    friend bool operator==(const Volume&, const Volume&) = default;
    // Every key in field order; absent optionals left out.
    nlohmann::ordered_json toJson() const;
    // None when a required member is missing or a member has the wrong type.
    static std::optional<Volume> fromJson(const nlohmann::json& json);
};

// A destination's name and kind as a transfer record keeps them.
struct DestinationVolume {
    std::string name;
    VolumeKind kind;

    // The name trimmed of spaces and tabs, or the kind's phrase when that leaves nothing.
    std::string displayName(ReportLanguage language) const;
    std::string displayName() const { return displayName(ReportLanguage::english()); }

    friend bool operator==(const DestinationVolume&, const DestinationVolume&) = default;
    nlohmann::ordered_json toJson() const;
    static std::optional<DestinationVolume> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
