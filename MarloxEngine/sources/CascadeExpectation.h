#pragma once
// The warnings of a cascade source (a transfer reading the folder its primary delivered) that
// holds fewer files than the primary delivered. Pure; any thread.
#include "text/EngineText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::CascadeExpectation {

// None unless `expected` is at least 1 and more than `found`.
std::optional<EngineText> shortfallText(std::optional<std::int64_t> expected, std::int64_t found,
                                        std::string_view readPath);
std::optional<std::string> shortfall(std::optional<std::int64_t> expected, std::int64_t found,
                                     std::string_view readPath);
// None when nothing is missing; else the count and the first missing path.
std::optional<EngineText> missingText(const std::vector<std::string>& missing, std::string_view readPath);

}  // namespace marlox::CascadeExpectation
