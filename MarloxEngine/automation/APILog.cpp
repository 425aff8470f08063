#include "automation/APILog.h"

#include <chrono>

#include "automation/JsonLines.h"
#include "records/Logs.h"

namespace marlox::APILog {

void append(const std::string& url, const std::string& command, const std::string& outcome,
            const std::optional<std::filesystem::path>& logsRoot, Moment now) {
    const auto root = logsRoot ? *logsRoot : Logs::defaultLogsRoot();
    JsonLines::append(root / "api-log.jsonl",
                      nlohmann::json{{"command", command}, {"outcome", outcome}, {"ts", Logs::iso(now)}, {"url", url}});
}

void append(const std::string& url, const std::string& command, const std::string& outcome,
            const std::optional<std::filesystem::path>& logsRoot) {
    append(url, command, outcome, logsRoot, Moment(std::chrono::system_clock::now()));
}

}  // namespace marlox::APILog
