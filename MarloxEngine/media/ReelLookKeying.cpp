#include "media/ReelLookKeying.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {

nlohmann::ordered_json ReelScope::toJson() const { return {{"token", token}}; }

std::optional<ReelScope> ReelScope::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto found = json.find("token");
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return ReelScope{found->get<std::string>()};
}

namespace ReelLookKeying {
namespace {

// Each text followed by one separator byte, so that ("ab", "c") and ("a", "bc") differ.
void absorb(std::uint64_t& h, std::string_view text) { h = fnv1a64("\x1F", fnv1a64(text, h)); }

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h) {
    constexpr std::uint64_t prime = 0x100000001b3ull;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * prime;
    return h;
}

ReelScope scope(const ReportReel& reel) {
    std::uint64_t h = fnv1a64Basis;
    absorb(h, reel.name);
    for (const auto& clip : reel.clips) {
        absorb(h, clip.name);
        absorb(h, fmt::format("{}", clip.sizeBytes));
    }
    return {fmt::format("{:016x}", h)};
}

std::string key(std::string_view reelName, const ReelScope& scope) {
    return std::string(keyPrefix) + scope.token + ":" + std::string(reelName);
}

std::string key(const ReportReel& reel) { return key(reel.name, scope(reel)); }

std::string resolve(const ReportReel& reel, const std::map<std::string, std::string>& overrides,
                    const std::string& global) {
    const auto found = overrides.find(key(reel));
    if (found != overrides.end() && !found->second.empty()) return found->second;
    return global;
}

bool isLegacyKey(std::string_view key) { return !key.starts_with(keyPrefix); }

std::vector<std::string> legacyKeys(const std::map<std::string, std::string>& overrides) {
    std::vector<std::pair<std::string, std::string>> found;  // (NFC form, key)
    for (const auto& [key, look] : overrides)
        if (isLegacyKey(key)) found.emplace_back(UnicodeText::nfc(key), key);
    // UTF-8 byte order is scalar order; the key itself breaks ties between equivalent forms.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& [form, key] : found) out.push_back(std::move(key));
    return out;
}

std::optional<std::string> legacyOverrideNotice(const std::map<std::string, std::string>& overrides) {
    const auto legacy = legacyKeys(overrides);
    if (legacy.empty()) return std::nullopt;
    std::string joined;
    for (const auto& key : legacy) {
        if (!joined.empty()) joined += ", ";
        joined += Bidi::isolated(key);
    }
    return appText(
        "%lld per-reel look overrides saved by an earlier version (%@) no longer apply. They were stored under a reel "
        "name alone, which does not identify a card (the same name recurs across shoots), so they cannot be "
        "re-attached to a specific reel without risking applying them to the wrong footage. Set them again on the "
        "reels you want.",
        {static_cast<std::int64_t>(legacy.size()), joined});
}

std::vector<std::pair<ReportReel, std::string>> keys(const CameraReportModel& model) {
    std::vector<std::pair<ReportReel, std::string>> out;
    for (const auto& day : model.days)
        for (const auto& reel : day.reels) out.emplace_back(reel, key(reel));
    return out;
}

std::map<std::string, std::string> displayNames(
    const CameraReportModel& model, const std::map<std::string, std::string>& overrides, const std::string& global,
    const std::function<std::optional<std::string>(const std::string& lookID)>& name) {
    std::map<std::string, std::string> out;
    for (const auto& day : model.days) {
        for (const auto& reel : day.reels) {
            const auto found = overrides.find(key(reel));
            if (found == overrides.end() || found->second.empty() || found->second == global) continue;
            auto shown = name(found->second);
            if (!shown || shown->empty()) continue;
            out[reel.name] = std::move(*shown);
        }
    }
    return out;
}

}  // namespace ReelLookKeying

}  // namespace marlox
