#include "base/PosixNumber.h"

#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace marlox::PosixNumber {

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // An embedded NUL would end the read early and pass as a whole number.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string terminated(text);
    char* end = nullptr;
    const double value = strtod_l(terminated.c_str(), &end, posix);
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return value;
}

}  // namespace marlox::PosixNumber
