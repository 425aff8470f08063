#include "media/ReelLookKeying.h"

#include <cstdint>

#include <fmt/format.h>

namespace marlox::ReelLookKeying {
namespace {

constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t prime = 0x100000001b3ull;

void absorb(std::uint64_t& h, std::string_view text) {
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * prime;
    h = (h ^ 0x1Fu) * prime;
}

}  // namespace

ReelScope scope(const ReportReel& reel) {
    std::uint64_t h = offsetBasis;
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

}  // namespace marlox::ReelLookKeying
