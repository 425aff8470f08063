#include "reports/CsvField.h"

#include <string>

#include "base/PosixNumber.h"

namespace marlox::Report {

std::string csvField(std::string_view text) {
    std::string cell;
    if (!text.empty()) {
        const char first = text.front();
        const bool formulaLike = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
                                 first == '\r';
        // Whole numbers such as -12 or +1.5e3 read as numbers, not formulas.
        if (formulaLike && !PosixNumber::parseDouble(text)) cell += '\'';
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
