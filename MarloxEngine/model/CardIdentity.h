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

    // The volume name, else the media name, else "card"; isolated and followed by its size in
    // bytes when the size is known. In the interface language.
    std::string label() const;
};

// Whether two identities are one card: equal volume UUIDs when both have one; otherwise equal
// sizes of at least 1 byte, then equal serials when both have one, else equal media and volume
// names, all present. Texts trimmed and lower-cased; an empty text counts as absent.
bool identitiesDescribeSameCard(const CardIdentity& a, const CardIdentity& b);

// The answer to "is the card in the reader still that card?": confirmed, or refused with why.
struct IdentityVerdict {
    std::optional<std::string> reason;  // none: confirmed
    bool isConfirmed() const { return !reason; }
    static IdentityVerdict confirmed() { return {}; }
    static IdentityVerdict refused(std::string why) { return {std::move(why)}; }
    bool operator==(const IdentityVerdict&) const = default;
};

}  // namespace marlox::SafeErase
