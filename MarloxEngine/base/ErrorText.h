#pragma once
// How a system error reads in a warning or a log line.
#include <string>
#include <system_error>

namespace marlox {

// "<message> (errno <n>)".
std::string errnoText(const std::error_code& error);

}  // namespace marlox
