#include "automation/StatusCards.h"

#include <fmt/format.h>

#include "hashing/Hashing.h"
#include "records/Logs.h"

namespace marlox::StatusCompanion {

std::string wireDate(Moment moment) { return Logs::iso(moment); }

std::string verdictWire(const CardVerdict::Summary& summary) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, CardVerdict::SafeToErase>) return "safe_to_erase";
            else if constexpr (std::is_same_v<T, CardVerdict::NotYet>) return summary.active > 0 ? "in_progress" : "not_yet";
            else if constexpr (std::is_same_v<T, CardVerdict::SizeOnly>) return "size_only";
            else if constexpr (std::is_same_v<T, CardVerdict::Failed>) return "failed";
            else return "withheld";
        },
        summary.verdict);
}

std::optional<std::string> withheldReasonWire(const CardVerdict::Withheld& reason) {
    using Kind = CardVerdict::Withheld::Kind;
    switch (reason.kind) {
    case Kind::cardUnstable: return "card_unstable";
    case Kind::folderOnly: return "folder_only";
    case Kind::backup: return "backup";
    case Kind::scanIncomplete: return "scan_incomplete";
    case Kind::notReadBack: return "not_read_back";
    case Kind::notMounted: return "not_mounted";
    case Kind::differentCard: break;
    }
    return "different_card";
}

std::optional<std::string> tierWire(const std::optional<CopyMode>& mode) {
    if (!mode) return std::nullopt;
    if (*mode == CopyMode::verified) return "fast";
    return std::string(mode->rawValue());
}

std::string cardKeyWire(const CardVerdict::CardKey& key) {
    std::string text = "marlox-status-card-v1";
    text.push_back('\0');
    text += key.path;
    text.push_back('\0');
    text += key.volumeUUID.value_or("");
    SHA256Hasher hasher;
    hasher.update(text);
    return hasher.finalizeHex().substr(0, 32);
}

Card::Card(const CardVerdict::CardKey& cardKey, std::string name, const CardVerdict::Summary& summary, Moment at)
    : key(cardKeyWire(cardKey)),
      card(std::move(name)),
      verdict(verdictWire(summary)),
      proven(summary.proven),
      copies(summary.requested),
      tier(tierWire(summary.weakestTier)),
      updatedAt(at) {
    if (const auto* withheld = std::get_if<CardVerdict::WithheldVerdict>(&summary.verdict))
        withheldReason = withheldReasonWire(withheld->reason);
}

std::string Card::fingerprint() const {
    return fmt::format("{}|{}|{}|{}|{}|{}", verdict, proven, copies, tier.value_or("-"), withheldReason.value_or("-"),
                       card);
}

nlohmann::json Card::json() const {
    return nlohmann::json{{"key", key},
                          {"card", card},
                          {"verdict", verdict},
                          {"proven", proven},
                          {"copies", copies},
                          {"tier", tier ? nlohmann::json(*tier) : nlohmann::json(nullptr)},
                          {"withheldReason", withheldReason ? nlohmann::json(*withheldReason) : nlohmann::json(nullptr)},
                          {"updatedAt", wireDate(updatedAt)}};
}

Moment CardStamps::stamp(const std::string& key, const std::string& fingerprint, Moment now) {
    const auto it = seen.find(key);
    if (it != seen.end() && it->second.fingerprint == fingerprint) return it->second.at;
    seen[key] = Seen{fingerprint, now};
    return now;
}

void CardStamps::prune(const std::set<std::string>& keeping) {
    std::erase_if(seen, [&](const auto& entry) { return !keeping.contains(entry.first); });
}

std::vector<Card> cards(const std::vector<CardEntry>& entries, CardStamps& stamps, Moment now) {
    std::vector<Card> list;
    std::set<std::string> keys;
    for (const auto& entry : entries) {
        Card card(entry.key, entry.name, entry.summary, now);
        card.updatedAt = stamps.stamp(card.key, card.fingerprint(), now);
        keys.insert(card.key);
        list.push_back(std::move(card));
    }
    stamps.prune(keys);
    orderNewestFirst(list, [](const Card& c) { return c.updatedAt; }, maxCards);
    return list;
}

nlohmann::json cardsJSON(const std::vector<Card>& cards) { return jsonList(cards); }

}  // namespace marlox::StatusCompanion
