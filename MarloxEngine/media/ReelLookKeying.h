#pragma once
// Keys of per-reel look overrides. A reel name recurs across cards and shoots, so an override is
// kept under the name together with a token hashed from what is on the reel: the same card read
// from another mount keeps its key, a reel that gained or lost a clip does not. Pure; any thread.
#include <map>
#include <string>
#include <string_view>

#include "media/CameraReportModel.h"

namespace marlox {

struct ReelScope {
    std::string token;  // 16 lower-case hexadecimal digits
    friend bool operator==(const ReelScope&, const ReelScope&) = default;
};

namespace ReelLookKeying {

inline constexpr std::string_view keyPrefix = "reel2:";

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

}  // namespace ReelLookKeying

}  // namespace marlox
