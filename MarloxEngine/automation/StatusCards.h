#pragma once
// The "cards" list of the status document: one entry per card among the transfers with its
// offload verdict, an anonymous stable key, and an updatedAt that moves only when what the
// entry shows changes. Values and pure functions; the stamps belong to their owner's thread.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardcheck/CardVerdict.h"
#include "automation/StatusCompanion.h"

namespace marlox::StatusCompanion {

// "safe_to_erase", "in_progress", "not_yet", "size_only", "failed", "withheld".
std::string verdictWire(const CardVerdict::Summary& summary);
std::optional<std::string> withheldReasonWire(const CardVerdict::Withheld& reason);
// verified → "fast", source, pro.
std::optional<std::string> tierWire(const std::optional<CopyMode>& mode);
// First 16 bytes of SHA-256("marlox-status-card-v1" NUL path NUL uuid) in hex: never the path.
std::string cardKeyWire(const CardVerdict::CardKey& key);

struct Card {
    std::string key;
    std::string card;
    std::string verdict;
    std::int64_t proven = 0;
    std::int64_t copies = 0;
    std::optional<std::string> tier;
    std::optional<std::string> withheldReason;
    Moment updatedAt{};

    Card(const CardVerdict::CardKey& key, std::string name, const CardVerdict::Summary& summary, Moment updatedAt);
    bool operator==(const Card&) const = default;

    // Everything shown except key and updatedAt.
    std::string fingerprint() const;
    nlohmann::json json() const;
};

struct CardStamps {
    struct Seen {
        std::string fingerprint;
        Moment at{};
        bool operator==(const Seen&) const = default;
    };
    std::map<std::string, Seen> seen;

    bool operator==(const CardStamps&) const = default;
    // The card's updatedAt: the earlier stamp while the fingerprint is unchanged, else `now`.
    Moment stamp(const std::string& key, const std::string& fingerprint, Moment now);
    void prune(const std::set<std::string>& keeping);
};

struct CardEntry {
    CardVerdict::CardKey key;
    std::string name;
    CardVerdict::Summary summary;
};

// At most maxCards, newest first; the stamps are updated in place.
std::vector<Card> cards(const std::vector<CardEntry>& entries, CardStamps& stamps, Moment now);
nlohmann::json cardsJSON(const std::vector<Card>& cards);

}  // namespace marlox::StatusCompanion
