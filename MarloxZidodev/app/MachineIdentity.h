#pragma once
// Who this computer is: its machine ID and the name its user gave it. Neither keeps state or
// caches: every call reads again. Any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marlox::zidodev {

// The machine ID from /etc/machine-id: 32 hexadecimal digits, given in lower case; none when the file is
// missing, empty, "uninitialized", all zeros or not an ID. Hashed by its callers, never shown:
// machine-id(5) asks that the raw ID stay private.
std::optional<std::string> platformUUID();
std::optional<std::string> platformUUID(const std::filesystem::path& machineIdFile);
// The same from the file's text.
std::optional<std::string> machineIdFromText(std::string_view text);

// The computer's pretty name (PRETTY_HOSTNAME of /etc/machine-info, as hostnamectl sets it),
// else its host name, trimmed; "This Mac" in the interface language when both are blank.
std::string thisMacName();
std::string thisMacName(const std::filesystem::path& machineInfoFile, std::string_view hostName);

}  // namespace marlox::zidodev
