#include "speedtest/SpeedTestHistory.h"

#include "base/JsonHistory.h"

namespace marlox::SpeedTestHistory {

std::filesystem::path defaultPath(const std::filesystem::path& appSupport) {
    return appSupport / "speed-test-history.json";
}

std::optional<SpeedTestHistoryFile> decode(std::string_view text) {
    return JsonHistory::decode(text, {maxFileBytes, maxNesting}, "runs", &SpeedTestHistoryFile::runs,
                               SpeedTestRun::fromJson);
}

SpeedTestHistoryFile load(const std::filesystem::path& path) {
    return JsonHistory::load(path, {maxFileBytes, maxNesting}, "runs", &SpeedTestHistoryFile::runs,
                             SpeedTestRun::fromJson);
}

}  // namespace marlox::SpeedTestHistory
