#include "reports/CsvField.h"

#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace marlox::Report {

namespace {

// Whether the whole text reads as a floating-point number, as strtod reads one in the POSIX
// locale: -12, +3.5, -1e3 and -inf do; " 5", "-5 apples" and "+1 555" do not.
bool readsAsNumber(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string terminated(text);
    char* end = nullptr;
    strtod_l(terminated.c_str(), &end, posix);
    return end == terminated.c_str() + terminated.size();
}

}  // namespace

std::string csvField(std::string_view text) {
    std::string cell;
    if (!text.empty()) {
        const char first = text.front();
        const bool formulaLike = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
                                 first == '\r';
        if (formulaLike && !readsAsNumber(text)) cell += '\'';
    }
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace marlox::Report
