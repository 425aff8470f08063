#pragma once
// Standard-alphabet Base64 with padding and without line breaks.
#include <optional>
#include <string>
#include <string_view>

namespace marlox::Base64 {

std::string encode(std::string_view bytes);
// Strict: only the 64 letters, length a multiple of four, "=" only as final padding.
std::optional<std::string> decode(std::string_view text);

}  // namespace marlox::Base64
