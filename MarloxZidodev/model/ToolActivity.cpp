#include "model/ToolActivity.h"

#include <algorithm>

#include "model/ModelText.h"

namespace marlox::zidodev {

namespace {

// Lowers a count, removing the entry instead of reaching zero; nothing without an entry.
template <class Map, class Key>
void lower(Map& counts, const Key& key) {
    const auto found = counts.find(key);
    if (found == counts.end()) return;
    if (found->second >= 2) --found->second;
    else counts.erase(found);
}

}  // namespace

std::string_view ToolActivity::rawName(Tool tool) {
    switch (tool) {
        case Tool::restore: return "restore";
        case Tool::proxies: return "proxies";
        case Tool::recovery: return "recovery";
        case Tool::cardCheck: return "cardCheck";
        case Tool::speedTest: return "speedTest";
        case Tool::verifyFolder: return "verifyFolder";
    }
    return "restore";
}

std::optional<ToolActivity::Tool> ToolActivity::fromRawName(std::string_view name) {
    for (const Tool tool : allTools)
        if (rawName(tool) == name) return tool;
    return std::nullopt;
}

std::string ToolActivity::title(Tool tool) {
    switch (tool) {
        case Tool::restore: return say("Restore from Timeline");
        case Tool::proxies: return say("Proxies");
        case Tool::recovery: return say("Recovery");
        case Tool::cardCheck: return say("Card Check");
        case Tool::speedTest: return say("Speed Test");
        case Tool::verifyFolder: return say("Verify Folder");
    }
    return {};
}

ToolActivity::ToolActivity() : busy_(std::make_shared<BusyPaths>()) {}

void ToolActivity::begin(Tool tool, const std::string& path) {
    ++toolCounts_[tool];
    ++pathCounts_[path][tool];
    changed();
}

void ToolActivity::end(Tool tool, const std::string& path) {
    lower(toolCounts_, tool);
    if (const auto found = pathCounts_.find(path); found != pathCounts_.end()) {
        lower(found->second, tool);
        if (found->second.empty()) pathCounts_.erase(found);
    }
    changed();
}

void ToolActivity::changed() {
    std::set<std::string> paths;
    for (const auto& [path, counts] : pathCounts_) paths.insert(path);
    {
        const std::lock_guard guard(busy_->lock);
        busy_->paths = std::move(paths);
    }
    if (onChange_) onChange_();
}

std::vector<ToolActivity::Tool> ToolActivity::activeTools() const {
    std::vector<Tool> out;
    for (const Tool tool : allTools)
        if (toolCounts_.count(tool)) out.push_back(tool);
    return out;
}

std::vector<ToolActivity::Tool> ToolActivity::tools(const std::string& path) const {
    std::vector<Tool> out;
    const auto found = pathCounts_.find(path);
    if (found == pathCounts_.end()) return out;
    for (const Tool tool : allTools)
        if (found->second.count(tool)) out.push_back(tool);
    return out;
}

bool ToolActivity::isIdle(const std::string& path) const { return idleTest(path)(); }

std::function<bool()> ToolActivity::idleTest(std::string path) const {
    return [busy = busy_, path = std::move(path)] {
        const std::lock_guard guard(busy->lock);
        return !busy->paths.count(path);
    };
}

std::vector<ToolActivity::Tool> busyTools(const std::vector<ToolActivity::Tool>& running, const ToolActivity& activity) {
    const auto active = activity.activeTools();
    std::vector<ToolActivity::Tool> out;
    for (const auto tool : ToolActivity::allTools)
        if (std::find(running.begin(), running.end(), tool) != running.end() ||
            std::find(active.begin(), active.end(), tool) != active.end())
            out.push_back(tool);
    return out;
}

}  // namespace marlox::zidodev
