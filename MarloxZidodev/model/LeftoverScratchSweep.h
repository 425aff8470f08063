#pragma once
// The sweep of scratch data a cut-off Card Check or Speed Test left on a card: each volume newly
// seen in a refreshed list that is writable, local and idle is swept on a background thread, and
// each volume something was removed from gets one notice. Read-only, network, system and cloud
// volumes are never touched; a volume becomes busy mid-sweep and the sweep stops before its next
// removal. Removal never follows a link planted on the card.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/ToolActivity.h"
#include "model/Volume.h"

namespace marlox::zidodev::LeftoverScratch {

// The volumes to sweep, in list order: not among `previousPaths` (an empty set passes every
// volume), writable, of a local kind, and with no tool run registered on their path. Main thread.
std::vector<Volume> volumesToSweep(const std::set<std::string>& previousPaths, const std::vector<Volume>& volumes,
                                   const ToolActivity& activity);

struct Swept {
    std::string volumeName;
    std::int64_t removed = 0;  // Card Check and Speed Test items together
    bool operator==(const Swept&) const = default;
};
// Sweeps each volume with `idle` asked before every removal; the volumes something was removed
// from. Blocking; any thread.
std::vector<Swept> sweep(const std::vector<Volume>& volumes, const std::function<std::function<bool()>(const std::string& path)>& idle);

// The notice's title and body for one swept volume, in the interface language.
std::string noticeTitle();
std::string noticeBody(const Swept& swept);

// Selects on the calling (main) thread, sweeps on a background thread, and hands each notice to
// `notify` back on the main thread. Returns at once.
void start(const std::set<std::string>& previousPaths, const std::vector<Volume>& volumes, const ToolActivity& activity,
           std::function<void(const std::string& title, const std::string& body)> notify);

}  // namespace marlox::zidodev::LeftoverScratch
