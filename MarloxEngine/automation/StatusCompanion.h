#pragma once
// Rules shared by the bounded status lists (cards, waiting items, verification issues, tool
// results) that the /status document, the remote dashboard heartbeat and the nearby status
// carry: their bounds, how they write dates, and their newest-first order. Pure; any thread.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/Clock.h"

namespace marlox::StatusCompanion {

inline constexpr std::size_t maxCards = 50;
inline constexpr std::size_t maxWaiting = 20;
inline constexpr std::size_t maxVerificationIssues = 20;
inline constexpr std::size_t maxToolResults = 20;
// Seconds after which a waiting item earns one extra heartbeat.
inline constexpr double followUpDelay = 125;

// "2025-03-07T14:05:09Z".
std::string wireDate(Moment moment);

// Stable: later dates first, equal dates in their earlier order; then cut to `bound`.
template <typename T, typename DateOf>
void orderNewestFirst(std::vector<T>& items, DateOf dateOf, std::size_t bound) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return dateOf(a) > dateOf(b); });
    if (items.size() > bound) items.erase(items.begin() + static_cast<std::ptrdiff_t>(bound), items.end());
}

// The JSON array of a list's entries, each through its `json()`.
template <typename T>
nlohmann::json jsonList(const std::vector<T>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) list.push_back(item.json());
    return list;
}

}  // namespace marlox::StatusCompanion
