#pragma once
// One queued offload of one source to one destination, its running statistics, and the
// progress bars drawn from them. Plain values: copied freely; whoever holds the queue's list is
// its only writer.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/QueueTypes.h"
#include "model/TransferSource.h"
#include "text/EngineText.h"

namespace marlox {

// Byte and file counts summed over many files or transfers stop at the ends of the 64-bit range
// instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b);

class TransferPhase {
public:
    enum Value : std::uint8_t { copy, verify };

    constexpr TransferPhase(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(TransferPhase a, TransferPhase b) { return a.value_ == b.value_; }

    static constexpr std::array<TransferPhase, 2> allCases() { return {copy, verify}; }
    std::string_view rawValue() const { return value_ == copy ? "copy" : "verify"; }
    static std::optional<TransferPhase> fromRawValue(std::string_view stored);

    nlohmann::json toJson() const { return std::string(rawValue()); }
    static std::optional<TransferPhase> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

// The running tally of one transfer, refreshed by the queue from the copy's progress reports.
struct TransferStats {
    std::int64_t copiedBytes = 0;
    std::int64_t totalBytes = 0;
    std::int64_t provenBytes = 0;  // already proven at the destination, so not written; in memory only
    std::int64_t copiedFiles = 0;
    std::int64_t totalFiles = 0;
    double speed = 0;  // bytes per second, as the latest progress report gave it
    double eta = 0;    // seconds
    TransferPhase phase = TransferPhase::copy;
    std::int64_t errors = 0;
    std::int64_t skipped = 0;
    std::int64_t renamed = 0;
    std::int64_t verifiedBytes = 0;
    std::int64_t verifyTotalBytes = 0;
    bool scanIncomplete = false;
    std::int64_t unstableFiles = 0;  // in memory only

    // Copied plus proven bytes (a negative proven count counts as 0).
    std::int64_t dealtWithBytes() const;
    // What is still to be written: 0 once verifying.
    std::int64_t outstandingWriteBytes() const;

    friend bool operator==(const TransferStats&, const TransferStats&) = default;
    // Thirteen keys; the in-memory counts are not written.
    nlohmann::ordered_json toJson() const;
    // Forgiving member by member: a missing or ill-typed member keeps its default. None only for
    // a value that is not an object.
    static std::optional<TransferStats> fromJson(const nlohmann::json& json);
};

struct Transfer {
    // What a cascade secondary copies from: the card the cascade started from and how many
    // files its primary delivered.
    struct CascadeHandoff {
        TransferSource origin;
        std::int64_t expectedFiles = 0;

        friend bool operator==(const CascadeHandoff&, const CascadeHandoff&) = default;
        nlohmann::ordered_json toJson() const;
        static std::optional<CascadeHandoff> fromJson(const nlohmann::json& json);
    };

    std::string id;  // unique in the queue: a UUID in upper-case text form
    TransferSource source;  // for a cascade secondary with its handoff, the primary's delivered folder
    std::string destRoot;   // the destination the user chose
    std::string destName;   // the transfer's folder under destRoot
    std::string destPath;   // full path of that folder
    TransferState state;
    TransferStats stats;
    std::optional<EngineText> failure;
    std::vector<EngineText> warningTexts;
    std::optional<std::string> dependsOn;   // id of the cascade primary this one waits for
    std::optional<std::string> cascadeVia;  // display name of that primary's destination
    std::optional<CascadeHandoff> handoff;

    // `error` and `warnings` are the older plain-text forms: used only when `failure`,
    // respectively `warningTexts`, is not given, and then kept verbatim.
    Transfer(std::string id, TransferSource source, std::string destRoot, std::string destName, std::string destPath,
             TransferState state, TransferStats stats, std::optional<std::string> error = std::nullopt,
             std::vector<std::string> warnings = {}, std::optional<EngineText> failure = std::nullopt,
             std::optional<std::vector<EngineText>> warningTexts = std::nullopt,
             std::optional<std::string> dependsOn = std::nullopt, std::optional<std::string> cascadeVia = std::nullopt,
             std::optional<CascadeHandoff> handoff = std::nullopt);

    // The failure in the application language; setting a text stores it verbatim.
    std::optional<std::string> error() const;
    void setError(const std::optional<std::string>& error);
    // The warnings in the application language; setting stores each text verbatim.
    std::vector<std::string> warnings() const;
    void setWarnings(const std::vector<std::string>& warnings);
    bool hasWarnings() const { return !warningTexts.empty(); }
    // A failed or canceled transfer may be restarted.
    bool isResumable() const { return state == TransferState::failed || state == TransferState::canceled; }
    // The card the footage ultimately came from.
    const TransferSource& originSource() const { return handoff ? handoff->origin : source; }

    friend bool operator==(const Transfer&, const Transfer&) = default;
    // "failure", "dependsOn", "cascadeVia" and "handoff" only when present; "warningTexts" always.
    nlohmann::ordered_json toJson() const;
    // None when a required member is missing or any member has the wrong type. The older
    // "error" and "warnings" members are not read.
    static std::optional<Transfer> fromJson(const nlohmann::json& json);
};

// The fractions one progress bar draws: copying, verifying layered over it (never ahead of it),
// and the current read-back pass on its own. Every fraction lies in 0…1.
class TransferProgressBar {
public:
    // Fractions that are not finite read as 0; a complete bar is full whatever it was given.
    TransferProgressBar(double copyFraction, double verifyFraction, double verifyPassFraction, bool isComplete);
    // The bar of one transfer; only a done transfer is complete.
    TransferProgressBar(const TransferStats& stats, TransferState state);
    static TransferProgressBar empty() { return TransferProgressBar(0, 0, 0, false); }
    // One bar over all the transfers, weighted by their sizes; complete when every one is done.
    static TransferProgressBar aggregate(const std::vector<Transfer>& transfers);

    double copyFraction() const { return copy_; }
    double verifyFraction() const { return verify_; }
    double verifyPassFraction() const { return pass_; }
    bool isComplete() const { return complete_; }

    friend bool operator==(const TransferProgressBar&, const TransferProgressBar&) = default;

private:
    double copy_ = 0, verify_ = 0, pass_ = 0;
    bool complete_ = false;
};

}  // namespace marlox
