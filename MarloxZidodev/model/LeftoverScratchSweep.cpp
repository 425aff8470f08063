#include "model/LeftoverScratchSweep.h"

#include <map>

#include "cardcheck/CardCheckScratch.h"
#include "model/Background.h"
#include "model/ModelText.h"
#include "speedtest/SpeedTestRunner.h"

namespace marlox::zidodev::LeftoverScratch {

std::vector<Volume> volumesToSweep(const std::set<std::string>& previousPaths, const std::vector<Volume>& volumes,
                                   const ToolActivity& activity) {
    std::vector<Volume> out;
    for (const Volume& v : volumes) {
        if (previousPaths.count(v.path) || v.isReadOnly) continue;
        if (v.kind == VolumeKind::network || v.kind == VolumeKind::system || v.kind == VolumeKind::cloud) continue;
        if (!activity.tools(v.path).empty()) continue;
        out.push_back(v);
    }
    return out;
}

std::vector<Swept> sweep(const std::vector<Volume>& volumes,
                         const std::function<std::function<bool()>(const std::string& path)>& idle) {
    std::vector<Swept> out;
    for (const Volume& v : volumes) {
        const auto stillIdle = idle(v.path);
        const auto cardCheck = CardCheckRun::sweep(v.path, stillIdle);
        const auto speedTest = SpeedTestRunner::sweep(v.path, stillIdle);
        const auto removed = static_cast<std::int64_t>(cardCheck.removedNames.size() + speedTest.size());
        if (removed > 0) out.push_back({v.name, removed});
    }
    return out;
}

std::string noticeTitle() { return say("Leftover scratch data removed"); }

std::string noticeBody(const Swept& swept) {
    return say("Removed %lld leftover scratch items from %@. A Card Check or Speed Test on that card did not finish.",
               {swept.removed, isolated(swept.volumeName)});
}

void start(const std::set<std::string>& previousPaths, const std::vector<Volume>& volumes, const ToolActivity& activity,
           std::function<void(const std::string& title, const std::string& body)> notify) {
    auto taken = volumesToSweep(previousPaths, volumes, activity);
    if (taken.empty()) return;
    // The idle tests share the published busy paths, never the registry itself.
    std::map<std::string, std::function<bool()>> idle;
    for (const Volume& v : taken) idle.emplace(v.path, activity.idleTest(v.path));
    runInBackground("scratch-sweep", [taken = std::move(taken), idle = std::move(idle), notify = std::move(notify)] {
        const auto swept = sweep(taken, [&](const std::string& path) { return idle.at(path); });
        if (swept.empty()) return;
        postToMain([swept, notify] {
            for (const Swept& s : swept)
                if (notify) notify(noticeTitle(), noticeBody(s));
        });
    });
}

}  // namespace marlox::zidodev::LeftoverScratch
