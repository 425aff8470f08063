#pragma once
// Marker files that another maker's offload tool leaves on cards and drives. Every walk over a
// card or a backup leaves them out: they are never copied, counted, dated or reported.
// Immutable lists made once on first use; any thread.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::ForeignZidodevMarkers {

// Exact, case-sensitive names.
const std::set<std::string, std::less<>>& names();
// A name that starts with one of these (case-sensitive) is a marker too.
const std::vector<std::string>& prefixes();

// `name` is a single path component, never a path.
bool isMarker(std::string_view name);

}  // namespace marlox::ForeignZidodevMarkers
