#pragma once
// Append-only JSON Lines logs (events.jsonl, api-log.jsonl): one compact object per line, keys
// sorted, "/" escaped. A line that cannot be written is dropped without a word: a log line
// never fails the operation it records. No lock; one write call per line keeps concurrent
// appends whole.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace marlox::JsonLines {

// Creates the file's folder (with parents) and the file itself (mode 0600) when missing.
void append(const std::filesystem::path& file, const nlohmann::json& object);

}  // namespace marlox::JsonLines
