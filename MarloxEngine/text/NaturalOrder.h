#pragma once
// Name order for lists people read, after the collation rules of the user's locale (ICU's
// default locale; the POSIX "C" locale falls back to the root rules rather than byte order).
// Each thread keeps its own collators; any thread.
#include <string>
#include <string_view>

namespace marlox::NaturalOrder {

// The file manager's order: digit runs compare by value ("A9" before "A10"), case and accents
// compare only when nothing else differs. Negative, zero or positive.
int standardCompare(std::string_view a, std::string_view b);
bool standardLess(std::string_view a, std::string_view b);
// Bytes whose plain order is standardCompare's: for sorting or ranking many names without
// collating each pair again.
std::string standardSortKey(std::string_view text);

// Letters compare without regard to case; digits compare one by one; accents still count.
int caseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace marlox::NaturalOrder
