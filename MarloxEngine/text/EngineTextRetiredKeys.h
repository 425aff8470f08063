#pragma once
// Catalogue keys written by earlier versions into stored records, mapped onto today's keys
// so that old records still find their translations.
#include <string>
#include <string_view>
#include <unordered_map>

namespace marlox::EngineTextRetiredKeys {

// Retired key -> current key; built once on first use, read without locking afterwards.
const std::unordered_map<std::string, std::string>& table();
// The current key of a retired one; any other key unchanged.
std::string current(std::string_view key);

}  // namespace marlox::EngineTextRetiredKeys
