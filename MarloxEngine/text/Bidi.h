#pragma once
// Unicode isolation marks around names placed inside sentences, so that they read
// correctly in right-to-left languages.
#include <string>
#include <string_view>
#include <vector>

namespace marlox::Bidi {

inline constexpr std::string_view firstStrongIsolate = "\u2068";
inline constexpr std::string_view popDirectionalIsolate = "\u2069";

// U+2068 + text + U+2069, unless empty or already wrapped.
std::string isolated(std::string_view text);
// Removes every U+2068 and U+2069; other directional marks stay.
std::string stripped(std::string_view text);
// Wraps each occurrence of the values (longest first) that stands outside any isolate.
std::string isolating(std::string_view sentence, const std::vector<std::string>& values);

}  // namespace marlox::Bidi
