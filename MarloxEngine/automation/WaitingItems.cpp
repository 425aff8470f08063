#include "automation/WaitingItems.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace marlox::StatusCompanion {

namespace {
std::string mergeKey(const WaitingItem& item) {
    std::string key(waitingKindWire(item.kind));
    key.push_back('\0');
    key += item.card ? *item.card : std::string("\x01");
    return key;
}
}  // namespace

std::string_view waitingKindWire(WaitingKind kind) {
    switch (kind) {
    case WaitingKind::ejectOffer: return "eject_offer";
    case WaitingKind::eraseOffer: return "erase_offer";
    case WaitingKind::refusal: break;
    }
    return "refusal";
}

std::optional<WaitingKind> waitingKindFromWire(std::string_view word) {
    for (auto kind : {WaitingKind::ejectOffer, WaitingKind::eraseOffer, WaitingKind::refusal})
        if (waitingKindWire(kind) == word) return kind;
    return std::nullopt;
}

std::vector<WaitingItem> waiting(const std::vector<WaitingItem>& items) {
    std::vector<WaitingItem> merged;
    std::vector<std::string> keys;
    for (const auto& item : items) {
        if (item.count <= 0) continue;
        const std::string key = mergeKey(item);
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            merged.push_back(item);
            continue;
        }
        auto& entry = merged[static_cast<std::size_t>(at - keys.begin())];
        // Counts saturate instead of wrapping.
        entry.count = item.count > std::numeric_limits<std::int64_t>::max() - entry.count
                          ? std::numeric_limits<std::int64_t>::max()
                          : entry.count + item.count;
        entry.since = std::min(entry.since, item.since);
    }
    orderNewestFirst(merged, [](const WaitingItem& i) { return i.since; }, maxWaiting);
    return merged;
}

nlohmann::json waitingJSON(const std::vector<WaitingItem>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : waiting(items))
        list.push_back(nlohmann::json{{"kind", waitingKindWire(item.kind)},
                                      {"card", item.card ? nlohmann::json(*item.card) : nlohmann::json(nullptr)},
                                      {"count", item.count},
                                      {"since", wireDate(item.since)}});
    return list;
}

std::string followUpId(const WaitingItem& item) {
    std::string id = mergeKey(item);
    id.push_back('\0');
    id += fmt::format("{}", static_cast<std::int64_t>(std::floor(epochSeconds(item.since))));
    return id;
}

FollowUps followUps(const std::vector<WaitingItem>& items, const std::set<std::string>& scheduled, Moment now) {
    FollowUps result;
    for (const auto& item : waiting(items)) {
        const std::string id = followUpId(item);
        result.current.insert(id);
        if (scheduled.contains(id)) continue;
        if (std::any_of(result.owed.begin(), result.owed.end(), [&](const auto& o) { return o.first == id; })) continue;
        double delay = epochSeconds(item.since) + followUpDelay - epochSeconds(now);
        if (!(delay >= 0)) delay = 0;
        result.owed.emplace_back(id, delay);
    }
    return result;
}

}  // namespace marlox::StatusCompanion
