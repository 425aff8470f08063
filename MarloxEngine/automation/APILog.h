#pragma once
// The automation command log, api-log.jsonl in the logs folder: one line per handled link or
// HTTP command, {"command", "outcome", "ts", "url"}. Append-only; a line that cannot be written
// is dropped and the command goes on. Any thread.
#include <filesystem>
#include <optional>
#include <string>

#include "text/Clock.h"

namespace marlox::APILog {

// No logs root: the default logs folder. `url` is the link as received, or the token-free
// loopback URL of an HTTP command.
void append(const std::string& url, const std::string& command, const std::string& outcome,
            const std::optional<std::filesystem::path>& logsRoot, Moment now);
void append(const std::string& url, const std::string& command, const std::string& outcome,
            const std::optional<std::filesystem::path>& logsRoot = std::nullopt);

}  // namespace marlox::APILog
