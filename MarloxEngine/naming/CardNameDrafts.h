#pragma once
// Card name drafts of the new-transfer panel: which drafts survive a change of the
// sources, and which belong to the sources being started. All maps are keyed by source path.
#include <map>
#include <string>
#include <vector>

namespace marlox::CardNameDrafts {

using Map = std::map<std::string, std::string>;

struct Reconciled {
    Map drafts;    // the drafts kept
    Map typedFor;  // for each kept draft, the current identifying value of its source
    friend bool operator==(const Reconciled&, const Reconciled&) = default;
};

// Keeps a draft only when `current` and `typedFor` both hold its path with equal values; drops
// the rest (source gone, another card at that path, or origin unknown). Paths of `current`
// without a draft are not added.
Reconciled reconcile(const Map& drafts, const Map& typedFor, const Map& current);

// The drafts whose path is one of `sourcePaths` (exact text; order does not matter).
Map forCurrentSources(const Map& drafts, const std::vector<std::string>& sourcePaths);

}  // namespace marlox::CardNameDrafts
