#pragma once
// Reading a number from text exactly as the POSIX ("C") locale writes it, whatever locale the
// application has set: the decimal separator is always a full stop. Pure functions; any thread.
#include <optional>
#include <string_view>

namespace marlox::PosixNumber {

// The double `strtod` reads in the POSIX locale when it consumes the whole text; none for an
// empty text, leading white space or anything left over. Infinities and NaN are returned as
// read: callers that want a finite value test for it.
std::optional<double> parseDouble(std::string_view text);

}  // namespace marlox::PosixNumber
