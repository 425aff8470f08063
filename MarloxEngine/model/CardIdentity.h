#pragma once
// What identifies a camera card across mounts, as the card records store it. Plain value; any
// thread. Equality is field by field; whether two identities are the same card for continuing
// an offload is a separate, looser proof.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace marlox::SafeErase {

struct CardIdentity {
    std::optional<std::string> volumeUUID;
    std::optional<std::string> volumeName;
    std::optional<std::string> mediaName;
    std::optional<std::string> mediaSerial;
    std::int64_t diskSizeBytes = 0;
    std::optional<std::string> wholeDiskNode;

    friend bool operator==(const CardIdentity&, const CardIdentity&) = default;
    // Keys in field order; absent texts left out, the size always written.
    nlohmann::ordered_json toJson() const;
    // None when `diskSizeBytes` is missing or any member has the wrong type.
    static std::optional<CardIdentity> fromJson(const nlohmann::json& json);
};

}  // namespace marlox::SafeErase
