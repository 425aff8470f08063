#pragma once
// Keys of per-reel look overrides. A reel name recurs across cards and shoots, so an override is
// kept under the name together with a token hashed from what is on the reel: the same card read
// from another mount keeps its key, a reel that gained or lost a clip does not. Keys stored by an
// earlier version under the reel name alone are never applied; they are named so a person can set
// them again. Pure; any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/CameraReportModel.h"

namespace marlox {

struct ReelScope {
    std::string token;  // 16 lower-case hexadecimal digits
    friend bool operator==(const ReelScope&, const ReelScope&) = default;

    // {"token": …}
    nlohmann::ordered_json toJson() const;
    // None unless "token" is there as text.
    static std::optional<ReelScope> fromJson(const nlohmann::json& json);
};

namespace ReelLookKeying {

inline constexpr std::string_view keyPrefix = "reel2:";

// FNV-1a, 64 bits: each byte XORed in, then multiplied by the prime, all wrapping; continues from
// `h`, the offset basis for a fresh hash.
inline constexpr std::uint64_t fnv1a64Basis = 0xcbf29ce484222325ull;
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h = fnv1a64Basis);

// FNV-1a (64 bits) over the reel's name and each clip's name and byte count, each text followed
// by a 0x1F separator byte.
ReelScope scope(const ReportReel& reel);
// "reel2:" + token + ":" + reel name, nothing escaped.
std::string key(std::string_view reelName, const ReelScope& scope);
std::string key(const ReportReel& reel);
// The reel's own non-empty override, else the global look id. An entry under the bare reel name
// (an earlier version's key) is never consulted.
std::string resolve(const ReportReel& reel, const std::map<std::string, std::string>& overrides,
                    const std::string& global);

// Not under "reel2:" (case-sensitive): an earlier version's key, the empty text included.
bool isLegacyKey(std::string_view key);
// The legacy keys, sorted by Unicode scalar values with canonically equivalent texts equal.
std::vector<std::string> legacyKeys(const std::map<std::string, std::string>& overrides);
// In the interface language: how many legacy overrides there are, which, and why they no longer
// apply; none when there are none.
std::optional<std::string> legacyOverrideNotice(const std::map<std::string, std::string>& overrides);

// Every reel of every day, in order, with its key; a reel name on two days gives two pairs.
std::vector<std::pair<ReportReel, std::string>> keys(const CameraReportModel& model);
// Reel name → the display name of the reel's own look, for reels whose override is set, differs
// from the global look and has a non-empty name; a later reel of the same name wins.
std::map<std::string, std::string> displayNames(
    const CameraReportModel& model, const std::map<std::string, std::string>& overrides, const std::string& global,
    const std::function<std::optional<std::string>(const std::string& lookID)>& name);

}  // namespace ReelLookKeying

}  // namespace marlox
