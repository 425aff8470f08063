#include "automation/ToolResults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "cardcheck/CardLedger.h"
#include "text/UnicodeText.h"

namespace marlox::StatusCompanion {
namespace {

// A rate to the nearest whole byte per second, halves away from zero; none when it is missing,
// not positive, not finite, or beyond 64 bits.
std::optional<std::int64_t> wholeRate(const std::optional<double>& rate) {
    if (!rate || !std::isfinite(*rate) || *rate <= 0) return std::nullopt;
    const double rounded = std::round(*rate);
    if (rounded >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

void put(std::map<std::string, std::int64_t>& summary, const char* key, std::optional<std::int64_t> value) {
    if (value) summary.emplace(key, *value);
}

// The latest item of each key in file order: a later date replaces, an equal one does not.
// Items whose key is none take no part.
template <class Item, class KeyOf>
std::vector<const Item*> latestPerKey(const std::vector<Item>& items, KeyOf keyOf) {
    std::vector<const Item*> latest;
    std::unordered_map<std::string, std::size_t> slot;
    for (const Item& item : items) {
        auto key = keyOf(item);
        if (!key) continue;
        const auto [it, added] = slot.try_emplace(std::move(*key), latest.size());
        if (added) latest.push_back(&item);
        else if (latest[it->second]->date < item.date) latest[it->second] = &item;
    }
    return latest;
}

// A date as a sort key that is totally ordered: not-a-number sorts as the oldest.
double sortableSeconds(Moment moment) {
    const double seconds = epochSeconds(moment);
    return std::isnan(seconds) ? -std::numeric_limits<double>::infinity() : seconds;
}

}  // namespace

std::string_view toolKindWire(ToolKind kind) { return kind == ToolKind::cardCheck ? "card_check" : "speed_test"; }

std::optional<ToolKind> toolKindFromWire(std::string_view word) {
    for (auto kind : {ToolKind::cardCheck, ToolKind::speedTest})
        if (toolKindWire(kind) == word) return kind;
    return std::nullopt;
}

std::string snakeCase(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z') {
            if (!out.empty()) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

nlohmann::json ToolResult::json() const {
    nlohmann::json measures = nlohmann::json::object();
    for (const auto& [key, value] : summary) measures[key] = value;
    return nlohmann::json{{"kind", toolKindWire(kind)},
                          {"card", card},
                          {"at", wireDate(at)},
                          {"verdict", verdict},
                          {"summary", std::move(measures)}};
}

ToolResult toolResult(const CardCheckRecord& record) {
    ToolResult result{ToolKind::cardCheck, record.cardName, record.date, snakeCase(record.verdict), {}};
    if (record.bytesReadBack > 0) result.summary.emplace("verifiedBytes", record.accounting.dataOK);
    if (record.claimedTotalBytes > 0) result.summary.emplace("claimedBytes", record.claimedTotalBytes);
    put(result.summary, "likelyRealBytes", record.realStorageBytes);
    return result;
}

ToolResult toolResult(const SpeedTestRun& run) {
    ToolResult result{ToolKind::speedTest, run.volumeName, run.date,
                      snakeCase(SpeedTest::rawValue(run.completion)), {}};
    if (run.write) {
        put(result.summary, "burstWrite", wholeRate(run.write->burst));
        put(result.summary, "sustainedWrite", wholeRate(run.write->sustained));
        put(result.summary, "worstTenSecondsWrite", wholeRate(run.write->worstWindow));
    }
    if (run.read) put(result.summary, "read", wholeRate(run.read->sustained));
    return result;
}

std::vector<ToolResult> toolResults(const CardCheckHistoryFile& cardChecks, const SpeedTestHistoryFile& speedTests) {
    struct Sorted {
        ToolResult result;
        std::string cardOrder;  // the name composed, so its bytes order it by scalar values
    };
    std::vector<Sorted> sorted;
    const auto add = [&](ToolResult result) {
        std::string order = UnicodeText::nfc(result.card);
        sorted.push_back({std::move(result), std::move(order)});
    };
    for (const CardCheckRecord* record : latestPerKey(cardChecks.records, [](const CardCheckRecord& r) {
             return std::optional<std::string>(CardLedger::key(r.card));
         }))
        add(toolResult(*record));
    for (const SpeedTestRun* run : latestPerKey(speedTests.runs, [](const SpeedTestRun& r) {
             return r.cardKey && !r.cardKey->empty() ? r.cardKey : std::nullopt;
         }))
        add(toolResult(*run));

    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        const double at = sortableSeconds(a.result.at), bt = sortableSeconds(b.result.at);
        if (at != bt) return at > bt;
        if (a.result.kind != b.result.kind) return toolKindWire(a.result.kind) < toolKindWire(b.result.kind);
        return a.cardOrder < b.cardOrder;
    });
    if (sorted.size() > maxToolResults) sorted.resize(maxToolResults);

    std::vector<ToolResult> results;
    results.reserve(sorted.size());
    for (auto& entry : sorted) results.push_back(std::move(entry.result));
    return results;
}

nlohmann::json toolResultsJSON(const std::vector<ToolResult>& results) { return jsonList(results); }

}  // namespace marlox::StatusCompanion
