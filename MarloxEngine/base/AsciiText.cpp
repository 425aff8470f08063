#include "base/AsciiText.h"

#include <algorithm>

namespace marlox::AsciiText {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowercased(c);
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowercased(x) == lowercased(y); });
}

std::string_view trimming(std::string_view text, std::string_view set) {
    const auto first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::string_view trimmingSpacesAndTabs(std::string_view text) { return trimming(text, " \t"); }

std::string_view trimmingWhitespace(std::string_view text) { return trimming(text, " \t\n\v\f\r"); }

}  // namespace marlox::AsciiText
