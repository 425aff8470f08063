#pragma once
// Display names of codec identifiers (four-character codes and ffprobe codec names) for
// reports, the catalog and the application. The table is built once; any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marlox::CodecName {

// Lower-case identifier → display name.
const std::map<std::string, std::string, std::less<>>& table();
// The display name of the identifier trimmed and lower-cased; an unknown one exactly as given.
std::string display(std::string_view identifier);

}  // namespace marlox::CodecName
