#include "naming/CardNameDrafts.h"

namespace marlox::CardNameDrafts {

Reconciled reconcile(const Map& drafts, const Map& typedFor, const Map& current) {
    Reconciled out;
    for (const auto& [path, draft] : drafts) {
        const auto now = current.find(path);
        const auto then = typedFor.find(path);
        if (now == current.end() || then == typedFor.end() || now->second != then->second) continue;
        out.drafts.emplace(path, draft);
        out.typedFor.emplace(path, now->second);
    }
    return out;
}

Map forCurrentSources(const Map& drafts, const std::vector<std::string>& sourcePaths) {
    Map out;
    for (const std::string& path : sourcePaths)
        if (const auto it = drafts.find(path); it != drafts.end()) out.insert(*it);
    return out;
}

}  // namespace marlox::CardNameDrafts
