#pragma once
// The copy engine: verified copy of one source to one or several destinations.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace marlox::CopyEngine {

// Entry names every source scan and copy passes over (system litter and the two card records).
// An entry so named is left out, and so is everything inside a folder so named. Exact,
// case-sensitive membership; immutable, any thread.
const std::set<std::string, std::less<>>& skipNames();

// The sibling a copy takes when `rel` is taken: the last component's stem, a space, n, and the
// extension again ("A001.mov", 2 → "A001 2.mov"; "clips/README", 3 → "clips/README 3"). A
// leading or trailing point does not start an extension (".profile" → ".profile 2").
std::string numberedName(std::string_view rel, std::int64_t n);

}  // namespace marlox::CopyEngine
