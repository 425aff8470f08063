#pragma once
// The "waiting" list of the status document (eject and erase offers, work held for review),
// merged per kind and card, and the follow-ups: one extra heartbeat per item once it has
// waited followUpDelay seconds. Pure; any thread.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/StatusCompanion.h"

namespace marlox::StatusCompanion {

enum class WaitingKind { ejectOffer, eraseOffer, refusal };
std::string_view waitingKindWire(WaitingKind kind);  // "eject_offer", "erase_offer", "refusal"
std::optional<WaitingKind> waitingKindFromWire(std::string_view word);

struct WaitingItem {
    WaitingKind kind = WaitingKind::refusal;
    std::optional<std::string> card;  // none: concerns no single card
    Moment since{};
    std::int64_t count = 0;
    bool operator==(const WaitingItem&) const = default;
};

// Items with a positive count, merged by kind and card (counts added, the earliest since
// kept, the place of the first), newest first, at most maxWaiting.
std::vector<WaitingItem> waiting(const std::vector<WaitingItem>& items);
nlohmann::json waitingJSON(const std::vector<WaitingItem>& items);

// kind NUL card (U+0001 without one) NUL whole seconds of `since`.
std::string followUpId(const WaitingItem& item);

struct FollowUps {
    std::vector<std::pair<std::string, double>> owed;  // id and seconds to wait
    std::set<std::string> current;
};
FollowUps followUps(const std::vector<WaitingItem>& items, const std::set<std::string>& scheduled, Moment now);

}  // namespace marlox::StatusCompanion
