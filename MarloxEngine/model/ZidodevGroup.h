#pragma once
// All destinations one source went to in one offload, as every transfer record of that
// offload carries them. Plain values; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Language.h"

namespace marlox {

struct ZidodevDestination {
    std::string transferId;
    std::string root;  // the destination root the user chose
    std::string path;  // the delivered folder under that root
    std::optional<std::string> volumeName;
    std::optional<std::string> volumeKind;  // a VolumeKind name, not checked when building
    std::optional<std::string> volumeUUID;
    std::optional<std::string> state;  // a TransferState name; absent while that transfer runs

    // Trims the name and UUID; keeps name and kind only together, and only when the trimmed
    // name and the kind are both non-empty.
    static ZidodevDestination make(std::string transferId, std::string root, std::string path,
                                   std::optional<std::string> volumeName = std::nullopt,
                                   std::optional<std::string> volumeKind = std::nullopt,
                                   std::optional<std::string> volumeUUID = std::nullopt,
                                   std::optional<std::string> state = std::nullopt);

    // The trimmed volume name when the kind is a known one (the kind's phrase when the name is
    // blank), else the root.
    std::string displayName() const { return displayName(ReportLanguage::english()); }
    std::string displayName(ReportLanguage language) const;

    friend bool operator==(const ZidodevDestination&, const ZidodevDestination&) = default;
    nlohmann::ordered_json toJson() const;
    // None when a required key is missing or any present key has the wrong type.
    static std::optional<ZidodevDestination> fromJson(const nlohmann::json& json);
};

struct ZidodevGroup {
    std::string id;  // the offload's UUID, shared by all its transfers
    std::vector<ZidodevDestination> destinations;

    // Whether a record with this transfer id may carry the group: two destinations or more,
    // one of them with exactly this id.
    bool admits(std::string_view recordId) const;

    friend bool operator==(const ZidodevGroup&, const ZidodevGroup&) = default;
    nlohmann::ordered_json toJson() const;
    static std::optional<ZidodevGroup> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
